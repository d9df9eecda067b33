/*
 * Checks the table writer from single fields up to a whole table: when a field is quoted, how a
 * double is written so that it reads back unchanged, and how chained cells and EndRow build the
 * text that Result returns.
 */
#include "report/WTsvWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

TEST(TsvWriter, QuotesOnlyFieldsThatNeedIt)
{
    struct Case {
        std::string field;
        std::string written;
    };
    // A comma forces quotes although tabs separate the fields; a quote inside is doubled.
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"tab\there", "\"tab\there\""},
        {"line\nend", "\"line\nend\""},
        {"cr\rend", "\"cr\rend\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"<b>&'", "<b>&'"},
    };
    for (const Case& c : cases) EXPECT_EQ(CWTsvWriter::Quoted(c.field), c.written) << c.field;
}

TEST(TsvWriter, NumbersReadBackToTheSameDouble)
{
    // Includes the smallest subnormal and the neighbour of 1.0, which differs from it in the last
    // bit only.
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             0.1,
                             1.0 / 3.0,
                             2.0 / 3.0,
                             1e-300,
                             4.9e-324,
                             1.7e308,
                             -2.5e-3,
                             123456789.125,
                             14.31097080332856,
                             std::nextafter(1.0, 2.0)};
    for (const double v : values) {
        const std::string text = CWTsvWriter::NumberText(v);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
        // -0.0 == 0.0 holds, so the comparison above would not notice a lost sign.
        EXPECT_EQ(std::signbit(std::strtod(text.c_str(), nullptr)), std::signbit(v)) << text;
    }
    EXPECT_EQ(CWTsvWriter::NumberText(0.1), "0.1");  // shortest, not 17 digits
    EXPECT_EQ(CWTsvWriter::NumberText(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(CWTsvWriter::NumberText(INFINITY), "inf");
}

TEST(TsvWriter, HeaderRowsAndMissingValues)
{
    CWTsvWriter table({"a", "b", "c"});
    table.Whole(1).Text("x,y").Empty();
    table.EndRow();
    table.Number(NAN).Number(0.5).Text("");
    table.EndRow();
    // NaN, Empty and an empty text all leave an empty field, and its tab stays, so both rows keep
    // three fields.
    EXPECT_EQ(table.Result(), "a\tb\tc\n1\t\"x,y\"\t\n\t0.5\t\n");
}
