/*
 * Checks that gene symbols read from a tab-separated text come back in the order of the data's
 * rows, and that a text which contradicts the data gives no symbols and one warning. Each test
 * hands FromText the text, a name for the messages, the data's row count and its ids, then reads
 * `symbols` and `warning` of the result.
 */
#include "report/WGeneAnnotation.h"

#include <gtest/gtest.h>

namespace {

// Four columns, so a full row appended to it holds three tabs even when its description is empty.
const std::string kHeader = "row\tid\tsymbol\tdescription\n";

}  // namespace

TEST(GeneAnnotation, SymbolsByRowWhenTheFileMatchesTheData)
{
    const std::vector<std::string> ids = {"p1", "p2", "p3"};
    // Rows in any order, CRLF, quoted fields, an empty symbol, columns in another order.
    const auto r = CWGeneAnnotation::FromText(kHeader + "2\tp2\t\"MYC\"\tx\r\n1\tp1\tTP53\t\n3\tp3\t\tnone\n\n",
                                              "t.genes.tsv", 3, ids);
    EXPECT_EQ(r.warning, "");
    // Row 1 stands second in the text, yet its TP53 comes first. The empty symbol of row 3 keeps
    // its place, so the vector still has one entry per data row.
    EXPECT_EQ(r.symbols, (std::vector<std::string>{"TP53", "MYC", ""}));
    const auto other =
        CWGeneAnnotation::FromText("symbol\tid\trow\nA\tp1\t1\nB\tp2\t2\nC\tp3\t3\n", "t.genes.tsv", 3, ids);
    EXPECT_EQ(other.symbols, (std::vector<std::string>{"A", "B", "C"}));
    // Without names in the data (mode 2) only the rows count, not the ids.
    const auto rows = CWGeneAnnotation::FromText(kHeader + "1\tq\tA\t\n2\tq\tB\t\n", "t.genes.tsv", 2, {});
    EXPECT_EQ(rows.warning, "");
    EXPECT_EQ(rows.symbols, (std::vector<std::string>{"A", "B"}));
}

TEST(GeneAnnotation, AFileThatDoesNotMatchIsNotUsedAndOneWarningSaysWhy)
{
    const std::vector<std::string> ids = {"p1", "p2", "p3"};
    struct Case {
        std::string name;
        std::string text;
        std::string why;
    };
    const Case cases[] = {
        {"another id", kHeader + "1\tp1\tA\t\n2\tp9\tB\t\n3\tp3\tC\t\n",
         "t.genes.tsv line 3: row 2 has the id \"p9\", the data's gene 2 is \"p2\""},
        {"ids shifted by a row", kHeader + "1\tp2\tA\t\n2\tp3\tB\t\n3\tp1\tC\t\n",
         "t.genes.tsv line 2: row 1 has the id \"p2\", the data's gene 1 is \"p1\""},
        {"a row missing", kHeader + "1\tp1\tA\t\n2\tp2\tB\t\n", "t.genes.tsv: holds 2 rows, the data 3"},
        {"a row beyond the data", kHeader + "1\tp1\tA\t\n2\tp2\tB\t\n4\tp3\tC\t\n",
         "t.genes.tsv line 4: row 4 is outside the data's 3 rows"},
        {"a row twice", kHeader + "1\tp1\tA\t\n1\tp1\tB\t\n3\tp3\tC\t\n",
         "t.genes.tsv line 3: row 1 comes a second time"},
        {"row not a number", kHeader + "1\tp1\tA\t\nx\tp2\tB\t\n",
         "t.genes.tsv line 3: row \"x\" is not a whole number"},
        {"short line", kHeader + "1\tp1\n", "t.genes.tsv line 2: holds 2 fields, the header names 4"},
        {"no symbol column", "row\tid\tdescription\n1\tp1\t\n", "t.genes.tsv line 1: the header does not name"},
        {"empty", "", "t.genes.tsv: the file is empty"},
    };
    for (const Case& c : cases) {
        const auto r = CWGeneAnnotation::FromText(c.text, "t.genes.tsv", 3, ids);
        EXPECT_TRUE(r.symbols.empty()) << c.name;
        // rfind from position 0 can match only at the start, so 0 means the warning begins with
        // this text; `why` may therefore leave off the message's tail.
        EXPECT_EQ(r.warning.rfind("orvex: warning: " + c.why, 0), 0u) << c.name << ": " << r.warning;
        EXPECT_NE(r.warning.find("the gene symbols are not used"), std::string::npos) << c.name;
    }
    // Outside mode 0 the number of rows still has to be the data's.
    EXPECT_FALSE(CWGeneAnnotation::FromText(kHeader + "1\tq\tA\t\n", "t.genes.tsv", 2, {}).warning.empty());
}
