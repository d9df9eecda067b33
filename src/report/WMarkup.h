#ifndef ORVEX_REPORT_WMARKUP_H
#define ORVEX_REPORT_WMARKUP_H

#include <string>
#include <string_view>

// Text from the data (gene names, sample names, labels) made safe for
// polyglot markup, in element content and in quoted attribute values alike.
class CWMarkup {
public:
    // & < > " ' as the five XML references (the apostrophe as &#39;, which
    // HTML knows too); a byte sequence that is not UTF-8, or a character XML
    // does not allow, or a C0 or C1 control character, becomes U+FFFD as a
    // numeric reference; tab and line ends become blanks (XML would turn
    // them into blanks in an attribute, HTML would not).
    static std::string Escape(std::string_view text);
    // Escape of the text shortened to at most `characters` characters, an
    // ellipsis marking the cut.
    static std::string EscapeShort(std::string_view text, size_t characters);
    // A number for an attribute or a label: up to `digits` significant digits.
    static std::string Number(double value, int digits = 6);
};

#endif
