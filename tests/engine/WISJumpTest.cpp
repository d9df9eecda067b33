/*
 * Checks the bookkeeping of an engine that keeps its genes in one pool: the current set sits at
 * positions 1 to k, the free genes follow, and removed genes lie at the end. RandomStart fills the
 * set, ProposeSwap picks one position to leave and one to enter, and Jump or Stay settles the
 * proposal before the next one. Tests that depend on chance reseed the shared generator, and some
 * copy its state to predict the picks or count the deviates used. The last test covers the neutral
 * defaults of the base interface.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/WISJump.h"
#include "engine/WTupleLot.h"
#include "stats/WRNG.h"
#include "support/WException.h"
#include "support/WNotStartedException.h"
#include "testsupport/Engine.h"
#include "testsupport/Expectations.h"
#include "testsupport/Sets.h"

using namespace testsupport;

namespace {
// The shared moves with the engine-specific parts opened for tests.
struct JumpProbe : CWISJump {
    using CWISJump::currentDistance;
    using CWISJump::CWISJump;
    using CWISJump::proposedDistance;
    using CWISJump::ProposeSwap;
    using CWISJump::RandomStart;
};

// Takes its argument by value, so the caller's order survives. Used where a region's members
// matter but their order within it does not.
std::vector<int> Sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Positions are 1-based and both ends are included, as in the pool: first 8 and last 10 give three
// values. The result itself is an ordinary 0-based vector.
std::vector<int> Slice(const CWVector<int>& v, int first, int last)
{
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(v[i]);
    return out;
}

// The invariant between proposals: the proposed set equals the front of the pool, in the same
// order. It must hold after a start and again after either Jump or Stay.
void ExpectProposedMatchesSet(const CWISJump& jump)
{
    EXPECT_EQ(Values(jump.GetProposedSet()), Slice(jump.GetGenePool(), 1, jump.GetSetSize()));
}
}  // namespace

TEST(WISJump, NewEngine)
{
    const JumpProbe jump(10, 3);
    EXPECT_EQ(jump.GetGeneCount(), 10);
    EXPECT_EQ(Values(jump.GetGenePool()), Range(1, 10));
    EXPECT_EQ(jump.GetProposedSet().GetSize(), 3);
    EXPECT_EQ(jump.GetSetSize(), 3);
    EXPECT_EQ(jump.GetRemovedCount(), 0);
    EXPECT_EQ(jump.GetFreeCount(), 10);
    EXPECT_EQ(jump.GetJumpCount(), 0);
}

TEST(WISJump, RandomStartIsAPartialShuffleOfTheFreeRegion)
{
    Reseed(1, 2, 3, 4);
    JumpProbe jump(10, 3);
    // Makes the jump count nonzero first; otherwise the check for 0 at the end would pass even if
    // the start left the count alone.
    jump.IncreaseJumpCounts();
    // Two copies of the generator state: this one is advanced to replay the picks, while the other
    // stays put as the baseline for counting draws.
    CWRNG predict = GlobalRNG();
    const CWRNG before = GlobalRNG();
    jump.RandomStart("start");
    EXPECT_EQ(DrawsSince(before), 3);

    std::vector<int> expected = Range(1, 10);
    int free = 10;
    for (int i = 1; i <= 3; ++i) {
        // The cast truncates, so a deviate in [0, 1) picks a position from i to i + free - 1. With
        // i = 2, free = 9 and a deviate of 0.5, 6.5 becomes position 6.
        const int r = static_cast<int>(predict.Next() * free + i);
        // Fatal assertions, because r indexes the vector in the swap below and a value out of
        // range would be undefined behaviour.
        ASSERT_GE(r, i);
        ASSERT_LE(r, i + free - 1);
        std::swap(expected[i - 1], expected[r - 1]);
        --free;
    }
    EXPECT_EQ(Values(jump.GetGenePool()), expected);
    EXPECT_EQ(jump.GetFreeCount(), 7);
    EXPECT_EQ(jump.GetJumpCount(), 0);
    ExpectProposedMatchesSet(jump);
}

TEST(WISJump, RandomStartLeavesRemovedGenesAlone)
{
    Reseed(5, 6, 7, 8);
    JumpProbe jump(10, 3);
    jump.RemoveGenes(Tuple({2, 5, 9}));
    // Kept in stored order, not sorted, so that even a reshuffle within the removed region would
    // show up in the loop.
    const std::vector<int> removed = Slice(jump.GetGenePool(), 8, 10);
    for (int run = 0; run < 20; ++run) {
        jump.RandomStart("start");
        // Ten genes less three removed and three in the set. The count is the same on each run, so
        // a restart returns the previous set to the free genes first.
        EXPECT_EQ(jump.GetFreeCount(), 4);
        EXPECT_EQ(Slice(jump.GetGenePool(), 8, 10), removed);
        EXPECT_EQ(Sorted(Values(jump.GetGenePool())), Range(1, 10));
        for (int g : Slice(jump.GetGenePool(), 1, 3)) EXPECT_TRUE(g != 2 && g != 5 && g != 9);
    }
}

TEST(WISJump, SwapProposalThenJumpOrStay)
{
    Reseed(9, 8, 7, 6);
    JumpProbe jump(10, 3);
    jump.RandomStart("start");
    std::set<int> entering;
    for (int trial = 0; trial < 200; ++trial) {
        const std::vector<int> pool = Values(jump.GetGenePool());
        CWRNG predict = GlobalRNG();
        const CWRNG before = GlobalRNG();
        // A different distance per trial, so the check after Jump can tell that this trial's
        // proposed distance became the current one.
        jump.proposedDistance = 1.0 + trial;
        jump.ProposeSwap("propose");
        EXPECT_EQ(DrawsSince(before), 2);

        const int leaving = jump.GetLeavingPosition();
        const int enteringPosition = jump.GetEnteringPosition();
        // The leaving position uses the first deviate and the entering position the second, so the
        // order of these two lines matters. With both deviates at 0.5, the set position is
        // int(2.5) = 2 and the free position is int(7.5) = 7.
        EXPECT_EQ(leaving, static_cast<int>(predict.Next() * 3 + 1.0));
        EXPECT_EQ(enteringPosition, static_cast<int>(predict.Next() * 7 + 3 + 1.0));
        ASSERT_GE(leaving, 1);
        ASSERT_LE(leaving, 3);
        ASSERT_GE(enteringPosition, 4);
        ASSERT_LE(enteringPosition, 10);
        entering.insert(enteringPosition);

        std::vector<int> proposed = Slice(jump.GetGenePool(), 1, 3);
        proposed[leaving - 1] = pool[enteringPosition - 1];
        EXPECT_EQ(Values(jump.GetProposedSet()), proposed);

        // Alternates acceptance and refusal. Jump exchanges the two positions in the pool, while
        // Stay has to leave the pool as it was before the proposal.
        if (trial % 2 == 0) {
            jump.Jump();
            std::vector<int> swapped = pool;
            std::swap(swapped[leaving - 1], swapped[enteringPosition - 1]);
            EXPECT_EQ(Values(jump.GetGenePool()), swapped);
            EXPECT_EQ(jump.GetCurrentDistance(), 1.0 + trial);
        } else {
            jump.Stay();
            EXPECT_EQ(Values(jump.GetGenePool()), pool);
        }
        ExpectProposedMatchesSet(jump);
        // A swap trades one gene for one, so the free region keeps its size whichever way the
        // trial ended.
        EXPECT_EQ(jump.GetFreeCount(), 7);
    }
    EXPECT_EQ(entering.size(), 7u);  // every candidate position is reachable
}

TEST(WISJump, RegionsAfterJumpsWithRemovedGenes)
{
    Reseed(2, 4, 6, 8);
    JumpProbe jump(12, 3);
    jump.RemoveGenes(Tuple({1, 12}));
    const std::vector<int> removed = Slice(jump.GetGenePool(), 11, 12);
    jump.RandomStart("start");
    for (int trial = 0; trial < 100; ++trial) {
        jump.ProposeSwap("propose");
        // Twelve genes less two removed: positions 11 and 12 must not be offered for entry, or a
        // removed gene would get back into the set.
        EXPECT_LE(jump.GetEnteringPosition(), 10);
        // One jump followed by two stays, so proposals are also made directly after a refusal.
        if (trial % 3 == 0)
            jump.Jump();
        else
            jump.Stay();
        EXPECT_EQ(Slice(jump.GetGenePool(), 11, 12), removed);
        ExpectProposedMatchesSet(jump);
    }
}

TEST(WISJump, StartNeedsKFreeGenesProposalNeedsOneMore)
{
    JumpProbe tooMany(10, 11);
    ExpectThrows<CWNotStartedException>([&] { tooMany.RandomStart("Probe::Start"); }, "Probe::Start");

    Reseed();
    // A set as large as the pool can start, but it leaves no gene to swap in. The proposal must
    // fail before it draws, so a failed call does not shift the random sequence.
    JumpProbe whole(10, 10);
    ASSERT_NO_THROW(whole.RandomStart("Probe::Start"));
    EXPECT_EQ(Sorted(Values(whole.GetProposedSet())), Range(1, 10));
    EXPECT_EQ(whole.GetFreeCount(), 0);
    const CWRNG before = GlobalRNG();
    ExpectThrows<CWException>([&] { whole.ProposeSwap("Probe::TryToJump::Too few genes!"); },
                              "Probe::TryToJump::Too few genes!");
    EXPECT_EQ(DrawsSince(before), 0);
}

TEST(WISJump, SetSizeBelowOneNeitherStartsNorProposes)
{
    for (const int k : {0, -2}) {
        SCOPED_TRACE(k);
        Reseed();
        JumpProbe jump(10, k);
        const CWRNG before = GlobalRNG();
        ExpectThrows<CWNotStartedException>([&] { jump.RandomStart("Probe::Start"); }, "Probe::Start");
        ExpectThrows<CWException>([&] { jump.ProposeSwap("Probe::TryToJump::Too few genes!"); },
                                  "Probe::TryToJump::Too few genes!");
        // Both failures come before any draw and before the pool is touched, which is why it is
        // still in its initial order.
        EXPECT_EQ(DrawsSince(before), 0);
        EXPECT_EQ(Values(jump.GetGenePool()), Range(1, 10));
    }
}

TEST(WISJump, RemoveGenesMovesFoundGenesToTheEnd)
{
    JumpProbe jump(10, 3);
    jump.RemoveGenes(Tuple({2, 5, 9}));
    EXPECT_EQ(jump.GetFreeCount(), 7);
    EXPECT_EQ(jump.GetRemovedCount(), 3);
    EXPECT_EQ(Sorted(Slice(jump.GetGenePool(), 8, 10)), (std::vector<int>{2, 5, 9}));
    EXPECT_EQ(Sorted(Slice(jump.GetGenePool(), 1, 7)), (std::vector<int>{1, 3, 4, 6, 7, 8, 10}));

    // Placeholders and genes removed before are skipped.
    jump.RemoveGenes(CWTuple(3));
    jump.RemoveGenes(Tuple({5, -1, 9}));
    EXPECT_EQ(jump.GetFreeCount(), 7);
    EXPECT_EQ(jump.GetRemovedCount(), 3);

    // These three were still free, so the count falls from 7 to 4, one more than the set size of
    // 3.
    jump.RemoveGenes(Tuple({1, 3, 4}));
    EXPECT_EQ(jump.GetFreeCount(), 4);
    EXPECT_EQ(jump.GetRemovedCount(), 6);

    // Removing 6 brings the free count from 4 to 3, equal to the set size, and that already
    // throws: a set could still start, but nothing would be left to swap in.
    ExpectThrows<CWException>([&] { jump.RemoveGenes(Tuple({6, 7, 8})); }, "CWISJump::RemoveGenes::Too few genes!");
    // The first gene stays removed; the later ones were not processed.
    EXPECT_EQ(jump.GetFreeCount(), 3);
    EXPECT_EQ(jump.GetRemovedCount(), 7);
    // The removed region grows from the end towards the front, so the latest removed gene sits
    // directly behind the three free ones.
    EXPECT_EQ(jump.GetGenePool()[4], 6);
    EXPECT_EQ(Sorted(Slice(jump.GetGenePool(), 1, 3)), (std::vector<int>{7, 8, 10}));
}

TEST(WISJump, GetBackRemovedGenesFreesThemForTheNextStart)
{
    Reseed(4, 3, 2, 1);
    JumpProbe jump(10, 3);
    jump.RemoveGenes(Tuple({2, 5, 9}));
    jump.GetBackRemovedGenes();
    EXPECT_EQ(jump.GetRemovedCount(), 0);
    std::set<int> drawn;
    for (int run = 0; run < 200; ++run) {
        jump.RandomStart("start");
        EXPECT_EQ(jump.GetFreeCount(), 7);
        for (int g : Slice(jump.GetGenePool(), 1, 3)) drawn.insert(g);
    }
    // Three genes per start over 200 starts: reaching ten distinct genes requires 2, 5 and 9 to be
    // drawn again.
    EXPECT_EQ(drawn.size(), 10u);
}

TEST(WISJump, ReSetGenesReplacesThePool)
{
    JumpProbe jump(10, 3);
    jump.RemoveGenes(Tuple({2, 5, 9}));
    CWVector<int> genes(40);
    // Values run from 103 to 220, outside the old pool of 1 to 10, so gene numbers cannot be
    // mistaken for positions.
    for (int i = 1; i <= 40; ++i) genes[i] = 100 + 3 * i;
    jump.ReSetGenes(genes);
    EXPECT_EQ(jump.GetGeneCount(), 40);
    EXPECT_EQ(jump.GetRemovedCount(), 0);
    EXPECT_EQ(jump.GetFreeCount(), 40);
    EXPECT_EQ(jump.GetSetSize(), 3);
    EXPECT_EQ(Values(jump.GetGenePool()), Values(genes));

    Reseed();
    jump.RandomStart("start");
    for (int g : Slice(jump.GetGenePool(), 1, 3)) EXPECT_EQ((g - 100) % 3, 0);
}

TEST(WISJump, OnePercentAcceptance)
{
    struct Case {
        double current;
        double proposed;
        int accepted;
    };
    // The cases fit a threshold of 1.01 times the current distance. From 2.0 the proposal must
    // reach 2.02. A negative distance moves the threshold down: from -2.0 it is -2.02, so the
    // slightly lower -2.01 is accepted and -2.03 is not. At 0 an equal score passes.
    const Case cases[] = {
        {2.0, 2.02, 1},  {2.0, 2.01, 0},   {1.0, 1.01, 1},   {1.0, 1.005, 0}, {0.0, 0.0, 1},
        {0.0, -1e-9, 0}, {-2.0, -2.01, 1}, {-2.0, -2.03, 0}, {2.0, 1.9, 0},
    };
    JumpProbe jump(10, 3);
    for (const Case& c : cases) {
        jump.currentDistance = c.current;
        jump.proposedDistance = c.proposed;
        EXPECT_EQ(jump.IsJumpable(), c.accepted) << c.current << " -> " << c.proposed;
    }
}

TEST(WISJump, InsertCurrentToLotPushesTheSortedSet)
{
    Reseed(7, 7, 7, 7);
    JumpProbe jump(10, 4);
    jump.RandomStart("start");
    jump.currentDistance = 0.75;
    CWTupleLot lot(5);
    jump.InsertCurrentToLot(&lot);
    ASSERT_EQ(lot.GetTupleCount(), 1);
    const CWTuple& head = lot.GetTupleAt(lot.currentPointer);
    EXPECT_EQ(Values(head), Sorted(Slice(jump.GetGenePool(), 1, 4)));
    EXPECT_EQ(head.statistic, 0.75);

    // The same set in another order in the pool is a duplicate of the head.
    jump.SwapGenes(1, 4);
    jump.SwapGenes(2, 2);
    jump.InsertCurrentToLot(&lot);
    EXPECT_EQ(lot.GetTupleCount(), 1);
}

TEST(WISJump, SwapGenesAndEmergencyFlag)
{
    JumpProbe jump(5, 2);
    // Arguments are positions, not gene numbers. The two coincide here only because the pool is
    // still in its initial order.
    jump.SwapGenes(2, 5);
    EXPECT_EQ(Values(jump.GetGenePool()), (std::vector<int>{1, 5, 3, 4, 2}));
    jump.SwapGenes(3, 3);
    EXPECT_EQ(Values(jump.GetGenePool()), (std::vector<int>{1, 5, 3, 4, 2}));

    EXPECT_EQ(jump.EmergencyStopRequested(), 0);
    jump.RequestEmergencyStop();
    EXPECT_EQ(jump.EmergencyStopRequested(), 1);
}

TEST(IWJump, DefaultsAreNeutral)
{
    IWJump jump;
    jump.Start();
    jump.TryToJump();
    jump.Jump();
    jump.Stay();
    jump.SpecialRequest();
    jump.RequestEmergencyStop();
    // The base interface accepts each proposal and does not remember a stop request, unlike the
    // engine in the test above.
    EXPECT_EQ(jump.IsJumpable(), 1);
    EXPECT_EQ(jump.EmergencyStopRequested(), 0);
}
