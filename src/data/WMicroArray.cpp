#include "data/WMicroArray.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <locale>
#include <ostream>

#include "support/WException.h"
#include "support/WOManip.h"

template class CWMicroArray<double>;
template class CWMicroArray<int>;
template class CWMicroArray<float>;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool NextToken(std::istream& is, std::string& token, std::string& found)
{
    if (is >> token) return true;
    found = is.eof() ? "the end of the file" : "text that cannot be read";
    return false;
}

}  // namespace

// [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits]
bool IsDecimalNumber(const std::string& t)
{
    std::size_t k = 0;
    const std::size_t n = t.size();
    if (k < n && (t[k] == '+' || t[k] == '-')) ++k;
    std::size_t digits = 0;
    while (k < n && IsDigit(t[k])) ++k, ++digits;
    if (k < n && t[k] == '.') {
        ++k;
        while (k < n && IsDigit(t[k])) ++k, ++digits;
    }
    if (digits == 0) return false;
    if (k < n && (t[k] == 'e' || t[k] == 'E')) {
        ++k;
        if (k < n && (t[k] == '+' || t[k] == '-')) ++k;
        std::size_t exponent = 0;
        while (k < n && IsDigit(t[k])) ++k, ++exponent;
        if (exponent == 0) return false;
    }
    return k == n;
}

