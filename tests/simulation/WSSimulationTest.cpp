/*
 * Checks how recovery of planted gene sets is tallied over repeated simulations. Tested builds a
 * table of sets with chosen p-values, Update judges it against the planted sets and adds to the
 * counters, and the getters and the printed block give totals, percentages and two averaged false
 * discovery rates. Planted set l consists of the consecutive genes (l - 1) * size + 1 to l * size,
 * so the expected results follow from the gene numbers alone. Sets are judged by position, genes
 * by whether they occur in a significant set.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/WPTestedSets.h"
#include "simulation/WSSimulation.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// With 20 permutations a count of 1 gives exactly 0.05, the default level, so the boundary itself
// can be tested.
const int kPermutations = 20;

struct TestedSet {
    std::vector<int> genes;
    int counts;  // of kPermutations: 0 or 1 is significant at 0.05, 2 is not
};

// Tested sets with p-values counts / 20.
CWPTestedSets Tested(int setSize, const std::vector<TestedSet>& sets)
{
    CWPTestedSets t(static_cast<int>(sets.size()), setSize);
    for (int k = 1; k <= t.GetVectors(); ++k) {
        const TestedSet& s = sets[k - 1];
        // Each gene list must hold at least setSize entries, as the loop reads that many.
        for (int j = 1; j <= setSize; ++j) t(k, j) = s.genes[j - 1];
        t.GetStatisticAt(k) = 1.0;
    }
    t.ReSetCounts();
    // Minus infinity never reaches the statistic 1.0, so these calls raise the permutation total
    // and leave the counts at zero.
    for (int p = 0; p < kPermutations; ++p) t.IncreaseCounts(-std::numeric_limits<double>::infinity());
    // The counts are written after ReSetCounts and IncreaseCounts, because the reset would clear
    // them again.
    for (int k = 1; k <= t.GetVectors(); ++k) t.GetCountsAt(k) = sets[k - 1].counts;
    return t;
}

// Compared byte for byte with the printed block, spelling included.
const std::string kNotes =
    "--------\r\n"
    "Note* : Average ratio of the number of falsely discovered\r\n"
    "        genes to that of all discoverd genes.\r\n"
    "Note**: Average ratio of the number of falsely discovered\r\n"
    "        genes to that of differentially expressed genes.\r\n";

}  // namespace

TEST(SSimulation, ConstructionAndStart)
{
    CWSSimulation s(3, 4);
    EXPECT_EQ(s.GetSetCount(), 3);
    EXPECT_EQ(s.GetSetSize(), 4);
    EXPECT_EQ(s.GetSignificanceLevel(), 0.05);
    EXPECT_EQ(s.GetSimulationCount(), 0);

    CWPTestedSets t = Tested(4, {{{1, 2, 3, 4}, 0}, {{5, 6, 7, 8}, 0}, {{9, 10, 11, 12}, 0}});
    // A level other than the default, so that the last check can tell a kept level from one set
    // back to 0.05.
    s.SetSignificanceLevel(0.2);
    s.Update(t);
    EXPECT_EQ(s.GetAllSetsRecovered(), 1);
    s.Start();
    EXPECT_EQ(s.GetSimulationCount(), 0);
    EXPECT_EQ(s.GetAllSetsRecovered(), 0);
    EXPECT_EQ(s.GetAllGenesRecovered(), 0);
    for (int l = 1; l <= 3; ++l) EXPECT_EQ(s.GetSetRecoveredAt(l), 0);
    // Three sets of 4 make 12 planted genes, each with its own counter.
    for (int g = 1; g <= 12; ++g) EXPECT_EQ(s.GetGeneRecoveredAt(g), 0);
    EXPECT_EQ(s.GetFdr1(), 0.0);
    EXPECT_EQ(s.GetFdr2(), 0.0);
    EXPECT_EQ(s.GetSignificanceLevel(), 0.2);  // Start keeps the level
}

TEST(SSimulation, AllRecoveredInEverySimulation)
{
    const int N = 5;
    CWSSimulation s(3, 4);
    s.Start();
    // The second set has p = 1 / 20, equal to the level, and still has to count as recovered.
    CWPTestedSets t = Tested(4, {{{1, 2, 3, 4}, 0}, {{5, 6, 7, 8}, 1}, {{9, 10, 11, 12}, 0}});
    for (int i = 0; i < N; ++i) s.Update(t);
    EXPECT_EQ(s.GetSimulationCount(), N);
    EXPECT_EQ(s.GetAllSetsRecovered(), N);
    EXPECT_EQ(s.GetAllGenesRecovered(), N);
    for (int l = 1; l <= 3; ++l) EXPECT_EQ(s.GetSetRecoveredAt(l), N);
    for (int g = 1; g <= 12; ++g) EXPECT_EQ(s.GetGeneRecoveredAt(g), N);
    EXPECT_EQ(s.GetFdr1(), 0.0);
    EXPECT_EQ(s.GetFdr2(), 0.0);
    const std::string out = Written(s);
    EXPECT_NE(out.find("#Cases in which all sets were recovered: 5    100.0000%\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("#cases in which all genes were recovered: 5    100.0000%\r\n"), std::string::npos) << out;
}

TEST(SSimulation, SetFoundInAnotherPositionRecoversNothing)
{
    CWSSimulation s(2, 4);
    CWPTestedSets t = Tested(4, {{{5, 6, 7, 8}, 0}, {{1, 2, 3, 4}, 0}});
    // Position 1 is compared with genes 1 to 4 and holds 5 to 8, so neither set matches although
    // both planted sets are in the table.
    EXPECT_EQ(s.CheckSet(1, t), 0);
    EXPECT_EQ(s.CheckSet(2, t), 0);
    s.Update(t);
    EXPECT_EQ(s.GetAllSetsRecovered(), 0);
    EXPECT_EQ(s.GetSetRecoveredAt(1), 0);
    EXPECT_EQ(s.GetSetRecoveredAt(2), 0);
    // Its genes still count.
    EXPECT_EQ(s.GetAllGenesRecovered(), 1);
    for (int g = 1; g <= 8; ++g) EXPECT_EQ(s.GetGeneRecoveredAt(g), 1);
    // Genes 5 to 8 are planted too, so a set in the wrong position adds no false discovery.
    EXPECT_EQ(s.GetFdr1(), 0.0);
}

TEST(SSimulation, ExtraSignificantSetOfNullGenesRaisesBothRates)
{
    CWSSimulation s(1, 4);
    CWPTestedSets t = Tested(4, {{{1, 2, 3, 4}, 0}, {{20, 30, 40, 50}, 1}});
    EXPECT_EQ(s.CheckSet(2, t), 0);  // beyond the planted sets
    s.Update(t);
    EXPECT_EQ(s.GetAllSetsRecovered(), 1);
    EXPECT_EQ(s.GetSetRecoveredAt(1), 1);
    // Eight genes are found and 4 of them are false, so the first rate is 4 / 8.
    EXPECT_EQ(s.GetFdr1(), 0.5);
    // The second rate divides by the planted genes instead of the found ones: 4 / 4. It can
    // therefore exceed 1 when more false genes turn up than were planted.
    EXPECT_EQ(s.GetFdr2(), 1.0);
}

TEST(SSimulation, SignificanceThreshold)
{
    struct Case {
        int counts;
        int recovered;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 0}};  // p = 0, 0.05 (counts), 0.1
    for (const Case& c : cases) {
        CWSSimulation s(1, 4);
        CWPTestedSets t = Tested(4, {{{1, 2, 3, 4}, c.counts}});
        s.Update(t);
        EXPECT_EQ(s.GetSetRecoveredAt(1), c.recovered) << "counts " << c.counts;
        EXPECT_EQ(s.GetAllSetsRecovered(), c.recovered) << "counts " << c.counts;
        EXPECT_EQ(s.GetAllGenesRecovered(), c.recovered) << "counts " << c.counts;
        EXPECT_EQ(s.GetGeneRecoveredAt(3), c.recovered) << "counts " << c.counts;
    }
    CWSSimulation s(1, 4);
    // Raising the level to 0.1 makes the count of 2, p = 0.1, significant, again at equality.
    s.SetSignificanceLevel(0.1);
    CWPTestedSets t = Tested(4, {{{1, 2, 3, 4}, 2}});
    EXPECT_EQ(s.CheckSet(1, t), 1);
}

TEST(SSimulation, NoSignificantSetAddsZeroToRateOne)
{
    CWSSimulation s(1, 4);
    CWPTestedSets half = Tested(4, {{{1, 2, 3, 4}, 0}, {{20, 30, 40, 50}, 0}});
    CWPTestedSets none = Tested(4, {{{1, 2, 3, 4}, 5}, {{20, 30, 40, 50}, 5}});
    // Here 4 of the 8 genes found are false. The next table has p = 5 / 20, so nothing is found
    // and its 0 / 0 has to count as 0, yet it still enters the mean.
    s.Update(half);
    s.Update(none);
    EXPECT_EQ(s.GetFdr1(), 0.25);  // mean of 0.5 and 0
    EXPECT_EQ(s.GetFdr2(), 0.5);   // mean of 1 and 0
    EXPECT_EQ(s.GetAllGenesRecovered(), 1);

    // Two sets are planted but the table has no rows, so Update must not look up a row for each
    // planted set.
    CWSSimulation empty(2, 2);
    CWPTestedSets noSets(0, 2);
    empty.Update(noSets);
    EXPECT_EQ(empty.GetFdr1(), 0.0);
    EXPECT_EQ(empty.GetFdr2(), 0.0);
    EXPECT_EQ(empty.GetAllSetsRecovered(), 0);
}

TEST(SSimulation, PlaceholdersAreNoGenes)
{
    CWSSimulation s(2, 4);
    // Set 2's search failed: placeholders only; set 1 is half filled.
    CWPTestedSets t = Tested(4, {{{1, 2, -2, -1}, 0}, {{-4, -3, -2, -1}, 0}});
    // Negative entries are neither found nor false genes. Set 1 thus contributes genes 1 and 2 to
    // the gene counters, but it is not recovered as a set.
    s.Update(t);
    EXPECT_EQ(s.GetSetRecoveredAt(1), 0);
    EXPECT_EQ(s.GetSetRecoveredAt(2), 0);
    EXPECT_EQ(s.GetGeneRecoveredAt(1), 1);
    EXPECT_EQ(s.GetGeneRecoveredAt(2), 1);
    for (int g = 3; g <= 8; ++g) EXPECT_EQ(s.GetGeneRecoveredAt(g), 0);
    EXPECT_EQ(s.GetAllGenesRecovered(), 0);
    EXPECT_EQ(s.GetFdr1(), 0.0);  // 0 false of 2 found
    EXPECT_EQ(s.GetFdr2(), 0.0);
}

TEST(SSimulation, ASharedGeneCountsOncePerSimulation)
{
    // Planted genes 1 and 2 twice, false gene 9 twice: three found, one false.
    CWSSimulation s(2, 2);
    // The set {9, 30} has p = 0.1 and is passed over. The significant sets contain the distinct
    // genes 1, 2, 3, 9 and 11, so the first rate is 2 / 5 and the second 2 / 4.
    CWPTestedSets t = Tested(2, {{{1, 2}, 0}, {{1, 2}, 0}, {{3, 9}, 0}, {{9, 30}, 2}, {{9, 11}, 1}});
    s.Update(t);
    EXPECT_EQ(s.GetGeneRecoveredAt(1), 1);
    EXPECT_EQ(s.GetGeneRecoveredAt(2), 1);
    EXPECT_EQ(s.GetGeneRecoveredAt(3), 1);
    EXPECT_EQ(s.GetGeneRecoveredAt(4), 0);
    EXPECT_EQ(s.GetAllGenesRecovered(), 0);  // 3 of the 4 planted genes, however often
    EXPECT_EQ(s.GetSetRecoveredAt(1), 1);
    EXPECT_EQ(s.GetFdr1(), 2.0 / 5.0);  // false genes 9 and 11
    EXPECT_EQ(s.GetFdr2(), 2.0 / 4.0);

    // No percentage above 100: one simulation, gene 1 in every set.
    CWSSimulation once(1, 2);
    CWPTestedSets same = Tested(2, {{{1, 2}, 0}, {{1, 2}, 0}});
    once.Update(same);
    // Gene 1 occurs in two significant sets of one simulation; counting both would print 200
    // percent.
    EXPECT_NE(Written(once).find(" Gene       1:\t1   100.0000%\r\n"), std::string::npos) << Written(once);
}

TEST(SSimulation, ShorterTestedSetsAreReadOnlyAsFarAsTheyGo)
{
    CWSSimulation s(1, 4);
    CWPTestedSets t = Tested(2, {{{1, 2}, 0}, {{7, 8}, 0}});
    // A tested set of 2 genes cannot contain a planted set of 4, even though both of its genes are
    // planted.
    EXPECT_EQ(s.CheckSet(1, t), 0);
    s.Update(t);
    EXPECT_EQ(s.GetGeneRecoveredAt(1), 1);
    EXPECT_EQ(s.GetGeneRecoveredAt(2), 1);
    // Genes 1, 2, 7 and 8 are found and two of them are false: 2 / 4. Four genes are planted, so
    // the second rate is 2 / 4 as well.
    EXPECT_EQ(s.GetFdr1(), 0.5);
    EXPECT_EQ(s.GetFdr2(), 0.5);
}

TEST(SSimulation, PrintedBlock)
{
    CWSSimulation s(2, 2);
    s.Start();
    CWPTestedSets perfect = Tested(2, {{{1, 2}, 0}, {{3, 4}, 0}});
    CWPTestedSets swapped = Tested(2, {{{3, 4}, 0}, {{1, 2}, 0}, {{7, 8}, 1}});
    s.Update(perfect);
    s.Update(swapped);
    // The first table adds 0 and the second 2 / 6, for the false genes 7 and 8 among six found.
    // The expression divides in the same steps, because the comparison is exact.
    EXPECT_EQ(s.GetFdr1(), (2.0 / 6.0) / 2);
    EXPECT_EQ(s.GetFdr2(), 0.25);
    // The swapped table recovers no set but finds the four planted genes, hence 50 percent for the
    // sets and 100 percent for the genes.
    const std::string expected =
        "#simulations:   \t2\r\n"
        "#target sets:   \t2\r\n"
        "Set size:       \t2\r\n"
        "\r\n"
        "#Cases in which all sets were recovered: 1     50.0000%\r\n"
        "\r\n"
        "#cases in which individual set was recovered: \r\n"
        "   Set   1:\t1     50.0000%\r\n"
        "   Set   2:\t1     50.0000%\r\n"
        "\r\n"
        "False Discovery Rate 1* :     0.1667\r\n"
        "False Discovery Rate 2**:     0.2500\r\n" +
        kNotes +
        "\r\n"
        "#cases in which all genes were recovered: 2    100.0000%\r\n"
        "\r\n"
        "#cases in which individual gene was recoverd: \r\n"
        " Gene       1:\t2   100.0000%\r\n"
        " Gene       2:\t2   100.0000%\r\n"
        " Gene       3:\t2   100.0000%\r\n"
        " Gene       4:\t2   100.0000%\r\n";
    EXPECT_EQ(Written(s), expected);
}

TEST(SSimulation, PrintedBeforeAnySimulationShowsZeroPercent)
{
    // Without a simulation each percentage would be 0 / 0, so the printing has to treat a zero
    // total separately.
    CWSSimulation s(1, 1);
    const std::string out = Written(s);
    EXPECT_NE(out.find("#Cases in which all sets were recovered: 0      0.0000%\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   Set   1:\t0      0.0000%\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Gene       1:\t0     0.0000%\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
}
