/*
 * Runs the command line program on example data in a temporary directory and reads its output
 * files back through CWReadRun. The tables, parameters and run record must reproduce the written
 * files exactly. Each pass then replaces one table by a hand-written one with awkward quoting, and
 * a last step reads a run that does not exist.
 */
#include "api/WReadRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "api/WApiError.h"
#include "api/WParameterFields.h"
#include "testsupport/OrvexRun.h"

namespace {

const std::string kExamples = std::string(ORVEX_SOURCE_DIR) + "/examples/";

TEST(ApiReadRun, ACommandLineRunReadsBackToTheSameTablesAndParameters)
{
    CWBrantUserI p = CWParameterFields::ReadSearchFile(kExamples + "all_bt_1000_UI.txt");
    ASSERT_EQ(CWParameterFields::SetSearchField(p, "permutations", {2}), "");
    ASSERT_EQ(CWParameterFields::SetSearchField(p, "subsamples", {3}), "");
    // A value that needs 17 significant digits, so the comparison of the parameter texts below
    // shows any rounding on the way.
    ASSERT_EQ(CWParameterFields::SetSearchField(p, "stage1_initial_rate", {0.1 + 0.2}), "");
    for (const int mode : {0, 2}) {
        testsupport::TempDir dir;
        std::string data = testsupport::ReadFile(kExamples + "all_bt_1000.marr");
        // The header line stays whole; every other line is cut to start at its first tab, so
        // "g1\t5\t6" becomes "\t5\t6" and the row name is left empty.
        if (mode == 2) {  // the values alone
            std::istringstream in(data);
            std::string line, values;
            for (bool header = true; std::getline(in, line); header = false)
                values += (header ? line : line.substr(line.find('\t'))) + "\n";
            data = values;
        }
        // Both file names start with demo, the title given to the program, and the output files
        // take the same prefix.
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
        EXPECT_EQ(CWParameterFields::SearchFileText(r.params), CWParameterFields::SearchFileText(p));
        // Ends the test before setValues[0] would index an empty list.
        ASSERT_FALSE(r.setValues.empty());
        EXPECT_EQ(r.setValues[0].set, 1);
        EXPECT_EQ(r.setValues[0].genes.size(), r.setValues[0].rows.size());
        EXPECT_EQ(r.runJson, testsupport::ReadFile(title + "_run.json"));

        // Quoted fields (a name with a tab, a line end, a quote and a comma) read back as written.
        const std::string odd = "set\trow\tgene\tmean_log2_A\n1\t4\t\"a\tb\nc\"\"d,e\"\t\n";
        // Only this table is overwritten; the run's other files stay, so the second read still
        // finds a complete run. The doubled quote stands for one quote, and the empty last field
        // must come back as NaN and be written as empty again.
        testsupport::WriteFile(title + "_set_genes.tsv", odd);
        const CWAnalysisResult q = CWReadRun::Read(title);
        EXPECT_EQ(q.setValues.at(0).genes.at(0), "a\tb\nc\"d,e");
        EXPECT_TRUE(std::isnan(q.setGenes.Column("mean_log2_A")->reals.at(0)));
        EXPECT_EQ(q.setGenes.Tsv(), odd);
    }
    try {
        CWReadRun::Read("/nonexistent/demo");
        ADD_FAILURE() << "read";
    } catch (const CWApiError& error) {
        // rfind with position 0 tests for a prefix, so the message may go on after the part given
        // here.
        EXPECT_EQ(std::string(error.what()).rfind("orvex: /nonexistent/demo_sets.tsv: no such file", 0), 0u);
    }
}

}  // namespace
