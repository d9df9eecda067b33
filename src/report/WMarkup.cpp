/*
 * Turns raw bytes and numbers into text that can stand in markup. Both escaping methods walk the
 * input with the same UTF-8 decoder, which returns the length of a sequence or 0 for a bad one,
 * and a 0 makes them step one byte, so they count and replace alike. The shortened form picks its
 * cut on the raw text and only then escapes, so a reference is not cut in half.
 */
#include "report/WMarkup.h"

#include <charconv>
#include <cmath>

namespace {

const char* const kReplacement = "&#xFFFD;";

// Length of the valid UTF-8 sequence at text[i] (its code point in *cp), 0 when invalid.
size_t Utf8Length(std::string_view text, size_t i, unsigned* cp)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n;
    unsigned value;
    unsigned minimum;
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if ((c & 0xe0) == 0xc0) {
        n = 2, value = c & 0x1f, minimum = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
        n = 3, value = c & 0x0f, minimum = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
        n = 4, value = c & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; testing this first keeps the loop
    // inside the view.
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xc0) != 0x80) return 0;
        value = (value << 6) | (d & 0x3f);
    }
    // A value below the minimum of its length is an overlong form: the bytes C0 80 decode to 0,
    // under 0x80, and are refused. Surrogate halves and values past the last code point are
    // refused too.
    if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
    // Noncharacters XML does not allow.
    if (value == 0xfffe || value == 0xffff) return 0;
    *cp = value;
    return n;
}

}  // namespace

std::string CWMarkup::EscapeShort(std::string_view text, size_t characters)
{
    size_t i = 0;
    size_t count = 0;
    while (i < text.size() && count < characters) {
        unsigned cp;
        const size_t n = Utf8Length(text, i, &cp);
        i += n == 0 ? 1 : n;
        ++count;
    }
    // Reaching the end means nothing was left out, so a text of exactly `characters` characters
    // gets no ellipsis.
    if (i >= text.size()) return Escape(text);
    return Escape(text.substr(0, i)) + "&#8230;";
}

std::string CWMarkup::Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned cp;
        const size_t n = Utf8Length(text, i, &cp);
        if (n == 0) {
            out += kReplacement;
            // Only one byte is skipped, so a valid character right after it is still kept.
            ++i;
            continue;
        }
        if (n == 1) {
            switch (text[i]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            case '\t':
            case '\n':
            case '\r':
                out += ' ';
                break;
            default:
                if (cp < 0x20 || cp == 0x7f)
                    out += kReplacement;
                else
                    out += text[i];
            }
        } else if (cp >= 0x80 && cp < 0xa0) {
            out += kReplacement;
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string CWMarkup::Number(double value, int digits)
{
    if (std::isnan(value)) return "NaN";
    if (value == 0.0) value = 0.0;  // no "-0"
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return std::string(buffer, result.ptr);
}
