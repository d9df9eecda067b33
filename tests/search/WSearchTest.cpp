/*
 * Tests the search run and its report writing with a stub whose results are fixed, so that
 * expected files can be spelled out to the byte. Loading a title reads the data, StartSearch
 * drives the original and permuted runs and writes the original results, and Save completes the
 * final report. Tests that need fixed results fill the stub's fields before loading. Input and
 * output names are built from the same title inside a temporary directory.
 */
#include <gtest/gtest.h>

#include "api/WTitleInputs.h"
#include "search/WSearch.h"
#include "support/WOutput.h"
#include "testsupport/Expectations.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// A search whose runs are fixed by the test: the original run records the
// given sets, every permuted run counts the given statistic.
class FixedSearch : public CWSearch {
public:
    std::vector<std::vector<int>> sets;
    std::vector<double> statistics;
    double permutedStatistic = 0.0;
    int fixedPermutations = 0;

    void ReadUI() override { permutations = fixedPermutations; }
    void SearchOriginal() override
    {
        // Every set is read with the first one's length, so the sets must be equally long, and
        // statistics needs an entry for each. With no set the size falls back to 2, which the
        // empty report prints in its heading.
        const int setSize = sets.empty() ? 2 : static_cast<int>(sets[0].size());
        testedSets.ReSetSetsSetSize(static_cast<int>(sets.size()), setSize);
        for (size_t k = 0; k < sets.size(); ++k) {
            for (int j = 0; j < setSize; ++j) testedSets(static_cast<int>(k) + 1, j + 1) = sets[k][j];
            testedSets.GetStatisticAt(static_cast<int>(k) + 1) = statistics[k];
        }
        testedSets.ReSetCounts();
    }
    void SearchPermuted(int&) override { testedSets.IncreaseCounts(permutedStatistic); }
};

const std::string kData =
    "3  2  2\n"
    "G7      1 1 0 0\n"
    "G12     0 0 0 0\n"
    "LongerName 3.5 1 2 -1\n";

// Formats a number the way the report does: 14 decimals, right-aligned in 20 characters, so 1
// becomes four spaces and 1.00000000000000.
std::string Field(double v)
{
    std::ostringstream os;
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.precision(14);
    os.width(20);
    os << v;
    return os.str();
}

}  // namespace

TEST(Search, ReportLayoutWithNames)
{
    TempDir dir;
    WriteFile(dir / "r.marr", kData);
    FixedSearch search;
    search.sets = {{1, 2}};
    search.statistics = {1.25};
    search.fixedPermutations = 2;
    search.permutedStatistic = 1.25;  // equal statistics count
    CWTitleInputs::Load(search, (dir / "r").string(), 0);
    search.StartSearch();
    search.Save();

    std::ostringstream block;
    block << search.GetTestedSets();
    // Means are taken over powers of two, not over the stored values: G7 has 1 1 in group A and 0
    // 0 in group B, giving 2, 1 and the ratio 2.
    const std::string meanLine1 = "G7\t" + Field(2.0) + "\t" + Field(1.0) + "\t" + Field(2.0) + "\n";
    const std::string meanLine2 = "G12\t" + Field(1.0) + "\t" + Field(1.0) + "\t" + Field(1.0) + "\n";
    const std::string exprLine1 = "G7\t" + Field(1) + "\t" + Field(1) + "\t" + Field(0) + "\t" + Field(0) + "\t\n";
    const std::string exprLine2 = "G12\t" + Field(0) + "\t" + Field(0) + "\t" + Field(0) + "\t" + Field(0) + "\t\n";
    const std::string expected = block.str() + "\n" + "\nReport: \n" + "\nSet 1:\n1). G7\n2). G12\n" +
                                 "\nMean Expressions: \n\n" + "Gene Name \tMean-A \t Mean-B \t Mean-A/Mean-B \n" +
                                 meanLine1 + meanLine2 + "\n" + "\nExpressions: \n\n" + exprLine1 + exprLine2 + "\n";
    EXPECT_EQ(ReadFile(dir / "r_Report.txt"), expected);
    EXPECT_NE(block.str().find("       2/2\r\n"), std::string::npos) << block.str();
    // After two permutations the counter stands one past the last.
    EXPECT_EQ(search.GetPermutation(), 3);
}

