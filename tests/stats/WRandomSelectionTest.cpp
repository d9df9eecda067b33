/*
 * Checks CWRandomSelection, a permutation of consecutive indices that is shuffled one step at a
 * time. RandomlySelectNoRepetition takes the counter k by reference: it swaps a random entry from
 * position k onwards into position k, returns it and raises k, so the first k entries are the
 * picks so far. Tests that expect exact numbers copy GlobalRNG() beforehand and draw from the copy
 * in step with the object, so no other draw may come in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "stats/WRNG.h"
#include "stats/WRandomSelection.h"
#include "testsupport/Sets.h"

using namespace testsupport;

namespace {
// The vector is taken by value because sorting would otherwise destroy the order the caller still
// needs.
bool IsPermutationOf(std::vector<int> v, int first, int last)
{
    std::sort(v.begin(), v.end());
    return v == Range(first, last);
}
}  // namespace

TEST(RandomSelection, ConstructorsGiveNaturalOrder)
{
    struct Case {
        CWRandomSelection s;
        int first, last;
    };
    // One argument counts from 1; a last index below the first, as in (5, 3), leaves the first
    // index alone.
    Case cases[] = {
        {CWRandomSelection(), 1, 1},     {CWRandomSelection(5), 1, 5},      {CWRandomSelection(3, 7), 3, 7},
        {CWRandomSelection(5, 3), 5, 5}, {CWRandomSelection(-2, 1), -2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.s.GetFirstIndex(), c.first);
        EXPECT_EQ(c.s.GetLastIndex(), c.last);
        EXPECT_EQ(c.s.GetSize(), c.last - c.first + 1);
        EXPECT_EQ(Values(c.s), Range(c.first, c.last));
    }
}

TEST(RandomSelection, StepFollowsTheGlobalGenerator)
{
    CWRandomSelection s(4, 11);
    CWRNG replay = GlobalRNG();
    std::vector<int> expected = Values(s);
    int k = 0;
    for (int step = 0; step < 5; ++step) {
        // Positions run from 4 + k to 11. For k = 2 a draw of 0.5 gives 0.5 * 6 + 6 = 9, and
        // subtracting the first index 4 turns that into element 5 of the vector.
        const int p = static_cast<int>(replay.Next() * (8 - k) + (4 + k));
        std::swap(expected[p - 4], expected[k]);
        const int picked = s.RandomlySelectNoRepetition(k);
        EXPECT_EQ(k, step + 1);
        EXPECT_EQ(picked, expected[k - 1]);
        EXPECT_EQ(Values(s), expected);
    }
}

TEST(RandomSelection, PartialAndFullShufflesArePermutations)
{
    for (int size : {1, 2, 5, 17}) {
        CWRandomSelection s(size);
        for (int round = 0; round < 20; ++round) {
            // Only k goes back to 0 each round; the order is not restored, so a shuffle starts
            // from what the last one left.
            const int m = round % (size + 1);  // partial shuffles, full ones among them
            int k = 0;
            std::vector<int> picked;
            for (int step = 0; step < m; ++step) picked.push_back(s.RandomlySelectNoRepetition(k));
            EXPECT_EQ(k, m);
            std::vector<int> front = Values(s);
            front.resize(m);
            EXPECT_EQ(picked, front);
            std::sort(picked.begin(), picked.end());
            // In sorted picks a repeated one would stand next to its twin.
            EXPECT_EQ(std::adjacent_find(picked.begin(), picked.end()), picked.end());
            EXPECT_TRUE(IsPermutationOf(Values(s), 1, size));
        }
    }
}

TEST(RandomSelection, LastStepOfFullShuffleChangesNothing)
{
    CWRandomSelection s(6);
    for (int round = 0; round < 10; ++round) {
        int k = 0;
        while (k < 5) s.RandomlySelectNoRepetition(k);
        const std::vector<int> before = Values(s);
        // Only one position is left, so the entry is swapped with itself, but the draw still moves
        // the generator and the copy must follow.
        CWRNG replay = GlobalRNG();
        replay.Next();
        EXPECT_EQ(s.RandomlySelectNoRepetition(k), before.back());
        EXPECT_EQ(k, 6);
        EXPECT_EQ(Values(s), before);
        EXPECT_TRUE(replay == GlobalRNG());  // it still draws one number
    }
}

TEST(RandomSelection, ResizeAndRenumber)
{
    CWRandomSelection s(5);
    int k = 0;
    while (k < 5) s.RandomlySelectNoRepetition(k);
    const std::vector<int> shuffled = Values(s);
    // Setting the size it already has keeps the shuffled order; a different size brings back the
    // natural one.
    s.ReSetSize(5);
    EXPECT_EQ(Values(s), shuffled);
    s.ReSetSize(3);
    EXPECT_EQ(s.GetSize(), 3);
    EXPECT_EQ(Values(s), Range(1, 3));
    s.ReSetFirstIndex(0);
    EXPECT_EQ(s.GetFirstIndex(), 0);
    EXPECT_EQ(s.GetLastIndex(), 2);
    EXPECT_EQ(Values(s), Range(0, 2));
    s.ReSetSize(0);
    EXPECT_EQ(s.GetSize(), 0);
}

TEST(RandomSelection, CopySwapRestoreAndSelect)
{
    CWRandomSelection s(2, 6);
    // Swap takes positions in the object's own numbering, so 2 and 6 are the two ends.
    s.Swap(2, 6);
    s.Swap(4, 4);
    EXPECT_EQ(Values(s), (std::vector<int>{6, 3, 4, 5, 2}));
    CWRandomSelection copy(s);
    EXPECT_EQ(copy.GetFirstIndex(), 2);
    EXPECT_EQ(copy.GetSize(), 5);
    EXPECT_EQ(Values(copy), Values(s));
    CWRandomSelection assigned(9);
    assigned = s;
    EXPECT_EQ(assigned.GetSize(), 5);
    EXPECT_EQ(Values(assigned), Values(s));
    s.Restore();
    EXPECT_EQ(Values(s), Range(2, 6));

    CWRandomSelection four(4);
    // The swap shows that RandomlySelect ignores the order: the expected number below comes from
    // the draw alone, for example 0.6 * 4 + 1 truncated to 3.
    four.Swap(1, 3);
    std::vector<int> seen(5, 0);
    CWRNG replay = GlobalRNG();
    for (int n = 0; n < 200; ++n) {
        const int p = four.RandomlySelect();
        ASSERT_EQ(p, static_cast<int>(replay.Next() * 4 + 1));
        ASSERT_GE(p, 1);
        ASSERT_LE(p, 4);
        ++seen[p];
    }
    // At one chance in four per draw, 200 draws all but surely reach each number.
    for (int p = 1; p <= 4; ++p) EXPECT_GT(seen[p], 0);
}
