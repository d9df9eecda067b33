/*
 * Runs the orvex executable in a temporary folder, reads its output files back with
 * CWReadRun::Read and compares the result with the bytes on disk. The reader takes the title, a
 * path without extension, and finds the tables and the run record by their suffixes, so a run must
 * have ended with status 0 before anything is read. Some tests then rewrite one output file in
 * place and read the same title again, which shows how the reader treats quoted fields, absent
 * columns, bad values and a record without its slide counts.
 */
#include "api/WReadRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "api/WApiError.h"
#include "api/WParameterFields.h"
#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"

namespace {

const std::string kExamples = std::string(ORVEX_SOURCE_DIR) + "/examples/";

// The two modes cover data with gene names (0) and the same data reduced to numbers (2).
TEST(ApiReadRun, ACommandLineRunReadsBackToTheSameTablesAndParameters)
{
    CWBrantUserI p = CWParameterFields::ReadSearchFile(kExamples + "all_bt_1000_UI.txt");
    ASSERT_EQ(CWParameterFields::SetSearchField(p, "permutations", {2}), "");
    ASSERT_EQ(CWParameterFields::SetSearchField(p, "subsamples", {3}), "");
    // As a double the sum is 0.30000000000000004 and not 0.3, a value that needs 17 significant
    // digits to read back exactly.
    ASSERT_EQ(CWParameterFields::SetSearchField(p, "stage1_initial_rate", {0.1 + 0.2}), "");
    for (const int mode : {0, 2}) {
        testsupport::TempDir dir;
        std::string data = testsupport::ReadFile(kExamples + "all_bt_1000.marr");
        // The header line is kept whole and each later line is cut from its first tab on, so
        // "g1\t1.5" becomes "\t1.5". A row without a tab would make substr throw.
        if (mode == 2) {  // the values alone
            std::istringstream in(data);
            std::string line, values;
            for (bool header = true; std::getline(in, line); header = false)
                values += (header ? line : line.substr(line.find('\t'))) + "\n";
            data = values;
        }
        testsupport::WriteFile(dir / "demo.marr", data);
        testsupport::WriteFile(dir / "demo_UI.txt", CWParameterFields::SearchFileText(p));
        ASSERT_EQ(dir.Run("--quiet " + std::to_string(mode) + " demo").status, 0);
        const std::string title = (dir / "demo").string();
        const CWAnalysisResult r = CWReadRun::Read(title);
        for (const auto& [table, name] : {std::pair{&r.sets, "_sets.tsv"}, std::pair{&r.setGenes, "_set_genes.tsv"},
                                          std::pair{&r.null, "_null.tsv"}})
            EXPECT_EQ(table->Tsv(), testsupport::ReadFile(title + name)) << name;
        EXPECT_EQ(r.sets.Column("p_value_plus1")->kind, CWResultColumn::Real);
        EXPECT_EQ(r.setGenes.Column("gene")->kind, CWResultColumn::Text);
        // Columns that hold no symbol (no TITLE.genes.tsv) stay text, as the run gives them.
        EXPECT_EQ(r.sets.Column("symbols")->kind, CWResultColumn::Text);
        EXPECT_EQ(r.setGenes.Column("symbol")->kind, CWResultColumn::Text);
        EXPECT_EQ(CWParameterFields::SearchFileText(r.params), CWParameterFields::SearchFileText(p));
        ASSERT_FALSE(r.setValues.empty());
        EXPECT_EQ(r.setValues[0].set, 1);
        // genes and rows run in parallel, one entry of each for a gene of the set.
        EXPECT_EQ(r.setValues[0].genes.size(), r.setValues[0].rows.size());
        EXPECT_EQ(r.runJson, testsupport::ReadFile(title + "_run.json"));

        // Quoted fields (a name with a tab, a line end, a quote and a comma) read back as written.
        const std::string odd = "set\trow\tgene\tmean_log2_A\n1\t4\t\"a\tb\nc\"\"d,e\"\t\n";
        // Only this table is replaced; the rest of the run's files stay, so the second read still
        // finds a complete run.
        testsupport::WriteFile(title + "_set_genes.tsv", odd);
        const CWAnalysisResult q = CWReadRun::Read(title);
        EXPECT_EQ(q.setValues.at(0).genes.at(0), "a\tb\nc\"d,e");
        // An empty field in a column of numbers reads as NaN, and the comparison of the whole text
        // below shows that NaN is written as an empty field again.
        EXPECT_TRUE(std::isnan(q.setGenes.Column("mean_log2_A")->reals.at(0)));
        EXPECT_EQ(q.setGenes.Tsv(), odd);
    }
    try {
        CWReadRun::Read("/nonexistent/demo");
        ADD_FAILURE() << "read";
    } catch (const CWApiError& error) {
        // Of the files that are absent under this title, the message names the sets table.
        EXPECT_EQ(std::string(error.what()).rfind("orvex: /nonexistent/demo_sets.tsv: no such file", 0), 0u);
    }
}

// A table of an earlier version, without the found and overlaps columns,
// gets them from its rows; one with them reads them back as written.
TEST(ApiReadRun, SetsWithoutTheirMarksGetThemFromTheirRows)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "t.marr", testsupport::ShortPoolData());
    testsupport::WriteFile(dir / "t_UI.txt", testsupport::ShortPoolSearch().Text());
    ASSERT_EQ(dir.Run("--quiet t").status, 0);
    const std::string title = (dir / "t").string();
    const std::string written = testsupport::ReadFile(title + "_sets.tsv");
    const CWAnalysisResult r = CWReadRun::Read(title);
    EXPECT_EQ(r.sets.Tsv(), written);
    ASSERT_EQ(r.sets.Column("found")->kind, CWResultColumn::Logical);
    EXPECT_EQ(r.sets.Column("overlaps")->kind, CWResultColumn::Text);
    EXPECT_FALSE(r.sets.Column("found")->logicals.back());
    // The right side is six empty strings, so a column of six rows passes only if one of them has
    // text. With another number of rows the two would differ by length alone.
    EXPECT_NE(r.sets.Column("overlaps")->texts, std::vector<std::string>(6));  // some set shares genes

    // Without the last two columns (each line's last two fields).
    std::string earlier;
    std::istringstream in(written);
    for (std::string line; std::getline(in, line);) {
        // Each pass cuts from the last tab to the line's end, so two passes turn "a\tb\tc\td" into
        // "a\tb". The header line loses its two names in the same way.
        for (int k = 0; k < 2; ++k) line.erase(line.rfind('\t'));
        earlier += line + "\n";
    }
    testsupport::WriteFile(title + "_sets.tsv", earlier);
    EXPECT_EQ(CWReadRun::Read(title).sets.Tsv(), written);

    // The last row's found is false, as checked above, so the last "false" in the text is that
    // field. The cut there drops it and the overlaps field after it, and "no" with an empty
    // overlaps takes their place.
    testsupport::WriteFile(title + "_sets.tsv", written.substr(0, written.rfind("false")) + "no\t\n");
    try {
        CWReadRun::Read(title);
        ADD_FAILURE() << "read";
    } catch (const CWApiError& error) {
        EXPECT_NE(std::string(error.what()).find("column found: \"no\" is neither true nor false"), std::string::npos)
            << error.what();
    }
}

