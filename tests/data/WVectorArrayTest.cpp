/*
 * Checks the text form of CWVectorArray for int and double elements. The header gives the number
 * of vectors and their length; each following row holds the same element of all vectors, so a
 * vector reads down a column, and an empty line closes the text. Written text is compared exactly
 * and read back, and short or malformed text must give a set message.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "data/WVectorArray.h"
#include "support/WException.h"
#include "testsupport/Expectations.h"

using namespace testsupport;

namespace {

// T selects the element type to read, and with it the wording: "a whole number" for int, "a
// number" for double.
template <class T>
std::string ErrorOf(const std::string& text)
{
    std::istringstream in(text);
    CWVectorArray<T> a(1, 1);
    return MessageOf<CWException>([&] { in >> a; });
}

}  // namespace

TEST(VectorArrayText, IntColumns)
{
    CWVectorArray<int> a(3, 2);
    for (int v = 1; v <= 3; ++v)
        for (int i = 1; i <= 2; ++i) a(v, i) = 10 * v + i - (v == 3 ? 100 : 0);
    // Vector 3 holds 31 - 100 = -69 and 32 - 100 = -68, so the 14-column fields are tested with a
    // minus sign as well.
    std::ostringstream out;
    out << a;
    const std::string f = std::string(12, ' ');
    EXPECT_EQ(out.str(), "3 2\n" + f + "11" + f + "21" + std::string(11, ' ') + "-69\n" + f + "12" + f + "22" +
                             std::string(11, ' ') + "-68\n\n");

    std::istringstream in(out.str());
    CWVectorArray<int> back(1, 1);
    in >> back;
    EXPECT_EQ(back.GetVectors(), 3);
    EXPECT_EQ(back.GetVectorLength(), 2);
    for (int v = 1; v <= 3; ++v)
        for (int i = 1; i <= 2; ++i) EXPECT_EQ(back(v, i), a(v, i));
}

TEST(VectorArrayText, DoubleColumns)
{
    CWVectorArray<double> a(2, 3);
    for (int v = 1; v <= 2; ++v)
        for (int i = 1; i <= 3; ++i) a(v, i) = v * 0.25 - i;
    // With 6 decimals this takes 21 characters, so a blank is put in front to keep it apart from
    // its neighbour.
    a(2, 3) = 1e13;  // too wide for 20 columns with 6 decimals
    std::ostringstream out;
    out << a;
    EXPECT_EQ(out.str(),
              "2 3\n"
              "           -0.750000           -0.500000\n"
              "           -1.750000           -1.500000\n"
              "           -2.750000 10000000000000.000000\n\n");

    std::istringstream in(out.str());
    // Starts larger than the text in both directions, so reading has to shrink it. The values are
    // quarters, which six decimals hold exactly, hence the comparison without a tolerance.
    CWVectorArray<double> back(5, 5);
    in >> back;
    EXPECT_EQ(back.GetVectors(), 2);
    EXPECT_EQ(back.GetVectorLength(), 3);
    for (int v = 1; v <= 2; ++v)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(back(v, i), a(v, i));

    std::ostringstream empty;
    empty << CWVectorArray<double>(0, 4);
    // Without vectors the four rows are empty but still written: one line end for the header, four
    // for the rows and one for the closing line.
    EXPECT_EQ(empty.str(), "0 4\n\n\n\n\n\n");
}

TEST(VectorArrayText, RefusesShortOrMalformedText)
{
    EXPECT_EQ(ErrorOf<int>("3"), "header: expected two whole numbers V L of at least 0, found the end of the file");
    EXPECT_EQ(ErrorOf<int>("3 -2"), "header: expected two whole numbers V L of at least 0, found \"-2\"");
    EXPECT_EQ(ErrorOf<int>("2 2\n1 2\n3 4.5"), "line 3: expected element 2 of 2 (a whole number), found \"4.5\"");
    EXPECT_EQ(ErrorOf<double>("2 2\n1 2\n3"), "line 3: expected element 2 of 2 (a number), found the end of the file");
    EXPECT_EQ(ErrorOf<double>("1 1 x"), "line 2: expected element 1 of 1 (a number), found \"x\"");
}