TEST(Search, ReportWithoutNamesEmptyAndWithPlaceholders)
{
    TempDir dir;
    WriteFile(dir / "r.marr", "3  2  2\n1 1 0 0\n0 0 0 0\n3.5 1 2 -1\n");
    {
        FixedSearch search;
        // The negative gene numbers have no data row, so this set adds only its closing blank line
        // to each section, though the table still lists it.
        search.sets = {{1, 3}, {-2, -1}};  // the second set's search failed
        search.statistics = {0.5, -100.0};
        CWTitleInputs::Load(search, (dir / "r").string(), 2);
        search.StartSearch();
        search.Save();
        const std::string report = ReadFile(dir / "r_Report.txt");
        std::ostringstream block;
        block << search.GetTestedSets();
        // For the third gene, group A averages 2^3.5 and 2^1, about 6.657, and group B averages
        // 2^2 and 2^-1, exactly 2.25.
        const std::string expected =
            block.str() + "\n" + "\nMean Expressions: \n\n" + "Mean-A \t Mean-B \t Mean-A/Mean-B \n" + Field(2.0) +
            "\t" + Field(1.0) + "\t" + Field(2.0) + "\n" + Field((std::pow(2.0, 3.5) / 2 + 1.0)) + "\t" +
            Field(2.0 + 0.25) + "\t" + Field((std::pow(2.0, 3.5) / 2 + 1.0) / 2.25) + "\n\n\n" + "\nExpressions: \n\n" +
            Field(1) + "\t" + Field(1) + "\t" + Field(0) + "\t" + Field(0) + "\t\n" + Field(3.5) + "\t" + Field(1) +
            "\t" + Field(2) + "\t" + Field(-1) + "\t\n\n\n";
        EXPECT_EQ(report, expected);
        EXPECT_NE(report.find("        -2        -1"), std::string::npos);
    }
    {
        WriteFile(dir / "n.marr", kData);
        FixedSearch search;  // no set at all
        CWTitleInputs::Load(search, (dir / "n").string(), 0);
        search.StartSearch();
        search.Save();
        // Section headings are written even without sets. The column title fills 20 characters,
        // ten for each gene of the fallback size 2.
        EXPECT_EQ(ReadFile(dir / "n_Report.txt"),
                  "#sets: 0  Set size: 2\r\n" + std::string(6, ' ') + "Gene Set" + std::string(6, ' ') +
                      " \t   Statistic     \t     P-Value     \t  Counts/Permutations\r\n\n" +
                      "\nReport: \n\nMean Expressions: \n\nGene Name \tMean-A \t Mean-B \t Mean-A/Mean-B \n"
                      "\nExpressions: \n\n");
    }
}

TEST(Search, NoPermutationWritesNoPermutationFile)
{
    TempDir dir;
    WriteFile(dir / "r.marr", kData);
    FixedSearch search;
    search.sets = {{2, 3}};
    search.statistics = {0.75};
    CWTitleInputs::Load(search, (dir / "r").string(), 0);
    {
        CoutCapture capture;
        search.StartSearch();
        EXPECT_EQ(capture.Text(), "");
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "r_Original.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "r_permutation.txt"));
    EXPECT_NE(ReadFile(dir / "r_Original.txt").find("       0/0\r\n"), std::string::npos);
}

TEST(Search, UnwritableReportEndsTheRun)
{
    TempDir dir;
    WriteFile(dir / "r.marr", kData);
    std::filesystem::create_directory(dir / "r_Original.txt");  // cannot be opened as a file
    FixedSearch search;
    search.sets = {{2, 3}};
    search.statistics = {0.75};
    CWTitleInputs::Load(search, (dir / "r").string(), 0);
    CerrCapture capture;
    // The original results are written during StartSearch, so the stop comes before Save could be
    // reached.
    EXPECT_THROW(search.StartSearch(), CWFatalStop);  // the entry point returns its status 1
    EXPECT_NE(capture.Text().find("r_Original.txt: the file cannot be written"), std::string::npos);
}

TEST(Search, SecondReadDataReplacesTheDataSet)
{
    TempDir dir;
    WriteFile(dir / "r.marr", kData);
    WriteFile(dir / "q.marr", "2 1 1\n10 20\n30 40\n");
    FixedSearch search;
    CWTitleInputs::Load(search, (dir / "r").string(), 0);
    EXPECT_EQ(search.GetGenes(), 3);
    // The second file is smaller in both directions, so a gene or slide count left over from the
    // first would show. Value indices start at 1: gene 2, slide 2 is 40, on the only slide of
    // group B.
    CWTitleInputs::Load(search, (dir / "q").string(), 1);
    EXPECT_EQ(search.GetGenes(), 2);
    EXPECT_EQ(search.GetSlidesA(), 1);
    EXPECT_EQ(search.GetValueAt(2, 2), 40.0);
    EXPECT_EQ(search.GetMode(), 1);
}
