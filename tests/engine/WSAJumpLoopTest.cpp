/*
 * Drives the annealing loop through its two phases, RunInitialStage and then RunStages, which
 * continues from the temperature, spread and current set the first phase leaves in the engine. On
 * constant data the outcome of each proposal is known, so stage counts, random draws and printed
 * text can be checked exactly. A replay by hand verifies which sets a full lot keeps, and data
 * with two separating genes tests complete runs, including the format of their output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/WSAJumpLoop.h"
#include "stats/WCrossValidation3.h"
#include "stats/WRNG.h"
#include "support/WException.h"
#include "testsupport/Engine.h"
#include "testsupport/Expectations.h"
#include "testsupport/Sets.h"

using namespace testsupport;

namespace {
// Every gene set scores 0 on a constant matrix, so every proposal is as good
// as the current set (taken, no third deviate) and the initial spread is 0:
// each stage counts a convergence event and writes no mean.
class ConstantScores : public ::testing::Test {
protected:
    // The engine receives the matrix's address before the body fills it. That works because
    // scoring begins only when a test starts the engine.
    ConstantScores() : X(10, 6), cv(3, 3, 3, 3, 1), jump(10, 2, 1.0, 0.001, 0.95, &X, &cv)
    {
        for (int g = 1; g <= 10; ++g)
            for (int s = 1; s <= 6; ++s) X[g][s] = 1.5;
    }
    CWVectorArray<double> X;
    CWCrossValidation3 cv;
    CWSAJump jump;
};
}  // namespace

TEST(WSAJumpLoop, LotSizeFollowsTheTransitions)
{
    CWVectorArray<double> X(4, 2);
    CWCrossValidation3 cv(1, 1, 1, 1, 1);
    CWSAJump jump(4, 1, 1.0, 0.001, 0.95, &X, &cv);
    // Pairs of transitions and expected lot size: the size follows the transitions between 0 and
    // 36, so 37 gives 36 and -4 gives 0. The transitions themselves are kept as passed.
    const int cases[][2] = {{50, 36}, {10, 10}, {36, 36}, {37, 36}, {1, 1}, {0, 0}, {-4, 0}};
    for (const auto& c : cases) {
        CWSAJumpLoop loop(&jump, 5, c[0], 2, 10);
        EXPECT_EQ(loop.GetLotSize(), c[1]) << c[0] << " transitions";
        EXPECT_EQ(loop.GetTransitions(), c[0]);
        EXPECT_EQ(loop.EmergencyStopRequested(), 0);
    }
    CWSAJumpLoop loop(&jump, 5, 50, 2, 10);
    loop.SetTransitions(500);
    EXPECT_EQ(loop.GetTransitions(), 500);
    EXPECT_EQ(loop.GetLotSize(), 36);
}

TEST_F(ConstantScores, LotWithoutSlotsThrowsAtTheFirstPush)
{
    Reseed();
    CWSAJumpLoop loop(&jump, 5, 0, 2, 10);
    // The initial stage has five proposals to make, but pushing the start set already fails
    // because the lot has no slot for it.
    ExpectThrows<CWException>([&] { loop.RunInitialStage(); }, "CWTupleLot::out of range!");
    EXPECT_EQ(loop.GetTupleCount(), 0);
    EXPECT_THROW(loop.GetTupleAt(loop.currentPointer), CWException);
}

TEST_F(ConstantScores, StagesEndAtTheRequiredEvents)
{
    struct Case {
        int requiredEvents;
        int stages;
        int endStage;
    };
    // Each stage adds one event, so 2 required events end the run at stage 2. The check follows a
    // stage, so 0 required still runs one. With 5 required and only 3 stages, the counter runs
    // past the end to 4; with 3 and 3 it stops at 3, which tells convergence on the last stage
    // from running out.
    const Case cases[] = {{2, 10, 2}, {0, 10, 1}, {1, 10, 1}, {7, 10, 7}, {5, 3, 4}, {3, 3, 3}};
    for (const Case& c : cases) {
        Reseed();
        CWSAJumpLoop loop(&jump, 6, 5, c.requiredEvents, c.stages);
        CoutCapture out;
        loop.RunInitialStage();
        // With no spread in the scores the temperature is this tiny positive number and not 0; it
        // still prints as 0.000000.
        EXPECT_EQ(jump.GetTemperature(), 1e-10);
        EXPECT_EQ(jump.GetInitialStd(), 0.0);
        const std::string initial = out.Text();
        const CWRNG before = GlobalRNG();
        int stage = 0;
        int proposal = 0;
        loop.RunStages(stage, proposal);
        EXPECT_EQ(stage, c.endStage) << "required " << c.requiredEvents << ", stages " << c.stages;
        EXPECT_EQ(proposal, 6);
        // An end stage one past the limit means that no further stage ran: for an end of 4 with 3
        // stages, three were run.
        const int stagesRun = std::min(c.endStage, c.stages);
        // For 2 required events, two stages of five proposals use 20 deviates.
        EXPECT_EQ(DrawsSince(before), 2 * 5 * stagesRun);  // two deviates per proposal
        EXPECT_EQ(loop.IsConvergent(), c.endStage <= c.stages ? 1 : 0);

        // Without a spread the stage lines run on.
        std::string expected = initial;
        for (int s = 1; s <= stagesRun; ++s) {
            std::ostringstream line;
            line << "Stage # " << (s < 10 ? "   " : "  ") << s << "  Temp.:   0.000000";
            expected += line.str();
        }
        EXPECT_EQ(out.Text(), expected);
    }
}

TEST_F(ConstantScores, NoStagesWriteNothingAndProposeNothing)
{
    Reseed();
    CWSAJumpLoop loop(&jump, 6, 5, 2, 0);
    CoutCapture out;
    loop.RunInitialStage();
    const std::string initial = out.Text();
    const CWRNG before = GlobalRNG();
    const int trials = jump.GetTrials();
    int stage = 0;
    // An arbitrary value that must survive: without a stage nothing sets the proposal counter,
    // whereas the stage counter still becomes 1.
    int proposal = -7;
    loop.RunStages(stage, proposal);
    EXPECT_EQ(stage, 1);
    EXPECT_EQ(proposal, -7);
    EXPECT_EQ(out.Text(), initial);
    EXPECT_EQ(DrawsSince(before), 0);
    EXPECT_EQ(jump.GetTrials(), trials);
}

TEST_F(ConstantScores, InitialStageTextAndCount)
{
    Reseed();
    CWSAJumpLoop loop(&jump, 6, 5, 2, 3);
    CoutCapture out;
    int proposal = 0;
    loop.RunInitialStage(proposal);
    // One past the last of the six proposals, while the engine's trial count is exactly six.
    EXPECT_EQ(proposal, 7);
    EXPECT_EQ(jump.GetTrials(), 6);
    EXPECT_EQ(out.Text(), "\nInitial Stage  Temp:   0.000000    Std:   0.000000\n");
}

// Forty jumps in a lot of 36 slots: the last 36 accepted sets stay; the start
// set and the first four accepted sets are gone. A hand-driven replay with
// the same random numbers (draws renewed after every jump) gives the sets.
TEST(WSAJumpLoop, FortyJumpsInALotOf36)
{
    CWVectorArray<double> X(20, 10);
    // With equal scores throughout, each of the 40 proposals is accepted, so the number of pushes
    // is known in advance.
    for (int g = 1; g <= 20; ++g)
        for (int s = 1; s <= 10; ++s) X[g][s] = 0.25;
    std::vector<CWTuple> pushed;
    CoutCapture out;
    {
        Reseed(5, 10, 15, 20);
        CWCrossValidation3 cv(5, 5, 3, 3, 2);
        cv.SetCVFreq(1);
        CWSAJump jump(20, 3, 1.0, 0.001, 0.95, &X, &cv);
        jump.Start();
        pushed.push_back(CurrentSet(jump));
        // These calls must follow the loop's own order: the replay matches only if random numbers
        // are consumed in the same sequence, including those for renewed draws after a jump.
        for (int p = 0; p < 40; ++p) {
            jump.TryToJump();
            jump.UpdateInitialFalseChange();
            ASSERT_EQ(jump.IsJumpable_NoUpdate(), 1);
            jump.UpdateCurrent();
            jump.Jump();
            pushed.push_back(CurrentSet(jump));
            jump.IncreaseJumpCounts();
            jump.SpecialRequest();
            jump.UpdateStatistics();
        }
    }
    ASSERT_EQ(pushed.size(), 41u);

    Reseed(5, 10, 15, 20);
    CWCrossValidation3 cv(5, 5, 3, 3, 2);
    cv.SetCVFreq(1);
    CWSAJump jump(20, 3, 1.0, 0.001, 0.95, &X, &cv);
    // The first number gives the 40 proposals of the initial stage; the 36 transitions serve here
    // only to size the lot.
    CWSAJumpLoop loop(&jump, 40, 36, 2, 5);
    loop.RunInitialStage();
    EXPECT_EQ(jump.GetJumpCount(), 40);
    const std::vector<CWTuple> ring = Ring(loop);
    ASSERT_EQ(ring.size(), 36u);
    // Newest first: ring[0] is pushed[40] and ring[35] is pushed[5], so pushed[0] to pushed[4]
    // have been overwritten.
    for (std::size_t i = 0; i < ring.size(); ++i) EXPECT_EQ(Values(ring[i]), Values(pushed[40 - i])) << i;
}

TEST(WSAJumpLoop, AnnealingRunsFindTheSeparatingSet)
{
    CWVectorArray<double> X = SeparatingMatrix(8, 5, 5, {3, 6});
    CWCrossValidation3 cv(5, 5, 5, 5, 1);
    CWSAJump jump(8, 2, 1.0, 0.001, 0.95, &X, &cv);
    CWSAJumpLoop loop(&jump, 20, 12, 3, 30);
    Reseed(14, 15, 92, 65);
    CoutCapture out;
    int found = 0;
    const int runs = 20;
    for (int run = 0; run < runs; ++run) {
        loop.RunInitialStage();
        int stage = 0;
        int proposal = 0;
        loop.RunStages(stage, proposal);
        EXPECT_EQ(proposal, 13);
        // A stage of 31 means the 30 stages ran out before three events were counted; 30 or less
        // means the run converged.
        EXPECT_EQ(loop.IsConvergent(), stage <= 30 ? 1 : 0);
        const CWTuple& head = loop.GetTupleAt(loop.currentPointer);
        EXPECT_TRUE(head == CurrentSet(jump));
        EXPECT_EQ(head.statistic, jump.GetCurrentDistance());
        if (head == Tuple({3, 6})) ++found;
    }
    // Annealing is random and may settle elsewhere, so 15 of 20 runs are enough; the seed fixes
    // the outcome.
    EXPECT_GE(found, runs * 3 / 4);

    // Every stage line is complete: stage number, temperature, mean, variance.
    const std::regex stageLine(R"(Stage # {2,4}\d{1,3}  Temp\.: +-?\d+\.\d{6} mean: +-?\d+\.\d{2} var: +\d+\.\d{4})");
    const std::regex initialLine(R"(Initial Stage  Temp: +\d+\.\d{6}    Std: +\d+\.\d{6})");
    std::istringstream lines(out.Text());
    std::string line;
    int stageLines = 0;
    int initialLines = 0;
    while (std::getline(lines, line)) {
        // The initial stage's text begins with a newline, which can leave empty lines between the
        // records.
        if (line.empty()) continue;
        if (std::regex_match(line, initialLine)) {
            ++initialLines;
        } else {
            // The match must span the whole line, so a truncated record or two records run
            // together would fail here.
            EXPECT_TRUE(std::regex_match(line, stageLine)) << line;
            ++stageLines;
        }
    }
    EXPECT_EQ(initialLines, runs);
    // Each run completes at least one stage, since convergence is checked only after a stage; how
    // many more follow depends on the run.
    EXPECT_GE(stageLines, runs);
}
