/*
 * Checks how the annealing jump engine ties a search over gene sets to its cooling schedule. A
 * test builds a small matrix and a cross-validation, seeds the global generator and calls Start,
 * which picks the first set at random. TryToJump then proposes a swap, the two IsJumpable tests
 * judge it, and Jump or Stay settles it. A larger distance is better throughout. Copies of the
 * generator, taken before a call, show how many numbers that call consumed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/WSAJump.h"
#include "stats/WCrossValidation3.h"
#include "stats/WRNG.h"
#include "support/WException.h"
#include "support/WNotStartedException.h"
#include "testsupport/Engine.h"
#include "testsupport/Expectations.h"
#include "testsupport/Sets.h"

using namespace testsupport;

namespace {
// Makes the temperature writable, so a test can ask for a decision at a chosen temperature without
// running an initial stage first.
struct AnnealingProbe : CWSAJump {
    using CWSAJump::CWSAJump;
    using CWSAJump::temperature;
};

// Two genes on one slide per group: with every slide used, a set {g} scores
// 2 |x_g1 - x_g2|, so gene g scores 2 * second[g].
CWVectorArray<double> TwoGenes(double second1, double second2)
{
    // Rows are genes and columns are slides, both counted from 1. With the first slide at 0, a
    // second value of 0.25 scores 2 * 0.25 = 0.5.
    CWVectorArray<double> X(2, 2);
    X[1][1] = 0.0;
    X[1][2] = second1;
    X[2][1] = 0.0;
    X[2][2] = second2;
    return X;
}

// The gene in the single-gene set.
int SetGene(const CWISJump& jump) { return jump.GetGenePool()[1]; }
}  // namespace

TEST(WSAJump, StartPreparesTheSchedule)
{
    CWVectorArray<double> X = SeparatingMatrix(8, 5, 5, {3, 6});
    CWCrossValidation3 cv(5, 5, 5, 5, 1);
    Reseed();
    CWSAJump jump(8, 2, 1.0, 0.001, 0.9, &X, &cv);
    // The constructor stores ln(1 + increment) / 3 rather than the increment itself: 1.0 gives
    // ln(2) / 3.
    EXPECT_DOUBLE_EQ(jump.GetIncrement(), std::log(2.0) / 3.0);
    jump.Start();
    EXPECT_EQ(jump.GetCurrentDistance(), cv.CalculateDistance(jump.GetProposedSet(), X));
    // The schedule keeps its own current value beside the engine's distance. Start must set both,
    // and the mean begins at that same value with no trial counted.
    EXPECT_EQ(jump.GetCurrent(), jump.GetCurrentDistance());
    EXPECT_EQ(jump.GetMean(), jump.GetCurrentDistance());
    EXPECT_EQ(jump.GetTrials(), 0);
    EXPECT_EQ(jump.GetAcceptanceRate(), 0.9);

    for (int trial = 1; trial <= 5; ++trial) {
        jump.TryToJump();
        EXPECT_EQ(jump.GetTrials(), trial);
        EXPECT_EQ(jump.GetProposed(), jump.GetProposedDistance());
        if (trial % 2 == 0) {
            // Acceptance takes two calls: UpdateCurrent moves the schedule's current value and
            // Jump moves the engine. Leaving one out would break the equality checked at the end
            // of the pass.
            jump.UpdateCurrent();
            jump.Jump();
        } else {
            jump.Stay();
        }
        EXPECT_EQ(jump.GetCurrent(), jump.GetCurrentDistance());
    }

    jump.SetIncrement(3.0);
    EXPECT_DOUBLE_EQ(jump.GetIncrement(), std::log(4.0) / 3.0);
}

TEST(WSAJump, SetSizeOfThePoolAndBeyond)
{
    CWVectorArray<double> X = SeparatingMatrix(6, 3, 3, {2});
    CWCrossValidation3 cv(3, 3, 3, 3, 1);
    Reseed();
    CWSAJump whole(6, 6, 1.0, 0.001, 0.95, &X, &cv);
    // Six genes fill a set of six, so Start succeeds, but no gene is left outside to swap in and
    // the first proposal throws. Sizes 7 and 0 already fail in Start.
    ASSERT_NO_THROW(whole.Start());
    ExpectThrows<CWException>([&] { whole.TryToJump(); }, "CWSAJump::TryToJump::Too few genes!");
    CWSAJump beyond(6, 7, 1.0, 0.001, 0.95, &X, &cv);
    ExpectThrows<CWNotStartedException>([&] { beyond.Start(); }, "CWSAJump::Start");
    CWSAJump none(6, 0, 1.0, 0.001, 0.95, &X, &cv);
    EXPECT_THROW(none.Start(), CWNotStartedException);
}

// Scores 0.5 and 0.5 + 5e-11: whichever gene is current, the proposal is the
// other one, within the snap tolerance: it counts as equal and is taken by
// both tests without drawing.
TEST(WSAJump, NearlyEqualProposalIsSnappedAndTakenWithoutADraw)
{
    CWVectorArray<double> X = TwoGenes(0.25, 0.25 + 2.5e-11);
    CWCrossValidation3 cv(1, 1, 1, 1, 1);
    ASSERT_NEAR(cv.CalculateDistance(Tuple({1}), X), 0.5, 1e-15);
    ASSERT_NEAR(cv.CalculateDistance(Tuple({2}), X), 0.5 + 5e-11, 1e-15);
    bool seen[3] = {false, false, false};
    // The starting gene depends on the seed, so many seeds are tried to meet both directions of
    // the tiny difference.
    for (int seed = 1; seed <= 20; ++seed) {
        Reseed(seed, 2, 3, 4);
        CWSAJump jump(2, 1, 1.0, 0.001, 0.95, &X, &cv);
        jump.Start();
        seen[SetGene(jump)] = true;
        jump.TryToJump();
        ASSERT_NE(jump.GetProposedSet()[1], SetGene(jump));
        // Exact equality is meant: the raw scores differ by 5e-11, so this holds only if the
        // proposal has been given the current distance.
        EXPECT_EQ(jump.GetProposedDistance(), jump.GetCurrentDistance());
        EXPECT_EQ(jump.GetProposed(), jump.GetCurrent());
        const CWRNG before = GlobalRNG();
        EXPECT_EQ(jump.IsJumpable_NoUpdate(), 1);
        EXPECT_EQ(jump.IsJumpable_Update(), 1);
        EXPECT_EQ(DrawsSince(before), 0);
    }
    EXPECT_TRUE(seen[1] && seen[2]);  // both directions: +5e-11 and -5e-11
}

TEST(WSAJump, BetterProposalIsTakenWithoutADraw)
{
    CWVectorArray<double> X = TwoGenes(0.25, 0.2);  // scores 0.5 and 0.4
    CWCrossValidation3 cv(1, 1, 1, 1, 1);
    for (int seed = 1; seed <= 10; ++seed) {
        Reseed(seed, 5, 5, 5);
        AnnealingProbe jump(2, 1, 1.0, 0.001, 0.95, &X, &cv);
        jump.Start();
        // Only a start at gene 2 (0.4) makes the other gene (0.5) an improvement; other seeds are
        // passed over.
        if (SetGene(jump) != 2) continue;
        jump.TryToJump();
        jump.temperature = 0.1;
        const CWRNG before = GlobalRNG();
        EXPECT_EQ(jump.IsJumpable_NoUpdate(), 1);
        EXPECT_EQ(jump.IsJumpable_Update(), 1);
        EXPECT_EQ(DrawsSince(before), 0);
        EXPECT_EQ(jump.GetAcceptanceRate(), 0.95);  // untouched
    }
}

TEST(WSAJump, WorseProposalIsTakenAtRandom)
{
    CWVectorArray<double> X = TwoGenes(0.25, 0.2);  // scores 0.5 and 0.4
    CWCrossValidation3 cv(1, 1, 1, 1, 1);
    int initialChecks = 0;
    int stageChecks = 0;
    for (int seed = 1; seed <= 40; ++seed) {
        Reseed(seed, 9, 9, 9);
        AnnealingProbe jump(2, 1, 1.0, 0.001, 0.95, &X, &cv);
        jump.Start();
        if (SetGene(jump) != 1) continue;
        jump.TryToJump();
        ASSERT_NEAR(jump.GetProposedDistance(), 0.4, 1e-15);

        // Initial stage: accepted when the deviate is at most 0.95.
        {
            // Advancing a copy reveals the coming deviate while the global generator stays where
            // it is for the real call.
            CWRNG predict = GlobalRNG();
            const CWRNG before = GlobalRNG();
            const int expected = predict.Next() <= 0.95 ? 1 : 0;
            // This must run before the stage test below: NoUpdate judges by the stored rate of
            // 0.95, which Update replaces.
            EXPECT_EQ(jump.IsJumpable_NoUpdate(), expected);
            EXPECT_EQ(DrawsSince(before), 1);
            EXPECT_EQ(jump.GetAcceptanceRate(), 0.95);
            ++initialChecks;
        }
        // A stage at T = 0.1: accepted when the deviate is at most e^-1.
        {
            // The proposal is 0.1 worse, so the rate becomes exp(-0.1 / 0.1) = 0.3679.
            jump.temperature = 0.1;
            CWRNG predict = GlobalRNG();
            const CWRNG before = GlobalRNG();
            const int expected = predict.Next() <= std::exp(-1.0) ? 1 : 0;
            EXPECT_EQ(jump.IsJumpable_Update(), expected);
            EXPECT_EQ(DrawsSince(before), 1);
            EXPECT_NEAR(jump.GetAcceptanceRate(), 0.3679, 1e-4);
            ++stageChecks;
        }
    }
    // Seeds that start at gene 2 are skipped, so these counts prove that the checks above ran at
    // all.
    EXPECT_GT(initialChecks, 0);
    EXPECT_GT(stageChecks, 0);
}

TEST(WSAJump, ProposalDrawsTwoDeviates)
{
    CWVectorArray<double> X = SeparatingMatrix(8, 5, 5, {3, 6});
    CWCrossValidation3 cv(5, 5, 5, 5, 1);
    Reseed(8, 6, 4, 2);
    CWSAJump jump(8, 2, 1.0, 0.001, 0.95, &X, &cv);
    jump.Start();
    for (int trial = 0; trial < 20; ++trial) {
        const CWRNG before = GlobalRNG();
        jump.TryToJump();
        // The count is read before Stay, so it covers the proposal alone. A different number of
        // draws would shift every later decision of a seeded run.
        EXPECT_EQ(DrawsSince(before), 2);
        jump.Stay();
    }
}
