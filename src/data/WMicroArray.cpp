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

// Quoted, at most 40 characters, bytes outside printable ASCII written as
// \xNN (a byte-order mark or a control byte is then visible), so that a
// message stays one short line.
std::string Quote(const std::string& token)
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

bool NextToken(std::istream& is, std::string& token, std::string& found)
{
    if (is >> token) return true;
    found = is.eof() ? "the end of the file" : "text that cannot be read";
    return false;
}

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

}  // namespace

bool ReadWord(std::istream& is, std::string& word, std::string& found)
{
    return NextToken(is, word, found);
}

bool ReadNumber(std::istream& is, double& value, std::string& found)
{
    std::string token;
    if (!NextToken(is, token, found)) return false;
    if (IsDecimalNumber(token)) {
        // The same conversion the stream extraction uses; an underflow to
        // zero or a subnormal is accepted as it is there, an overflow is not.
        char* end = nullptr;
        const double v = std::strtod(token.c_str(), &end);
        if (end == token.c_str() + token.size() && std::isfinite(v)) {
            value = v;
            return true;
        }
        found = Quote(token) + " (out of range)";
        return false;
    }
    found = Quote(token);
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
        found = Quote(token) + " (out of range)";
        return false;
    }
    found = Quote(token);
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

void ReadDataHeader(std::istream& is, int& G, int& A, int& B)
{
    int* const fields[3] = {&G, &A, &B};
    int read[3] = {0, 0, 0};
    std::string found;
    for (int k = 0; k < 3; ++k) {
        if (ReadWholeNumber(is, read[k], found) && read[k] < 0) found = Quote(std::to_string(read[k]));
        if (!found.empty())
            throw CWException(("header: expected three whole numbers G A B of at least 0, found " + found).c_str());
    }
    if (read[1] > INT_MAX - read[2])
        throw CWException(("header: the slide counts A = " + std::to_string(read[1]) + " and B = " +
                           std::to_string(read[2]) + " add up to more than " + std::to_string(INT_MAX))
                              .c_str());
    for (int k = 0; k < 3; ++k) *fields[k] = read[k];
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
    return is;
}
