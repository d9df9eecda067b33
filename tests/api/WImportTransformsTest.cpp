// The value transforms of an import against R's own figures (voom's log2
// counts per million), and the collapse of repeated ids.
#include "api/WImportTransforms.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Collapse = CWImportOptions::Collapse;

TEST(ImportTransforms, LogCpmAndTheFilterOfAHandComputedCase)
{
    // Genes by samples: every library holds 100 counts, so a count of 1 is
    // 10^4 per million; g2 reaches it in one sample, g4 in none.
    std::vector<double> counts = {10, 20, 30, 40,  // g1
                                  0,  1,  0,  0,   // g2
                                  90, 79, 70, 60,  // g3
                                  0,  0,  0,  0};  // g4
    const std::vector<double> sizes = CWImportTransforms::LibrarySizes(counts, 4);
    EXPECT_EQ(sizes, (std::vector<double>{100, 100, 100, 100}));
    EXPECT_EQ(CWImportTransforms::PassCpm(counts, 4, sizes, 1, 2), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(CWImportTransforms::PassCpm(counts, 4, sizes, 1, 1), (std::vector<bool>{true, true, true, false}));
    // 30 and 40 counts are 300000 and 400000 per million; 20 is 200000.
    EXPECT_EQ(CWImportTransforms::PassCpm(counts, 4, sizes, 300000, 2), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(CWImportTransforms::PassCpm(counts, 4, sizes, 300001, 2), (std::vector<bool>{false, false, true, false}));
    CWImportTransforms::LogCpm(counts, 4, sizes);
    // R: t(log2(t(counts + 0.5) / (lib.size + 1) * 1e6)), 17 digits.
    EXPECT_EQ(counts[0], 16.665674509351138);
    EXPECT_EQ(counts[1], 17.630909091190464);
    EXPECT_EQ(counts[2], 18.204094424135267);
    EXPECT_EQ(counts[3], 18.613207089457003);
    EXPECT_EQ(counts[8], 19.773202973655586);
    EXPECT_EQ(counts[9], 19.586240041856733);
    EXPECT_EQ(counts[10], 19.412908438971172);
    EXPECT_EQ(counts[11], 19.192220323846975);
}

TEST(ImportTransforms, CollapseThreeWays)
{
    // Rows a, b, a, c, b over two columns; the groups in the order of their
    // first row.
    const std::vector<double> values = {1, 2, 5, 5, 4, 6, 7, 7, 9, 1};
    const std::vector<std::size_t> group = {0, 1, 0, 2, 1};
    struct Case {
        Collapse how;
        std::vector<std::size_t> chosen;
        std::vector<double> values;
    } cases[] = {
        {Collapse::First, {0, 1, 3}, {1, 2, 5, 5, 7, 7}},
        // b's rows have the same mean 5: the first is kept.
        {Collapse::MaxMean, {2, 1, 3}, {4, 6, 5, 5, 7, 7}},
        {Collapse::Mean, {0, 1, 3}, {2.5, 4, 7, 3, 7, 7}},
    };
    for (const Case& c : cases) {
        std::vector<double> v = values;
        EXPECT_EQ(CWImportTransforms::Collapse(v, 2, group, c.how), c.chosen) << static_cast<int>(c.how);
        EXPECT_EQ(v, c.values) << static_cast<int>(c.how);
    }
}

}  // namespace
