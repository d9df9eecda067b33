/*
 * Tests the descent engine without its loop: how sets are scored, when a start or a proposal is
 * refused, when draws are renewed, and whether a hand-driven search succeeds. A score comes from
 * the cross-validation applied to the proposed set, and the one-percent rule then decides between
 * Jump and Stay. An exhaustive search over pairs first confirms the target that the descent test
 * looks for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/WODJump.h"
#include "stats/WCrossValidation3.h"
#include "stats/WRNG.h"
#include "support/WException.h"
#include "support/WNotStartedException.h"
#include "testsupport/Engine.h"
#include "testsupport/Expectations.h"
#include "testsupport/Sets.h"

using namespace testsupport;

namespace {
// Opens the two distances so that the acceptance rule can be tested on chosen values, without
// scoring any set.
struct DescentProbe : CWODJump {
    using CWODJump::currentDistance;
    using CWODJump::CWODJump;
    using CWODJump::proposedDistance;
};

// Eight genes on 5 + 5 slides in which genes 3 and 6 separate the groups.
class WODJumpFixture : public ::testing::Test {
protected:
    WODJumpFixture() : X(SeparatingMatrix(8, 5, 5, {3, 6})), cv(5, 5, 5, 5, 1) {}
    CWVectorArray<double> X;
    CWCrossValidation3 cv;  // all slides, one draw
};
}  // namespace

TEST_F(WODJumpFixture, TheSignalPairScoresHighest)
{
    // Below the scores expected here, so the first pair becomes the initial best. With b starting
    // at a + 1, the loops visit each of the 28 pairs once.
    double best = -1e300;
    std::vector<int> bestPair;
    for (int a = 1; a <= 8; ++a)
        for (int b = a + 1; b <= 8; ++b) {
            const double score = cv.CalculateDistance(Tuple({a, b}), X);
            if (score > best) {
                best = score;
                bestPair = {a, b};
            }
        }
    EXPECT_EQ(bestPair, (std::vector<int>{3, 6}));
}

TEST_F(WODJumpFixture, StartAndProposalsAreScoredByTheCrossValidation)
{
    Reseed(1, 1, 2, 3);
    CWODJump jump(8, 2, &X, &cv);
    jump.Start();
    // Exact equality is intended: engine and test score the same set through the same
    // cross-validation object, with no renewal of draws in between.
    EXPECT_EQ(jump.GetCurrentDistance(), cv.CalculateDistance(jump.GetProposedSet(), X));
    EXPECT_EQ(jump.GetFreeCount(), 6);
    for (int trial = 0; trial < 10; ++trial) {
        jump.TryToJump();
        EXPECT_EQ(jump.GetProposedDistance(), cv.CalculateDistance(jump.GetProposedSet(), X));
        jump.Stay();
    }
}

TEST_F(WODJumpFixture, SetSizeOfThePoolAndBeyond)
{
    Reseed();
    CWODJump whole(8, 8, &X, &cv);
    ASSERT_NO_THROW(whole.Start());
    ExpectThrows<CWException>([&] { whole.TryToJump(); }, "CWODJump::TryToJump::Too few genes!");

    CWODJump beyond(8, 9, &X, &cv);
    ExpectThrows<CWNotStartedException>([&] { beyond.Start(); }, "CWODJump::Start");
    CWODJump none(8, 0, &X, &cv);
    EXPECT_THROW(none.Start(), CWNotStartedException);

    // Removed genes count against the pool.
    CWODJump reduced(8, 5, &X, &cv);
    // Two removed genes leave 6 for a set of 5, just enough for a start and one candidate to swap
    // in.
    reduced.RemoveGenes(Tuple({1, 2}));
    EXPECT_NO_THROW(reduced.Start());
    // The call throws, yet gene 3 stays removed. Five genes remain for a set of 5, so the next
    // start works and the next proposal does not.
    EXPECT_THROW(reduced.RemoveGenes(Tuple({3})), CWException);  // leaves exactly k free
    EXPECT_NO_THROW(reduced.Start());
    EXPECT_THROW(reduced.TryToJump(), CWException);
    reduced.GetBackRemovedGenes();
    EXPECT_NO_THROW(reduced.Start());
    // With the removed genes back, 8 less the 5 in the set are free.
    EXPECT_EQ(reduced.GetFreeCount(), 3);
}

TEST_F(WODJumpFixture, OnePercentRule)
{
    DescentProbe jump(8, 2, &X, &cv);
    jump.currentDistance = 1.0;
    jump.proposedDistance = 1.01;
    EXPECT_EQ(jump.IsJumpable(), 1);
    jump.proposedDistance = 1.005;
    EXPECT_EQ(jump.IsJumpable(), 0);
}

TEST(WODJump, SpecialRequestRenewsAtLevelOneEveryFrequencyJumps)
{
    const CWVectorArray<double> data = SeparatingMatrix(6, 4, 4, {1});
    CWVectorArray<double> X(data);
    for (int frequency : {2, 3}) {
        Reseed();
        CWCrossValidation3 cv(4, 4, 2, 2, 3);  // draws on, level 1
        cv.SetCVFreq(frequency);
        CWODJump jump(6, 2, &X, &cv);
        jump.Start();
        // Four jumps divide evenly by a frequency of 2 but not by 3, so only the first engine is
        // due for a renewal.
        for (int j = 0; j < 4; ++j) jump.IncreaseJumpCounts();
        // Taken after the start, whose own draws would otherwise be counted as a renewal.
        const CWRNG before = GlobalRNG();
        jump.SpecialRequest();
        if (frequency == 2)
            EXPECT_GT(DrawsSince(before), 0);
        else
            EXPECT_EQ(DrawsSince(before), 0);
    }
}

// Start, then proposals: Jump when the one-percent rule accepts, else Stay.
TEST_F(WODJumpFixture, HandDrivenDescentFindsTheSeparatingSet)
{
    Reseed(31, 41, 59, 26);
    CWODJump jump(8, 2, &X, &cv);
    int found = 0;
    const int starts = 20;
    for (int start = 0; start < starts; ++start) {
        jump.Start();
        double previous = jump.GetCurrentDistance();
        for (int proposal = 0; proposal < 60; ++proposal) {
            jump.TryToJump();
            if (jump.IsJumpable()) {
                jump.Jump();
                jump.IncreaseJumpCounts();
                jump.SpecialRequest();
                // An accepted distance has to be at least 1.01 times the one it replaces; the
                // small allowance absorbs rounding in the product.
                EXPECT_GE(jump.GetCurrentDistance(), previous * 1.01 - 1e-12);
                previous = jump.GetCurrentDistance();
            } else {
                jump.Stay();
            }
        }
        // Compared as a set, since the two genes may stand in either order at the front of the
        // pool.
        if (FirstGenes(jump.GetGenePool(), 2) == std::set<int>{3, 6}) ++found;
    }
    EXPECT_GE(found, starts * 3 / 4);
}
