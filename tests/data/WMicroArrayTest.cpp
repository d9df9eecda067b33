/*
 * Checks the unlabelled matrix CWMicroArray: its shape, its split into slide groups A and B,
 * copying and resizing, and its text form. The stream tests write a matrix with the insertion
 * operator, compare the text exactly and read it back into a matrix of another shape. ReadNumber
 * and ReadWholeNumber are tested by themselves for the tokens they accept. Another test covers
 * IsMatrixInsertionLayout, which tells this writer's exact spacing from text that merely holds
 * similar numbers.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "data/WMicroArray.h"
#include "support/WException.h"
#include "testsupport/Expectations.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// Encodes the position in the value, start + 10 * g + j, so a misplaced cell is recognisable: with
// start 0, gene 2 on slide 3 holds 23. Values stay distinct while a gene has fewer than ten
// slides.
CWMicroArray<double> Filled(int G, int A, int B, double start)
{
    CWMicroArray<double> m(G, A, B);
    for (int g = 1; g <= G; ++g)
        for (int j = 1; j <= A + B; ++j) m.Expression(g, j) = start + 10 * g + j;
    return m;
}

// Returns the message of the CWException thrown while text is read into a small matrix.
std::string ErrorOf(const std::string& text)
{
    std::istringstream in(text);
    CWMicroArray<double> m(1, 1, 1);
    return MessageOf<CWException>([&] { in >> m; });
}

}  // namespace

// Slide j of group B is column A + j of the whole row. With A = 2, B slide 1 is column 3 and B
// slide 4 is column 6.
TEST(MicroArray, ShapeAndGroupAccess)
{
    CWMicroArray<double> m = Filled(3, 2, 4, 0.5);
    EXPECT_EQ(m.GetVectors(), 3);
    EXPECT_EQ(m.GetVectorLength(), 6);
    EXPECT_EQ(m.GetSlidesA(), 2);
    EXPECT_EQ(m.GetSlidesB(), 4);
    // Addresses are compared, not values, to show that the group accessors refer to the same
    // storage as Expression.
    EXPECT_EQ(&m.Expression_A(2, 2), &m.Expression(2, 2));
    EXPECT_EQ(&m.Expression_B(2, 1), &m.Expression(2, 3));
    EXPECT_EQ(&m.Expression_B(3, 4), &m.GetValueAt(3, 6));

    CWMicroArray<int> mi(2, 1, 1);
    mi.Expression_B(2, 1) = 7;
    EXPECT_EQ(mi(2, 2), 7);
    // With no slides in group A the offset is zero, so B slide 2 is simply column 2.
    CWMicroArray<float> mf(1, 0, 2);
    mf.Expression_B(1, 2) = 1.25f;
    EXPECT_EQ(mf.GetValueAt(1, 2), 1.25f);
}

// Copies must own their values, and an assignment must take over the source's shape whatever the
// target held before.
TEST(MicroArray, CopyAssignAndResize)
{
    const CWMicroArray<double> src = Filled(3, 2, 1, 0.0);
    CWMicroArray<double> copy(src);
    copy.Expression(1, 1) = -1;
    EXPECT_EQ(src.Expression(1, 1), 11);

    // The targets cover the same shape, the same row length with other groups, a smaller, a larger
    // and an empty matrix. For {3, 1, 2} the storage already fits, yet the group counts still have
    // to be copied.
    struct Case {
        int G, A, B;
    } targets[] = {{3, 2, 1}, {3, 1, 2}, {1, 1, 1}, {5, 4, 4}, {0, 0, 0}};
    for (const Case& c : targets) {
        CWMicroArray<double> t(c.G, c.A, c.B);
        t = src;
        EXPECT_EQ(t.GetVectors(), 3);
        EXPECT_EQ(t.GetSlidesA(), 2);
        EXPECT_EQ(t.GetSlidesB(), 1);
        EXPECT_EQ(Written(t), Written(src));
    }
    CWMicroArray<double> self = src;
    // Assigning an object to itself must not release or clear the values before they are copied.
    self = self;
    EXPECT_EQ(Written(self), Written(src));

    CWMicroArray<double> r = Filled(2, 1, 2, 0.0);
    r.ReSetGenesSlides(2, 2, 1);  // same shape: values kept, groups changed
    EXPECT_EQ(r.Expression(2, 3), 23);
    // Group A now has two slides instead of one, so the first B slide moves from column 2 to
    // column 3 although no value has moved.
    EXPECT_EQ(&r.Expression_B(2, 1), &r.Expression(2, 3));
    r.ReSetGenesSlides(4, 2, 3);
    EXPECT_EQ(r.GetVectors(), 4);
    EXPECT_EQ(r.GetVectorLength(), 5);
}

TEST(MicroArray, UnlabelledLayout)
{
    CWMicroArray<double> m(2, 1, 2);
    for (int g = 1; g <= 2; ++g)
        for (int j = 1; j <= 3; ++j) m.Expression(g, j) = 1.5;
    // Eight blanks and twelve characters make a field of 20 columns with 10 decimals. Fields
    // follow each other without a separator, so their padding is what keeps the numbers apart.
    const std::string field = "        1.5000000000";
    EXPECT_EQ(Written(m), "2  1  2\n" + field + field + field + "\n" + field + field + field + "\n");

    EXPECT_EQ(Written(CWMicroArray<double>(0, 3, 4)), "0  3  4\n");
    // A gene without slides still gets its line: one line end for the header and three for the
    // genes.
    EXPECT_EQ(Written(CWMicroArray<double>(3, 0, 0)), "3  0  0\n\n\n\n");
}

// A number that fills or exceeds its 20 columns would run into the one before it and be read as
// part of the same token. The writer therefore puts one blank in front of it.
TEST(MicroArray, WideValuesKeepABlankBeforeThem)
{
    struct Case {
        double value;
        // 12345678 with 10 decimals has 19 characters and is padded to 20. 123456789 has 20
        // already, so the extra blank makes the field 21 wide; a minus sign uses up a column in
        // the same way.
        std::string field;
    } cases[] = {
        {12345678.0, " 12345678.0000000000"},              // 19 characters: fits, padded
        {-1234567.0, " -1234567.0000000000"},              // fits
        {123456789.0, " 123456789.0000000000"},            // fills the field: a blank first
        {-12345678.0, " -12345678.0000000000"},            // fills the field
        {99999999.999999999999, " 100000000.0000000000"},  // rounds up to nine digits
        {-0.0, "       -0.0000000000"},
    };
    for (const Case& c : cases) {
        CWMicroArray<double> m(1, 1, 0);
        m.Expression(1, 1) = c.value;
        EXPECT_EQ(Written(m), "1  1  0\n" + c.field + "\n") << c.value;
    }

    CWMicroArray<double> wide(2, 2, 1);
    const double values[] = {1e300, -1e300, 123456789.5, -987654321.25, 0.125, 1e-11};
    // Spreads six values over two rows of three: k = 4 goes to gene 2, slide 2. Very wide numbers
    // thus stand next to each other and next to narrow ones.
    for (int k = 0; k < 6; ++k) wide.Expression(k / 3 + 1, k % 3 + 1) = values[k];
    std::istringstream in(Written(wide));
    CWMicroArray<double> back(1, 1, 1);
    in >> back;
    // The fixed notation writes out all digits before the decimal point, so even 1e300 comes back
    // as exactly the same double.
    EXPECT_EQ(back.Expression(1, 1), 1e300);
    EXPECT_EQ(back.Expression(1, 2), -1e300);
    EXPECT_EQ(back.Expression(1, 3), 123456789.5);
    EXPECT_EQ(back.Expression(2, 1), -987654321.25);
    EXPECT_EQ(back.Expression(2, 2), 0.125);
    EXPECT_EQ(back.Expression(2, 3), 0.0);  // rounded to 10 decimals
}

// Rounding to 10 decimals may change a value by up to half a unit of the last place, which is the
// 0.5e-10 allowed here. Writing the result again must give the same text.
TEST(MicroArray, ReadsBackWhatItWrites)
{
    CWMicroArray<double> m(3, 2, 2);
    for (int g = 1; g <= 3; ++g)
        for (int j = 1; j <= 4; ++j) m.Expression(g, j) = (g * 7.0 - j * 3.3) / 3.0;
    std::istringstream in(Written(m));
    CWMicroArray<double> back(1, 1, 1);
    in >> back;
    EXPECT_EQ(back.GetVectors(), 3);
    EXPECT_EQ(back.GetSlidesA(), 2);
    EXPECT_EQ(back.GetSlidesB(), 2);
    for (int g = 1; g <= 3; ++g)
        for (int j = 1; j <= 4; ++j) EXPECT_NEAR(back.Expression(g, j), m.Expression(g, j), 0.5e-10);
    EXPECT_EQ(Written(back), Written(m));

    // Line structure carries no meaning.
    std::istringstream loose("2\n1\n\t1 1.5 2.5 3.5\n4.5 \r\n");
    // The target still has three genes from the read above and must take the new shape. With 2
    // genes and 1 + 1 slides, the fourth value, 4.5, is gene 2 in group B.
    loose >> back;
    EXPECT_EQ(back.GetVectors(), 2);
    EXPECT_EQ(back.Expression(1, 1), 1.5);
    EXPECT_EQ(back.GetSlidesB(), 1);
    EXPECT_EQ(back.Expression_B(2, 1), 4.5);
}

// Header faults, sizes that cannot fit, wrong value counts, bad tokens and surplus data each have
// their own message.
TEST(MicroArray, RefusesTextThatCannotBeReadCompletely)
{
    struct Case {
        // "2 1 1" declares four values, which need 8 bytes. Ending in "3  " leaves exactly 8, so
        // reading starts and finds value 2 missing; ending in "3" leaves 6 and is refused at the
        // header. The literal after \xBF is split because a hex escape would otherwise take in the
        // digit 1.
        const char* text;
        const char* message;
    } cases[] = {
        {"", "line 1: header: expected three whole numbers G A B of at least 0, found the end of the file"},
        {"2 1", "line 1: header: expected three whole numbers G A B of at least 0, found the end of the file"},
        {"2 -1 2", "line 1: header: expected three whole numbers G A B of at least 0, found \"-1\""},
        {"2 1.0 2", "line 1: header: expected three whole numbers G A B of at least 0, found \"1.0\""},
        {"G 1 2", "line 1: header: expected three whole numbers G A B of at least 0, found \"G\""},
        {"1 2 99999999999",
         "line 1: header: expected three whole numbers G A B of at least 0, found \"99999999999\" "
         "(out of range)"},
        {"1 2147483647 1", "line 1: header: the slide counts A = 2147483647 and B = 1 add up to more than 2147483647"},
        {"2 1 1\n1 2\n3  ", "line 3: gene line 2: expected value 2 of 2 (a number), found the end of the file"},
        {"2 1 1\n1 2\n3",
         "line 1: header \"2 1 1\": its 4 values need at least 8 bytes after the header, but only 6 follow it"},
        {"2 1 1\n1 2\n3 4 5", "line 3: gene line 2 holds 3 values, the header declares 2"},
        {"2 1 1\n1 2\n3 4\n5",
         "line 4: the data go on after the last value of gene line 2, found \"5\"; the header declares 2 genes"},
        {"2 1 1\n1 2\n3 1.5abc", "line 3: gene line 2: expected value 2 of 2 (a number), found \"1.5abc\""},
        {"\xEF\xBB\xBF"
         "1 1 1",
         "line 1: header: expected three whole numbers G A B of at least 0, found "
         "\"\\xEF\\xBB\\xBF1\""},
        {"1 1 1\nGene_1 2", "line 2: gene line 1: expected value 1 of 2 (a number), found \"Gene_1\""},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

// A token is accepted only as a whole and in decimal notation. Words such as nan or inf,
// hexadecimal forms and values that overflow are refused, while 1e-400, too small for a double, is
// accepted as 0.
TEST(MicroArray, NumberTokens)
{
    struct Case {
        const char* token;
        bool accepted;
        double value;
    } cases[] = {
        {"1", true, 1.0},        {"-1.5", true, -1.5},   {"+2.", true, 2.0},    {".5", true, 0.5},
        {"1e3", true, 1000.0},   {"2.5E-1", true, 0.25}, {"1e-400", true, 0.0}, {"0.1", true, 0.1},
        {"1.5abc", false, 0},    {"abc", false, 0},      {"nan", false, 0},     {"inf", false, 0},
        {"-Infinity", false, 0}, {"0x1p3", false, 0},    {"1e", false, 0},      {"1e+", false, 0},
        {"1e999", false, 0},     {".", false, 0},        {"-", false, 0},       {"1,5", false, 0},
        {"--1", false, 0},       {"1.2.3", false, 0},
    };
    for (const Case& c : cases) {
        // The blank in front and the word behind show that leading space is skipped and that the
        // token ends at the next blank.
        std::istringstream in(std::string(" ") + c.token + " next");
        // A value that none of the cases produces, so an unwanted store by a refused token is
        // noticed.
        double v = -42;
        std::string found;
        EXPECT_EQ(ReadNumber(in, v, found), c.accepted) << c.token;
        if (c.accepted)
            EXPECT_EQ(v, c.value) << c.token;
        else
            EXPECT_EQ(v, -42) << c.token;  // nothing stored
    }

    // Whole numbers must fit an int: 2147483647 is the largest accepted, and one more is refused.
    // Forms such as 1.0 and 1e3 are refused although their values are whole.
    struct WholeCase {
        const char* token;
        bool accepted;
        int value;
    } whole[] = {
        {"12", true, 12},  {"+3", true, 3},   {"-4", true, -4},         {"2147483647", true, 2147483647},
        {"1.0", false, 0}, {"12a", false, 0}, {"2147483648", false, 0}, {"+", false, 0},
        {"1e3", false, 0},
    };
    for (const WholeCase& c : whole) {
        std::istringstream in(c.token);
        int v = -42;
        std::string found;
        EXPECT_EQ(ReadWholeNumber(in, v, found), c.accepted) << c.token;
        EXPECT_EQ(v, c.accepted ? c.value : -42) << c.token;
    }

    std::string found;
    // The text reported for a refused token is quoted and cut after 40 characters, with dots to
    // show the cut. Messages therefore stay short whatever the input holds.
    std::istringstream longToken(std::string(100, 'x'));
    double v;
    EXPECT_FALSE(ReadNumber(longToken, v, found));
    EXPECT_EQ(found, "\"" + std::string(40, 'x') + "...\"");
}

// The check is about exact spacing, not about whether the text can be read. A header with single
// blanks is readable but not in this layout, whereas a missing final line end is tolerated.
TEST(MicroArray, TellsTheLayoutItWritesFromOthers)
{
    CWMicroArray<double> m(2, 1, 2);
    for (int g = 1; g <= 2; ++g)
        for (int j = 1; j <= 3; ++j) m.Expression(g, j) = g * 1.25 - j;
    m.Expression(2, 3) = -1.0e12;  // too wide for its 20 columns: one blank before it
    struct Case {
        std::string text;
        // True only for text spaced as the matrix insertion operator would write it.
        bool ours;
    } cases[] = {
        {Written(m), true},
        {Written(CWMicroArray<double>(0, 3, 3)), true},
        {"2  1  1\n        1.0000000000        2.0000000000\n", true},
        {"2  1  1\n        1.0000000000        2.0000000000", true},
        {"2 1 1\n        1.0000000000        2.0000000000\n", false},        // one blank in the header
        {"2  1  1\n\t        1.0000000000\t        2.0000000000\n", false},  // the labelled writer's tabs
        {"2  1  1\n    1.00000000000000    2.00000000000000\n", false},      // 14 decimals
        {"2  1  1\ng1        1.0000000000        2.0000000000\n", false},    // a name
        {"2  1  1\n        1.0000000000\n", false},                          // one value short
        {"2  1  1\n         1.0000000000        2.0000000000\n", false},     // 21 columns
        {"2  1  1\n        1.0000000000        2.0000000000 \n", false},     // trailing blank
        {"my own data\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        EXPECT_EQ(IsMatrixInsertionLayout(in), c.ours) << c.text;
    }
}
