/*
 * Pins the exact characters produced by the stream manipulators and by printed exceptions. The
 * manipulators are written to string streams to show padding, rounding and what happens to a
 * pending field width, then to failed or refusing streams to show that the stream state is
 * respected. The exception tests fix the printed layouts and the ownership of the message text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

#include "support/WException.h"
#include "support/WNotStartedException.h"
#include "support/WOManip.h"

TEST(Manipulators, FormatAppliesWidthOnceAndKeepsFixedPrecision)
{
    std::ostringstream os;
    // 0.030000 takes 8 characters, so 6 blanks fill the width of 14; 0.5 gets no padding but still
    // prints six decimals.
    os << format(14, 6) << 0.03 << 0.5;
    EXPECT_EQ(os.str(), "      0.0300000.500000");
}

TEST(Manipulators, FormatNeverTruncatesIntegers)
{
    std::ostringstream os;
    os << format(4, 0) << 12345 << "|" << format(8, 0) << 7;
    EXPECT_EQ(os.str(), "12345|       7");
}

TEST(Manipulators, RepeatCharAndCenter)
{
    struct Case {
        int a, b;
        bool centre;
        std::string expected;
    };
    // For center, a is the text length and b the line width. Length 8 in 40 gives 16 blanks,
    // length 9 gives 15 because the half is dropped, and a text wider than the line gives none.
    const Case cases[] = {
        {0, ' ', false, ""},
        {-3, ' ', false, ""},
        {3, '*', false, "***"},
        {8, 40, true, std::string(16, ' ')},
        {9, 40, true, std::string(15, ' ')},
        {50, 40, true, ""},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        if (c.centre)
            os << center(c.a, c.b);
        else
            os << repeatchar(c.a, static_cast<char>(c.b));
        EXPECT_EQ(os.str(), c.expected) << c.a << " " << c.b;
    }
}

TEST(Manipulators, RepeatCharIgnoresAndKeepsFieldWidth)
{
    std::ostringstream os;
    os.width(6);
    // The width of 6 is still pending after the two dashes, so 7 gets five blanks in front.
    os << repeatchar(2, '-') << 7;
    EXPECT_EQ(os.str(), "--     7");
    std::ostringstream centred;
    centred.width(4);
    // Two blanks come from center, three more from the width of 4 that 7 then uses up.
    centred << center(0, 4) << 7;
    EXPECT_EQ(centred.str(), "     7");
}

namespace {

// A buffer that refuses every character.
struct RefusingBuffer : std::streambuf {
    // With no put area set, each character written ends up here, and eof reports it as refused.
    int overflow(int) override { return traits_type::eof(); }
};

}  // namespace

TEST(Manipulators, CharactersFollowTheStreamState)
{
    std::ostringstream failed;
    failed.setstate(std::ios::failbit);
    failed << repeatchar(3, '*') << center(0, 10);
    failed.clear();
    EXPECT_EQ(failed.str(), "");  // skipped, not queued

    RefusingBuffer refusing;
    std::ostream os(&refusing);
    os << repeatchar(1, '*');
    EXPECT_TRUE(os.bad());
    std::ostream other(&refusing);
    other << center(0, 2);
    EXPECT_TRUE(other.bad());
}

TEST(Exceptions, PrintedForms)
{
    std::ostringstream a, b, c;
    a << CWException("CWODJump::TryToJump::Too few genes!");
    EXPECT_EQ(a.str(), "   *** Exception occurred: CWODJump::TryToJump::Too few genes! ***   ");
    b << CWException("");
    EXPECT_EQ(b.str(), "   *** Exception occurred:  ***   ");
    c << CWNotStartedException("CWODJump::Start");
    EXPECT_EQ(c.str(),
              "   *** Exception occurred  *** \r\n"
              "   The process was terminated at the beginning. \r\n"
              "   Message: CWODJump::Start\r\n");
}

TEST(Exceptions, CopyOwnsItsTextAndDerivedIsCaughtAsBase)
{
    CWException* first = new CWException("first");
    CWException copy(*first);
    // The original goes before the copy is read, so a copy that only shared its text would be
    // caught.
    delete first;
    EXPECT_EQ(copy.GetMessage(), "first");
    try {
        throw CWNotStartedException("CWSAJump::Start");
    } catch (const CWException& e) {
        EXPECT_EQ(e.GetMessage(), "CWSAJump::Start");
    }
}
