/*
 * Checks CWTuple, a list of gene numbers indexed from 1 that carries a public statistic beside
 * them. Tuple and Values convert between plain int lists and tuples, so the expectations compare
 * whole sequences, order included. A new tuple holds negative placeholders, and these behave as
 * ordinary members: they are found, sorted, printed and pushed out like genes. Each test builds
 * its own tuples, so the tests may run in any order.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "engine/WTuple.h"
#include "testsupport/Sets.h"

using namespace testsupport;

TEST(WTuple, ConstructionFillsPlaceholders)
{
    // A tuple of size n starts as -n up to -1: distinct, ascending and below any positive gene, so
    // real genes displace them.
    CWTuple three(3);
    EXPECT_EQ(Values(three), (std::vector<int>{-3, -2, -1}));
    EXPECT_EQ(three.statistic, -100.0);

    CWTuple one;
    EXPECT_EQ(Values(one), (std::vector<int>{-1}));
    EXPECT_EQ(one.statistic, -100.0);

    CWTuple none(0);
    EXPECT_EQ(none.GetSize(), 0);
}

struct InsertCase {
    // In ascending order; its length also sets the size of the tuple under test.
    std::vector<int> before;
    int gene;
    std::vector<int> after;
};

TEST(WTuple, InsertGeneKeepsTheLargestDistinctValues)
{
    const std::vector<InsertCase> cases = {
        {{-3, -2, -1}, 5, {-2, -1, 5}},  // empty tuple: smallest placeholder goes
        {{-2, -1, 5}, 2, {-1, 2, 5}},
        {{-1, 2, 5}, 5, {-1, 2, 5}},       // already present
        {{-3, -2, -1}, -7, {-3, -2, -1}},  // smaller than every member
        {{2, 5, 9}, 1, {2, 5, 9}},         // full tuple, smaller than every member
        {{2, 5, 9}, 6, {5, 6, 9}},         // full tuple, middle value
        {{2, 5, 9}, 12, {5, 9, 12}},       // full tuple, largest value
        {{2, 5, 9}, 2, {2, 5, 9}},         // present as the smallest member
        {{4}, 7, {7}},
    };
    for (const InsertCase& c : cases) {
        CWTuple t(static_cast<int>(c.before.size()));
        // The tuple counts from 1, the vector from 0.
        for (int i = 1; i <= t.GetSize(); ++i) t[i] = c.before[i - 1];
        // Differs from the initial -100.0, so a reset inside InsertGene would show.
        t.statistic = 0.3;
        t.InsertGene(c.gene);
        EXPECT_EQ(Values(t), c.after) << "inserting " << c.gene;
        EXPECT_EQ(t.statistic, 0.3);
    }
}

TEST(WTuple, InsertGeneSequenceOnEmptyTuple)
{
    // The contents go {-3, -2, -1}, {-2, -1, 5}, {-1, 2, 5}; the second 5 is a duplicate and -7
    // lies below -1, so neither changes anything.
    CWTuple t(3);
    t.InsertGene(5);
    t.InsertGene(2);
    t.InsertGene(5);
    t.InsertGene(-7);
    EXPECT_EQ(Values(t), (std::vector<int>{-1, 2, 5}));
}

TEST(WTuple, HasTheGene)
{
    const CWTuple t = Tuple({2, 5, 9});
    EXPECT_TRUE(t.HasTheGene(2));
    EXPECT_TRUE(t.HasTheGene(9));
    EXPECT_FALSE(t.HasTheGene(3));
    // Placeholders count as members: a fresh tuple of 3 holds -2.
    EXPECT_TRUE(CWTuple(3).HasTheGene(-2));
}

TEST(WTuple, EqualityComparesSizeAndOrderNotStatistic)
{
    EXPECT_TRUE(Tuple({2, 5, 9}, 0.1) == Tuple({2, 5, 9}, 0.8));
    EXPECT_FALSE(Tuple({2, 5, 9}, 0.1) != Tuple({2, 5, 9}, 0.8));

    CWTuple a = Tuple({2, 5, 9});
    // The same members in another order are unequal until sorted.
    CWTuple b = Tuple({9, 5, 2});
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    b.AscSort();
    EXPECT_TRUE(a == b);

    // Different sizes never match, even when one is a prefix of the other.
    EXPECT_FALSE(Tuple({2, 5}) == Tuple({2, 5, 9}));
    EXPECT_TRUE(Tuple({2, 5}) != Tuple({2, 5, 9}));
    EXPECT_FALSE(Tuple({2, 5, 9}) == Tuple({2, 5}));
    EXPECT_FALSE(CWTuple(3) == Tuple({1, 2, 3}));
}

TEST(WTuple, AssignmentResizesAndCopiesStatistic)
{
    // Starts at size 1, so the assignment has to grow it to 5.
    CWTuple target;
    const CWTuple source = Tuple({1, 3, 5, 7, 9}, 2.5);
    target = source;
    EXPECT_EQ(target.GetSize(), 5);
    EXPECT_EQ(Values(target), Values(source));
    EXPECT_EQ(target.statistic, 2.5);
    EXPECT_TRUE(target == source);

    // And back to a smaller size.
    target = Tuple({4}, 0.5);
    EXPECT_EQ(Values(target), (std::vector<int>{4}));
    EXPECT_EQ(target.statistic, 0.5);

    CWTuple self = Tuple({3, 4}, 1.5);
    CWTuple& alias = self;
    // Source and target are one object: storage cleared before the copy would lose 3 and 4.
    self = alias;
    EXPECT_EQ(Values(self), (std::vector<int>{3, 4}));
    EXPECT_EQ(self.statistic, 1.5);

    const CWTuple copy(source);
    EXPECT_EQ(Values(copy), Values(source));
    EXPECT_EQ(copy.statistic, 2.5);
}

TEST(WTuple, SetGenesKeepsStatisticEmptyTupleResetsIt)
{
    CWTuple t = Tuple({1, 2}, 0.7);
    // Changes the size from 2 to 4 and discards the genes, whereas EmptyTuple below keeps the
    // size.
    t.SetGenes(4);
    EXPECT_EQ(Values(t), (std::vector<int>{-4, -3, -2, -1}));
    EXPECT_EQ(t.statistic, 0.7);

    t = Tuple({6, 7, 8}, 0.7);
    t.EmptyTuple();
    EXPECT_EQ(Values(t), (std::vector<int>{-3, -2, -1}));
    EXPECT_EQ(t.statistic, -100.0);
}

TEST(WTuple, Sorting)
{
    CWTuple t = Tuple({9, -1, 4, 12, 2});
    t.AscSort();
    EXPECT_EQ(Values(t), (std::vector<int>{-1, 2, 4, 9, 12}));
    t.DecSort();
    EXPECT_EQ(Values(t), (std::vector<int>{12, 9, 4, 2, -1}));
}

TEST(WTuple, LeftShiftGenes)
{
    CWTuple t = Tuple({4, 6, 8, 10});
    // With argument n, positions 1 to n-1 take their right neighbour's value and position n keeps
    // its own, so 1 moves nothing and 3 turns 4, 6, 8 into 6, 8, 8.
    t.LeftShiftGenes(1);
    EXPECT_EQ(Values(t), (std::vector<int>{4, 6, 8, 10}));
    t.LeftShiftGenes(3);
    EXPECT_EQ(Values(t), (std::vector<int>{6, 8, 8, 10}));
    t.LeftShiftGenes(4);
    EXPECT_EQ(Values(t), (std::vector<int>{8, 8, 10, 10}));
}

TEST(WTuple, PrintedForm)
{
    std::ostringstream os;
    // The widths are part of the expected text: two blanks, ten columns for each gene, then the
    // statistic with four decimals.
    os << Tuple({3, 17, 42}, 1.25);
    EXPECT_EQ(os.str(), "           3        17        42 :     1.2500");

    std::ostringstream empty;
    empty << CWTuple(1);
    EXPECT_EQ(empty.str(), "          -1 :  -100.0000");
}