// The slides drawn come from the run record, or for a record without them
// from its parameters and groups.
TEST(ApiReadRun, SlidesDrawnFromTheRecordOrItsParametersAndGroups)
{
    testsupport::SearchFile ui;
    // The counts expected below are 2 and 3, so a reader that handed back this 5 as the number
    // drawn would fail.
    ui.used_slides = 5;
    ui.chosen_slides = 3;
    ui.permutations = 1;
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "t.marr", testsupport::PlantedData(30, 4, 6, {4, 9}, 3.0, true));
    testsupport::WriteFile(dir / "t_UI.txt", ui.Text());
    ASSERT_EQ(dir.Run("--quiet t").status, 0);
    const std::string title = (dir / "t").string();
    const auto drawn = [](const CWAnalysisResult& r) {
        return std::vector<int>{r.drawnA1, r.drawnB1, r.drawnA2, r.drawnB2};
    };
    EXPECT_EQ(drawn(CWReadRun::Read(title)), (std::vector<int>{2, 3, 3, 3}));
    std::string json = testsupport::ReadFile(title + "_run.json");
    // Both searches begin at the two spaces before a key, so the cut removes whole lines and the
    // next key keeps its indentation. The record stays valid JSON only while random_layout comes
    // after slides_drawn.
    const std::size_t from = json.find("  \"slides_drawn\"");
    ASSERT_NE(from, std::string::npos);
    json.erase(from, json.find("  \"random_layout\"") - from);
    ASSERT_EQ(json.find("slides_drawn"), std::string::npos);
    testsupport::WriteFile(title + "_run.json", json);
    EXPECT_EQ(drawn(CWReadRun::Read(title)), (std::vector<int>{2, 3, 3, 3}));
}

}  // namespace
