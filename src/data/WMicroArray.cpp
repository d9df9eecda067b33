#include "data/WMicroArray.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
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

bool ReadWord(std::istream& is, std::string& word, std::string& found) { return NextToken(is, word, found); }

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

// 1-based line of the byte at position at, or 0 when the stream cannot tell.
long long LineAt(std::istream& is, std::istream::pos_type at)
{
    if (at == std::istream::pos_type(-1)) return 0;
    is.clear();
    is.seekg(0);
    if (!is) return 0;
    long long line = 1;
    char c;
    for (std::streamoff k = 0; k < static_cast<std::streamoff>(at) && is.get(c); ++k) line += c == '\n';
    return is ? line : 0;
}

}  // namespace

void ReadDataHeader(std::istream& is, int& G, int& A, int& B, int namesSwitch)
{
    int* const fields[3] = {&G, &A, &B};
    int read[3] = {0, 0, 0};
    std::string found;
    for (int k = 0; k < 3; ++k) {
        if (ReadWholeNumber(is, read[k], found) && read[k] < 0) found = QuotedToken(std::to_string(read[k]));
        if (!found.empty())
            throw CWException(("header: expected three whole numbers G A B of at least 0, found " + found).c_str());
    }
    if (read[1] > INT_MAX - read[2])
        throw CWException(("header: the slide counts A = " + std::to_string(read[1]) +
                           " and B = " + std::to_string(read[2]) + " add up to more than " + std::to_string(INT_MAX))
                              .c_str());
    const std::string declared =
        "header \"" + std::to_string(read[0]) + " " + std::to_string(read[1]) + " " + std::to_string(read[2]) + "\": ";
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

void RefuseTrailingData(std::istream& is, int genes)
{
    is >> std::ws;
    if (is.peek() == std::char_traits<char>::eof()) {
        is.clear();
        return;
    }
    const std::istream::pos_type at = is.tellg();
    std::string token;
    is >> token;
    const long long line = LineAt(is, at);
    throw CWException(((line > 0 ? "line " + std::to_string(line) + ": " : std::string()) +
                       "the data go on after the last value of gene line " + std::to_string(genes) + " (found " +
                       QuotedToken(token) + "); the header declares " + std::to_string(genes) + " genes")
                          .c_str());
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

void ReadDataValue(std::istream& is, double& cell, int gene, int j, int slides)
{
    std::string found;
    if (ReadNumber(is, cell, found)) return;
    throw CWException(("gene line " + std::to_string(gene) + ": expected value " + std::to_string(j) + " of " +
                       std::to_string(slides) + " (a number), found " + found)
                          .c_str());
}

std::istream& operator>>(std::istream& is, CWMicroArray<double>& m)
{
    int G = 0, A = 0, B = 0;
    ReadDataHeader(is, G, A, B);
    m.ReSetGenesSlides(G, A, B);
    const int slides = A + B;
    for (int g = 1; g <= G; ++g)
        for (int j = 1; j <= slides; ++j) ReadDataValue(is, m.Expression(g, j), g, j, slides);
    RefuseTrailingData(is, G);
    return is;
}
