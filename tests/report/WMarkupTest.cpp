/*
 * Pins down how text and numbers become page markup: what Escape replaces, where EscapeShort cuts
 * and how Number writes a value. Expected strings are compared byte for byte.
 */
#include "report/WMarkup.h"

#include <gtest/gtest.h>

TEST(Markup, EscapesMarkupAndReplacesWhatXmlRefuses)
{
    struct Case {
        std::string text;
        std::string escaped;
    };
    // The explicit length 5 keeps the NUL and the x behind it. Overlong and surrogate sequences
    // give one replacement per byte, the well-formed two-byte C1 control a single one.
    const Case cases[] = {
        {"probe_1_at", "probe_1_at"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a&b", "a&amp;b"},
        {"\"x\" 'y'", "&quot;x&quot; &#39;y&#39;"},
        {"&amp;", "&amp;amp;"},
        {"tab\tline\ncr\r", "tab line cr "},
        {std::string("nul\0x", 5), "nul&#xFFFD;x"},
        {"\x1b[31m", "&#xFFFD;[31m"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},                // valid UTF-8 stays
        {"\xe2\x82\xac", "\xe2\x82\xac"},              // euro sign
        {"bad\xff", "bad&#xFFFD;"},                    // not UTF-8
        {"cut\xc3", "cut&#xFFFD;"},                    // truncated sequence
        {"\xc0\xaf", "&#xFFFD;&#xFFFD;"},              // overlong
        {"\xed\xa0\x80", "&#xFFFD;&#xFFFD;&#xFFFD;"},  // surrogate
        {"\xc2\x85", "&#xFFFD;"},                      // C1 control
    };
    for (const Case& c : cases) EXPECT_EQ(CWMarkup::Escape(c.text), c.escaped) << c.text;
}

TEST(Markup, ShortensByCharactersAndNumbersHaveNoNegativeZero)
{
    EXPECT_EQ(CWMarkup::EscapeShort("abcdef", 3), "abc&#8230;");
    EXPECT_EQ(CWMarkup::EscapeShort("abc", 3), "abc");
    // Six bytes but three characters: a limit of 2 keeps four bytes, never half a character.
    EXPECT_EQ(CWMarkup::EscapeShort("\xc3\xa9\xc3\xa9\xc3\xa9", 2), "\xc3\xa9\xc3\xa9&#8230;");
    EXPECT_EQ(CWMarkup::Number(-0.0), "0");
    // The 4 counts significant digits; four decimals would give 14.311.
    EXPECT_EQ(CWMarkup::Number(14.310970803, 4), "14.31");
}
