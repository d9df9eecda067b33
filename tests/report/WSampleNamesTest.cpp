/*
 * Checks how a tab-separated sample table supplies names for the data's columns and labels for its
 * two groups. Both functions get the text and the group sizes, here 2 and 1, and fall back on
 * built-in names where the table gives nothing usable.
 */
#include "report/WSampleNames.h"

#include <gtest/gtest.h>

TEST(SampleNames, FromTheTableWhereItNamesAColumnElseByGroup)
{
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> names;
    };
    // Columns are numbered from 1 through both groups: 1 and 2 are A1 and A2, 3 is B1. The
    // fallback works column by column, so a table without a row for column 2 still names the other
    // two.
    const Case cases[] = {
        {"no file", "", {"A1", "A2", "B1"}},
        {"all named", "column\tsample\tgroup\n1\ts1\tA\n2\ts2\tA\n3\ts3\tB\n", {"s1", "s2", "s3"}},
        {"columns in another order, CRLF, extra fields",
         "group\tsample\tcolumn\tx\r\nB\tlast\t3\t9\r\nA\tfirst\t1\t9\r\n",
         {"first", "A2", "last"}},
        {"quoted names", "column\tsample\n1\t\"a\tb\"\n2\t\"say \"\"x\"\"\"\n", {"a\tb", "say \"x\"", "B1"}},
        {"bad and out-of-range columns are skipped",
         "column\tsample\nx\tq\n0\tq\n4\tq\n2.5\tq\n2\t\n",
         {"A1", "A2", "B1"}},
        {"no sample column", "column\tname\n1\tq\n", {"A1", "A2", "B1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CWSampleNames::FromText(c.text, 2, 1), c.names) << c.name;
}

TEST(SampleNames, GroupLabelsWhenEveryColumnOfAGroupHasTheSameLabel)
{
    using Labels = std::pair<std::string, std::string>;
    struct Case {
        std::string name;
        std::string text;
        Labels labels;
    };
    // Unlike the names, labels are taken for both groups or for neither: one missing, empty or
    // differing label brings back this pair.
    const Labels plain{"A", "B"};
    const Case cases[] = {
        {"labels",
         "column\tsample\tgroup\tlabel\n1\ts1\tA\tB-cell\n2\ts2\tA\tB-cell\n3\ts3\tB\tT cell\n",
         {"B-cell", "T cell"}},
        {"columns in another order, CRLF", "label\tcolumn\r\nT\t3\r\nN\t2\r\nN\t1\r\n", {"N", "T"}},
        {"no label column", "column\tsample\tgroup\n1\ts1\tA\n2\ts2\tA\n3\ts3\tB\n", plain},
        {"a column without a row", "column\tlabel\n1\tN\n3\tT\n", plain},
        {"labels differ within a group", "column\tlabel\n1\tN\n2\tM\n3\tT\n", plain},
        {"an empty label", "column\tlabel\n1\tN\n2\t\n3\tT\n", plain},
        {"the same label for both", "column\tlabel\n1\tN\n2\tN\n3\tN\n", plain},
        {"no file", "", plain},
    };
    for (const Case& c : cases) EXPECT_EQ(CWSampleNames::GroupLabels(c.text, 2, 1), c.labels) << c.name;
}