std::string QuotedToken(const std::string& token)
{
    const std::size_t limit = 40;
    static const char hex[] = "0123456789ABCDEF";
    std::string shown = "\"";
    for (std::size_t k = 0; k < token.size() && k < limit; ++k) {
        const unsigned char c = static_cast<unsigned char>(token[k]);
        if (c < 0x20 || c >= 0x7f) {
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 0xf];
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (token.size() > limit) shown += "...";
    shown += '"';
    return shown;
}

bool ParseDecimalNumber(const std::string& token, double& value)
{
    if (!IsDecimalNumber(token)) return false;
    // The same conversion the stream extraction uses; an underflow to zero or
    // a subnormal is accepted as it is there, an overflow is not.
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end != token.c_str() + token.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool ReadNumber(std::istream& is, double& value, std::string& found)
{
    std::string token;
    if (!NextToken(is, token, found)) return false;
    if (ParseDecimalNumber(token, value)) return true;
    found = IsDecimalNumber(token) ? QuotedToken(token) + " (out of range)" : QuotedToken(token);
    return false;
}

bool ReadWholeNumber(std::istream& is, int& value, std::string& found)
{
    std::string token;
    if (!NextToken(is, token, found)) return false;
    std::size_t k = (!token.empty() && (token[0] == '+' || token[0] == '-')) ? 1 : 0;
    bool digits = k < token.size();
    for (std::size_t i = k; i < token.size(); ++i) digits = digits && IsDigit(token[i]);
    if (digits) {
        errno = 0;
        char* end = nullptr;
        const long v = std::strtol(token.c_str(), &end, 10);
        if (errno == 0 && end == token.c_str() + token.size() && v >= INT_MIN && v <= INT_MAX) {
            value = static_cast<int>(v);
            return true;
        }
        found = QuotedToken(token) + " (out of range)";
        return false;
    }
    found = QuotedToken(token);
    return false;
}

void WriteValue(std::ostream& os, double value, int width, int precision)
{
    // The stream writes fixed notation as printf's %.*f does; its length
    // tells whether the right-aligned field still begins with a blank.
    const int length = std::snprintf(nullptr, 0, "%.*f", precision, value);
    if (length >= width) os.put(' ');
    os << format(width, precision) << value;
}

std::ostream& operator<<(std::ostream& os, const CWMicroArray<double>& m)
{
    const int G = m.GetVectors();
    const int slides = m.GetSlidesA() + m.GetSlidesB();
    os << G << "  " << m.GetSlidesA() << "  " << m.GetSlidesB() << '\n';
    for (int g = 1; g <= G; ++g) {
        for (int j = 1; j <= slides; ++j) WriteValue(os, m.Expression(g, j), 20, 10);
        os << '\n';
    }
    return os;
}

namespace {

// Bytes from the current position to the end, or -1 when the stream cannot
// tell (a pipe). The position is left where it was.
long long BytesLeft(std::istream& is)
{
    if (is.eof()) return 0;
    const std::istream::pos_type here = is.tellg();
    if (here == std::istream::pos_type(-1)) {
        is.clear(is.rdstate() & ~std::ios::failbit);
        return -1;
    }
    is.seekg(0, std::ios::end);
    const std::istream::pos_type end = is.tellg();
    is.seekg(here);
    if (end == std::istream::pos_type(-1) || !is) {
        is.clear();
        is.seekg(here);
        return -1;
    }
    return static_cast<long long>(end - here);
}

std::string LinePrefix(long long line) { return "line " + std::to_string(line) + ": "; }

std::string Counted(long long n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// "gene line 2" and, in a file with names, " (\"gB\")".
std::string GeneLine(long long gene, bool names, const std::string& name)
{
    return "gene line " + std::to_string(gene) + (names ? " (" + QuotedToken(name) + ")" : std::string());
}

// Skips the white space before the next token (as the extraction of a token
// does), counting the line ends it passes.
void SkipSpace(std::istream& is, long long& line)
{
    const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(is.getloc());
    for (int c = is.peek(); c != std::char_traits<char>::eof(); c = is.peek()) {
        if (!ctype.is(std::ctype_base::space, static_cast<char>(c))) break;
        if (is.get() == '\n') ++line;
    }
}

// A gene line whose count of tokens is not one gene's.
struct MiscountedLine {
    long long line = 0;
    long long geneLine = 0;
    long long tokens = 0;
    std::string first;  // its first token (the name, in a file with names), at most 41 characters
};

// The lines of a data file up to the token at which its reading failed.
struct FaultLines {
    long long line = 0;       // line of that token, or of the last token when the file ended
    long long geneLine = 0;   // gene lines up to it (lines after the header's that hold tokens)
    long long lineFirst = 0;  // that line's first token, counted from 0 after the header
    bool headerAlone = true;  // no gene token shares the header's line
    int miscounted = 0;       // gene lines up to that line whose count is not one gene's
    MiscountedLine firstMiscounted;
    bool sameCount = true;  // every gene line up to that line holds as many tokens as the first
};

// Scans the stream from its start: the three header tokens, then the gene
// lines until the line holding token `failing` (counted from 0 after the
// header) ends, or the file does. False when the stream cannot go back to
// its start (a pipe).
bool ScanLines(std::istream& is, long long perGene, long long failing, FaultLines& f)
{
    is.clear();
    is.seekg(0);
    if (!is) return false;
    std::streambuf& buf = *is.rdbuf();
    const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(is.getloc());
    const auto isSpace = [&ctype](int c) { return ctype.is(std::ctype_base::space, static_cast<char>(c)); };
    const int eof = std::char_traits<char>::eof();
    const std::size_t kept = 41;  // QuotedToken shows 40 and marks a longer token

    long long line = 1, headerLine = 0, lastTokenLine = 1;
    long long index = -3;  // the header's tokens are -3, -2, -1
    long long geneLine = 0, lineFirst = 0, lineTokens = 0;
    std::string first;
    bool reached = false;
    long long firstCount = 0;
    const auto endLine = [&] {
        if (lineTokens == 0) return;
        if (lineTokens != perGene && ++f.miscounted == 1)
            f.firstMiscounted = MiscountedLine{line, geneLine, lineTokens, first};
        if (geneLine == 1) firstCount = lineTokens;
        f.sameCount = f.sameCount && lineTokens == firstCount;
        lineTokens = 0;
    };
    for (int c = buf.sbumpc();; c = buf.sbumpc()) {
        if (c == eof || c == '\n') {
            endLine();
            if (c == eof || reached) break;
            ++line;
            continue;
        }
        if (isSpace(c)) continue;
        const bool geneToken = index >= 0;
        const bool lineStart = geneToken && lineTokens == 0;
        if (lineStart) {
            ++geneLine;
            lineFirst = index;
            first.assign(1, static_cast<char>(c));
        }
        for (c = buf.sgetc(); c != eof && !isSpace(c); c = buf.snextc())
            if (lineStart && first.size() < kept) first += static_cast<char>(c);
        lastTokenLine = line;
        if (index == -1) headerLine = line;
        if (geneToken) {
            f.headerAlone = f.headerAlone && line != headerLine;
            ++lineTokens;
        }
        if (index == failing) {
            reached = true;
            f.line = line;
            f.geneLine = geneLine;
            f.lineFirst = lineFirst;
        }
        ++index;
    }
    if (!reached) {
        f.line = lastTokenLine;
        f.geneLine = geneLine;
        f.lineFirst = lineFirst;
    }
    return true;
}

// Throws the message for a data file whose genes cannot be read. Reading
// stopped at token `token` of gene `gene` (with names, the name is token 0;
// gene G + 1 is what follows the last gene), and `message` says what is
// wrong there; it gets the line of that token. When the file holds one gene
// per line (the header alone on its line) and that token is not where one
// gene per line puts it, the reading went out of step at a line with another
// count of tokens. When exactly one line up to the failing one has another
// count, that line is named instead, with the values it holds; when every
// line up to it has the same other count (a header or a choice of names
// that is not the file's), the first one is, and that the others do alike.
[[noreturn]] void ThrowDataFault(std::istream& is, const CWDataShape& shape, int gene, int token,
                                 const std::string& message)
{
    const long long perGene = shape.slides + (shape.names ? 1 : 0);
    FaultLines f;
    if (!ScanLines(is, perGene, (gene - 1LL) * perGene + token, f)) throw CWException(message.c_str());
    const bool inStep = f.geneLine == gene && f.lineFirst == (gene - 1LL) * perGene;
    const bool one = f.miscounted == 1;
    const bool all = f.miscounted > 1 && f.miscounted == f.geneLine && f.sameCount;
    if (f.headerAlone && !inStep && (one || all)) {
        const MiscountedLine& m = f.firstMiscounted;
        throw CWException((LinePrefix(m.line) + GeneLine(m.geneLine, shape.names, m.first) + " holds " +
                           Counted(m.tokens - (shape.names ? 1 : 0), "value") + ", the header declares " +
                           std::to_string(shape.slides) +
                           (all ? "; so does every gene line up to line " + std::to_string(f.line) : std::string()))
                              .c_str());
    }
    throw CWException((LinePrefix(f.line) + message).c_str());
}

// The end of the file where gene `gene` is due.
[[noreturn]] void ThrowEarlyEnd(std::istream& is, const CWDataShape& shape, int gene, const std::string& lastName)
{
    const std::string after = gene > 1 ? GeneLine(gene - 1, shape.names, lastName) : "the header";
    ThrowDataFault(is, shape, gene, 0,
                   "the file ends after " + after + "; the header declares " + Counted(shape.genes, "gene"));
}

}  // namespace

void ReadDataHeader(std::istream& is, int& G, int& A, int& B, int namesSwitch)
{
    int* const fields[3] = {&G, &A, &B};
    int read[3] = {0, 0, 0};
    std::string found;
    long long line = 1, tokenLine = 1, headerLine = 1;
    for (int k = 0; k < 3; ++k) {
        SkipSpace(is, line);
        if (is.peek() != std::char_traits<char>::eof()) tokenLine = line;  // at the end: the last token's line
        if (k == 0) headerLine = tokenLine;
        if (ReadWholeNumber(is, read[k], found) && read[k] < 0) found = QuotedToken(std::to_string(read[k]));
        if (!found.empty())
            throw CWException(
                (LinePrefix(tokenLine) + "header: expected three whole numbers G A B of at least 0, found " + found)
                    .c_str());
    }
    const std::string at = LinePrefix(headerLine);
    if (read[1] > INT_MAX - read[2])
        throw CWException((at + "header: the slide counts A = " + std::to_string(read[1]) +
                           " and B = " + std::to_string(read[2]) + " add up to more than " + std::to_string(INT_MAX))
                              .c_str());
    const std::string declared = at + "header \"" + std::to_string(read[0]) + " " + std::to_string(read[1]) + " " +
                                 std::to_string(read[2]) + "\": ";
    if (read[0] > kMaxDataGenes)
        throw CWException((declared + std::to_string(read[0]) + " genes are more than the " +
                           std::to_string(kMaxDataGenes) + " a data file may hold")
                              .c_str());
    if (read[1] + read[2] > kMaxDataSlides)
        throw CWException((declared + std::to_string(read[1] + read[2]) + " slides are more than the " +
                           std::to_string(kMaxDataSlides) + " a data file may hold")
                              .c_str());
    const long long values = static_cast<long long>(read[0]) * (read[1] + read[2]);
    // Without slides an unlabelled gene line is only its line end.
    const long long lineEnds = read[1] + read[2] == 0 && namesSwitch != 0 ? read[0] : 0;
    const long long needed = 2 * values + (namesSwitch == 0 ? 2LL * read[0] : 0) + lineEnds;
    const long long left = BytesLeft(is);
    if (left >= 0 && left < needed)
        throw CWException((declared + "its " + std::to_string(values) + " values" +
                           (namesSwitch == 0 ? " and " + std::to_string(read[0]) + " names"
                            : lineEnds > 0   ? " and " + std::to_string(read[0]) + " line ends"
                                             : std::string()) +
                           " need at least " + std::to_string(needed) + " bytes after the header, but only " +
                           std::to_string(left) + " follow it")
                              .c_str());
    for (int k = 0; k < 3; ++k) *fields[k] = read[k];
}

bool ReadDataValue(std::istream& is, double& cell, std::string& token)
{
    return static_cast<bool>(is >> token) && ParseDecimalNumber(token, cell);
}

void RefuseDataValue(std::istream& is, const std::string& token, const CWDataShape& shape, int gene, int j,
                     const std::string& name)
{
    if (is.fail() && j == 1 && !shape.names) ThrowEarlyEnd(is, shape, gene, name);
    const std::string found = is.fail()                ? std::string("the end of the file")
                              : IsDecimalNumber(token) ? QuotedToken(token) + " (out of range)"
                                                       : QuotedToken(token);
    ThrowDataFault(is, shape, gene, shape.names ? j : j - 1,
                   GeneLine(gene, shape.names, name) + ": expected value " + std::to_string(j) + " of " +
                       std::to_string(shape.slides) + " (a number), found " + found);
}

void ReadDataName(std::istream& is, std::string& name, const CWDataShape& shape, int gene)
{
    // At the end of the file the extraction leaves name as it was: the name of the gene before.
    if (!(is >> name)) ThrowEarlyEnd(is, shape, gene, name);
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            ThrowDataFault(is, shape, gene, 0,
                           "gene line " + std::to_string(gene) + ": the gene name holds a control byte, found " +
                               QuotedToken(name));
}

void RefuseTrailingData(std::istream& is, const CWDataShape& shape, const std::string& lastName)
{
    is >> std::ws;
    if (is.peek() == std::char_traits<char>::eof()) {
        is.clear();
        return;
    }
    std::string token;
    is >> token;
    const std::string after =
        shape.genes > 0 ? "the last value of " + GeneLine(shape.genes, shape.names, lastName) : "the header";
    ThrowDataFault(is, shape, shape.genes + 1, 0,
                   "the data go on after " + after + ", found " + QuotedToken(token) + "; the header declares " +
                       Counted(shape.genes, "gene"));
}

namespace {

bool AllDigits(const std::string& t, std::size_t from, std::size_t to)
{
    if (from >= to) return false;
    for (std::size_t k = from; k < to; ++k)
        if (!IsDigit(t[k])) return false;
    return true;
}

// -?digits.dddddddddd, or what fixed notation writes for values that are
// not finite.
bool IsFixedTen(const std::string& t)
{
    if (t == "nan" || t == "-nan" || t == "inf" || t == "-inf") return true;
    const std::size_t start = !t.empty() && t[0] == '-' ? 1 : 0;
    const std::size_t point = t.find('.');
    return point != std::string::npos && AllDigits(t, start, point) && t.size() == point + 11 &&
           AllDigits(t, point + 1, t.size());
}

}  // namespace

bool IsMatrixInsertionLayout(std::istream& is)
{
    std::string header;
    if (!std::getline(is, header)) return false;
    const std::size_t first = header.find("  ");
    const std::size_t second = first == std::string::npos ? first : header.find("  ", first + 2);
    if (second == std::string::npos || !AllDigits(header, 0, first) || !AllDigits(header, first + 2, second) ||
        !AllDigits(header, second + 2, header.size()))
        return false;
    const long long G = std::atoll(header.c_str());
    const long long slides = std::atoll(header.c_str() + first + 2) + std::atoll(header.c_str() + second + 2);
    if (G == 0) return true;
    std::string line;
    if (!std::getline(is, line) || line.find('\t') != std::string::npos) return false;
    std::size_t k = 0;
    for (long long j = 0; j < slides; ++j) {
        const std::size_t start = k;
        while (k < line.size() && line[k] == ' ') ++k;
        const std::size_t blanks = k - start;
        while (k < line.size() && line[k] != ' ') ++k;
        const std::string value = line.substr(start + blanks, k - start - blanks);
        const std::size_t field = k - start;
        if (blanks == 0 || !IsFixedTen(value)) return false;
        if (field != 20 && !(blanks == 1 && value.size() >= 20)) return false;
    }
    return k == line.size();
}

std::istream& operator>>(std::istream& is, CWMicroArray<double>& m)
{
    int G = 0, A = 0, B = 0;
    ReadDataHeader(is, G, A, B);
    m.ReSetGenesSlides(G, A, B);
    const CWDataShape shape{G, A + B, false};
    std::string token;
    for (int g = 1; g <= G; ++g)
        for (int j = 1; j <= shape.slides; ++j)
            if (!ReadDataValue(is, m.Expression(g, j), token)) RefuseDataValue(is, token, shape, g, j, token);
    RefuseTrailingData(is, shape, token);
    return is;
}
