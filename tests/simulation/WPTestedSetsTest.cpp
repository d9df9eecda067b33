/*
 * Checks the table of tested gene sets, which counts for each set how many permutation statistics
 * reach its own and prints the result. Fill stores genes and a statistic, ReSetCounts clears the
 * tally, IncreaseCounts adds one permutation, and the p-value is the set's count divided by the
 * number of permutations. The printing tests compare the output byte for byte, including the
 * padding and the CR LF line ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/WPTestedSets.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// Each gene takes a column of 10 characters, so a set size of 4 gives 40, and the 8 letters of the
// title leave 16 spaces on either side.
const std::string kHeader4 = std::string(16, ' ') + "Gene Set" + std::string(16, ' ') + " \t " + "  Statistic    " +
                             " \t " + "    P-Value    " + " \t " + " Counts/Permutations" + "\r\n";

// Set and gene positions in the table are 1-based, hence genes[j - 1]. The list must not be longer
// than the table's set size.
void Fill(CWPTestedSets& t, int k, const std::vector<int>& genes, double statistic)
{
    for (int j = 1; j <= static_cast<int>(genes.size()); ++j) t(k, j) = genes[j - 1];
    t.GetStatisticAt(k) = statistic;
}

// Set 1 (statistic 1.25) and set 2 (statistic 2.5) with a cleared tally.
CWPTestedSets TwoSets()
{
    CWPTestedSets t(2, 4);
    Fill(t, 1, {3, 17, 250, 999}, 1.25);
    Fill(t, 2, {1, 2, 3, 4}, 2.5);
    t.ReSetCounts();
    return t;
}

}  // namespace

TEST(PTestedSets, ConstructionSizesAndClearTally)
{
    CWPTestedSets t(10, 4);
    EXPECT_EQ(t.GetVectors(), 10);
    EXPECT_EQ(t.GetVectorLength(), 4);
    EXPECT_EQ(t.GetPermutations(), 0);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(t.GetPValueAt(k), 0.0);
}

TEST(PTestedSets, TiesCountAndEveryPermutationIsCounted)
{
    // A permutation counts for a set when its value is at least the set's statistic. NaN fails
    // that comparison but still raises the permutation total, and with it the divisor of the
    // p-values.
    CWPTestedSets t = TwoSets();
    t.IncreaseCounts(1.25);  // equal to set 1: counts for it only
    EXPECT_EQ(t.GetCountsAt(1), 1);
    EXPECT_EQ(t.GetCountsAt(2), 0);
    t.IncreaseCounts(3.0);                                       // reaches both
    t.IncreaseCounts(-1.0);                                      // reaches none, still a permutation
    t.IncreaseCounts(std::numeric_limits<double>::quiet_NaN());  // reaches none
    EXPECT_EQ(t.GetPermutations(), 4);
    EXPECT_EQ(t.GetCountsAt(1), 2);
    EXPECT_EQ(t.GetCountsAt(2), 1);
    // Set 1 was reached by 1.25 and 3.0, giving 2 / 4; set 2 by 3.0 alone, giving 1 / 4.
    EXPECT_EQ(t.GetPValueAt(1), 0.5);
    EXPECT_EQ(t.GetPValueAt(2), 0.25);
    t.IncreaseCounts(0.0);
    t.IncreaseCounts(0.0);
    EXPECT_EQ(t.GetPValueAt(1), 2.0 / 6.0);  // no one added to either side

    t.ReSetCounts();
    EXPECT_EQ(t.GetPermutations(), 0);
    EXPECT_EQ(t.GetCountsAt(1), 0);
    EXPECT_EQ(t.GetPValueAt(1), 0.0);
}

TEST(PTestedSets, ReSetSetsSetSize)
{
    CWPTestedSets t = TwoSets();
    t.IncreaseCounts(3.0);
    t.ReSetSetsSetSize(2, 4);  // unchanged: everything kept
    EXPECT_EQ(t(1, 4), 999);
    EXPECT_EQ(t(2, 1), 1);
    EXPECT_EQ(t.GetStatisticAt(2), 2.5);
    EXPECT_EQ(t.GetCountsAt(1), 1);
    EXPECT_EQ(t.GetPermutations(), 1);

    // A real change of size clears genes, statistics and counts but not the permutation total, so
    // a new tally also needs ReSetCounts.
    t.ReSetSetsSetSize(3, 5);  // new sizes; the permutation count stays
    EXPECT_EQ(t.GetVectors(), 3);
    EXPECT_EQ(t.GetVectorLength(), 5);
    EXPECT_EQ(t.GetPermutations(), 1);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(t.GetStatisticAt(k), 0.0);
        EXPECT_EQ(t.GetCountsAt(k), 0);
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(t(k, j), 0);
    }

    t.ReSetSetsSetSize(0, 5);
    EXPECT_EQ(t.GetVectors(), 0);
    // With no sets there is nothing to compare, but the permutation is still counted, taking the
    // total kept from before from 1 to 2.
    t.IncreaseCounts(1.0);
    EXPECT_EQ(t.GetPermutations(), 2);
}

TEST(PTestedSets, PrintedBlock)
{
    CWPTestedSets t = TwoSets();
    t.IncreaseCounts(1.25);
    t.IncreaseCounts(3.0);
    t.IncreaseCounts(-1.0);
    t.IncreaseCounts(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(Written(t),
              "#sets: 2  Set size: 4\r\n" + kHeader4 +
                  "         3        17       250       999\t      1.250000\t      0.500000\t       2/4\r\n"
                  "         1         2         3         4\t      2.500000\t      0.250000\t       1/4\r\n");
}

TEST(PTestedSets, PrintedBlockWithoutPermutation)
{
    // With a total of zero the p-value prints as 0.000000 instead of the NaN of 0 / 0.
    CWPTestedSets t(1, 4);
    Fill(t, 1, {3, 17, 250, 999}, 1.25);
    t.ReSetCounts();
    EXPECT_EQ(Written(t),
              "#sets: 1  Set size: 4\r\n" + kHeader4 +
                  "         3        17       250       999\t      1.250000\t      0.000000\t       0/0\r\n");
}

TEST(PTestedSets, PrintedHeaderCentring)
{
    struct Case {
        int sets, setSize;
        std::string expected;
    };
    const std::string tail =
        std::string(" \t ") + "  Statistic    " + " \t " + "    P-Value    " + " \t " + " Counts/Permutations" + "\r\n";
    // The title is centred in 10 characters per gene: size 1 leaves 1 space on each side and size
    // 5 leaves (50 - 8) / 2 = 21. At size 0 the width is smaller than the title, which is then
    // printed without padding.
    const Case cases[] = {
        {0, 4, "#sets: 0  Set size: 4\r\n" + kHeader4},
        {0, 1, "#sets: 0  Set size: 1\r\n Gene Set " + tail},
        {0, 0, "#sets: 0  Set size: 0\r\nGene Set" + tail},
        {0, 5, "#sets: 0  Set size: 5\r\n" + std::string(21, ' ') + "Gene Set" + std::string(21, ' ') + tail},
    };
    for (const Case& c : cases) {
        CWPTestedSets t(c.sets, c.setSize);
        EXPECT_EQ(Written(t), c.expected) << "set size " << c.setSize;
    }
}

TEST(PTestedSets, BlockLeavesFixedNotationWithoutDecimals)
{
    CWPTestedSets t = TwoSets();
    std::ostringstream os;
    // The table leaves the stream in fixed notation with precision 0, so 3.75 comes out as 4. Code
    // that writes numbers after it has to set its own format.
    os << t << 3.75;
    const std::string out = os.str();
    EXPECT_EQ(out.substr(out.size() - 3), "\r\n4");
}
