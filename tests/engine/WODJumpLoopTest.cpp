/*
 * Runs the descent loop on small matrices and checks what its lot holds afterwards. Search starts
 * the engine, pushes the start set, then makes its proposals and pushes each accepted set, so the
 * newest entry matches the engine's current set. The tests compare that lot with the engine's
 * state, with a hand-driven replay from the same seed, and with the expected contents after a
 * failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/WODJumpLoop.h"
#include "stats/WCrossValidation3.h"
#include "support/WException.h"
#include "testsupport/Engine.h"
#include "testsupport/Expectations.h"
#include "testsupport/Sets.h"

using namespace testsupport;

namespace {
// The engine is given the addresses of the matrix and the cross-validation, so both are declared
// before it: members are built in declaration order and destroyed in reverse.
class WODJumpLoopFixture : public ::testing::Test {
protected:
    WODJumpLoopFixture() : X(SeparatingMatrix(8, 5, 5, {3, 6})), cv(5, 5, 5, 5, 1), jump(8, 2, &X, &cv) {}
    CWVectorArray<double> X;
    CWCrossValidation3 cv;
    CWODJump jump;
};
}  // namespace

TEST_F(WODJumpLoopFixture, NoProposalsKeepsOnlyTheStartSet)
{
    Reseed();
    CWODJumpLoop loop(&jump, 36, 0);
    // An arbitrary value that Search must overwrite. The counter ends one past the last proposal,
    // hence 1 after none and 26 after 25.
    int proposal = -5;
    loop.Search(proposal);
    EXPECT_EQ(proposal, 1);
    ASSERT_EQ(loop.GetTupleCount(), 1);
    const CWTuple& head = loop.GetTupleAt(loop.currentPointer);
    EXPECT_TRUE(head == CurrentSet(jump));
    EXPECT_EQ(head.statistic, jump.GetCurrentDistance());
}

TEST_F(WODJumpLoopFixture, SearchMakesEveryProposalAndEndsOnTheCurrentSet)
{
    Reseed(3, 1, 4, 1);
    CWODJumpLoop loop(&jump, 36, 25);
    EXPECT_EQ(loop.GetLotSize(), 36);
    for (int run = 0; run < 5; ++run) {
        int proposal = 0;
        loop.Search(proposal);
        EXPECT_EQ(proposal, 26);
        const CWTuple& head = loop.GetTupleAt(loop.currentPointer);
        EXPECT_TRUE(head == CurrentSet(jump));
        EXPECT_EQ(head.statistic, jump.GetCurrentDistance());
        // The start set plus one entry per jump of this run. The count matches on later runs too,
        // so each Search begins with an emptied lot.
        EXPECT_EQ(loop.GetTupleCount(), std::min(36, jump.GetJumpCount() + 1));
        // Accepted sets only improve: the head is the best of the lot.
        for (const CWTuple& t : Ring(loop)) EXPECT_LE(t.statistic, head.statistic);
    }
}

// The loop pushes the start set and every accepted set, and renews the draws
// after every jump; a hand-driven replay with the same random numbers gives
// the same lot.
TEST(WODJumpLoop, RecordsTheRunAsItsEngineWasDriven)
{
    CWVectorArray<double> X = SeparatingMatrix(12, 5, 5, {2, 7, 11});
    std::vector<CWTuple> pushed;
    {
        Reseed(10, 20, 30, 40);
        // Built after the reseed here and in the replay below, so that any random numbers its
        // draws consume are the same in both passes.
        CWCrossValidation3 cv(5, 5, 3, 3, 2);  // draws on, renewed after every jump
        cv.SetCVFreq(1);
        CWODJump jump(12, 3, &X, &cv);
        jump.Start();
        pushed.push_back(CurrentSet(jump));
        for (int p = 0; p < 80; ++p) {
            jump.TryToJump();
            if (jump.IsJumpable()) {
                jump.Jump();
                pushed.push_back(CurrentSet(jump));
                // The count is raised before the request because renewal depends on the number of
                // jumps made.
                jump.IncreaseJumpCounts();
                jump.SpecialRequest();
            } else {
                jump.Stay();
            }
        }
    }
    ASSERT_GE(pushed.size(), 3u);

    Reseed(10, 20, 30, 40);
    CWCrossValidation3 cv(5, 5, 3, 3, 2);
    cv.SetCVFreq(1);
    CWODJump jump(12, 3, &X, &cv);
    CWODJumpLoop loop(&jump, 4, 80);
    loop.Search();
    const std::vector<CWTuple> ring = Ring(loop);
    ASSERT_EQ(ring.size(), std::min<std::size_t>(4, pushed.size()));
    for (std::size_t i = 0; i < ring.size(); ++i) {
        // The ring lists the newest entry first. With 7 sets pushed and 4 slots, ring[0] is
        // pushed[6] and ring[3] is pushed[3].
        const CWTuple& expected = pushed[pushed.size() - 1 - i];
        EXPECT_EQ(Values(ring[i]), Values(expected));
        EXPECT_EQ(ring[i].statistic, expected.statistic);
    }
}

TEST_F(WODJumpLoopFixture, EmergencyStopAfterStart)
{
    Reseed();
    CWODJumpLoop loop(&jump, 36, 10);
    jump.RequestEmergencyStop();
    ExpectThrows<CWException>([&] { loop.Search(); }, "CWODJumpLoop::Emergency state issued at the beginning");
    EXPECT_EQ(loop.EmergencyStopRequested(), 1);
    // The loop gives up before it pushes the start set, so the lot stays empty.
    EXPECT_EQ(loop.GetTupleCount(), 0);
}

TEST_F(WODJumpLoopFixture, LotWithoutSlotsThrowsAtTheFirstPush)
{
    Reseed();
    CWODJumpLoop loop(&jump, -3, 10);
    // A negative size is taken as 0 and construction succeeds; the error appears only when Search
    // pushes the start set.
    EXPECT_EQ(loop.GetLotSize(), 0);
    ExpectThrows<CWException>([&] { loop.Search(); }, "CWTupleLot::out of range!");
    EXPECT_EQ(loop.GetTupleCount(), 0);
}

TEST_F(WODJumpLoopFixture, EngineFailurePassesThrough)
{
    CWODJump whole(8, 8, &X, &cv);
    CWODJumpLoop loop(&whole, 36, 3);
    ExpectThrows<CWException>([&] { loop.Search(); }, "CWODJump::TryToJump::Too few genes!");
    EXPECT_EQ(loop.GetTupleCount(), 1);  // the start set was pushed
}

TEST_F(WODJumpLoopFixture, DescentRunsFindTheSeparatingSet)
{
    Reseed(27, 18, 28, 18);
    CWODJumpLoop loop(&jump, 36, 60);
    int found = 0;
    const int runs = 20;
    for (int run = 0; run < runs; ++run) {
        loop.Search();
        if (loop.GetTupleAt(loop.currentPointer) == Tuple({3, 6})) ++found;
    }
    // A descent can end on a set that no single swap improves enough, so 15 of 20 runs suffice.
    // The fixed seed makes the count repeatable.
    EXPECT_GE(found, runs * 3 / 4);
}
