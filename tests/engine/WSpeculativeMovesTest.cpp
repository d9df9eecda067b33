// Loops whose proposals are drawn ahead and scored on several threads end
// every run as the plain loops do: the engine, the schedule, the lot, the
// draws, the lines and the generator, whatever the thread count and the
// round sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "engine/WODJumpLoop.h"
#include "engine/WSAJumpLoop.h"
#include "engine/WSpeculativeMoves.h"
#include "stats/WCrossValidation3.h"
#include "stats/WFastDistance.h"
#include "stats/WRowBudget.h"
#include "support/WException.h"
#include "support/WOutput.h"
#include "support/WWorkerPool.h"
#include "testsupport/Engine.h"

using namespace testsupport;

namespace {

std::string Hex(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", x);
    return text;
}

// Everything a run leaves: the engine's fields, the lot in ring order, the
// draws of the cross-validation, and the generator (as a few numbers it
// would give next).
std::string StateOf(const CWISJump& jump, const CWTupleLot& lot, const CWCrossValidation3& cv)
{
    std::ostringstream os;
    os << "pool";
    for (int i = 1; i <= jump.GetGeneCount(); ++i) os << ' ' << jump.GetGenePool()[i];
    os << "\nfree " << jump.GetFreeCount() << " removed " << jump.GetRemovedCount() << " leaving "
       << jump.GetLeavingPosition() << " entering " << jump.GetEnteringPosition() << " current "
       << Hex(jump.GetCurrentDistance()) << " proposed " << Hex(jump.GetProposedDistance()) << " jumps "
       << jump.GetJumpCount() << "\nproposed set";
    for (int i = 1; i <= jump.GetProposedSet().GetSize(); ++i) os << ' ' << jump.GetProposedSet()[i];
    os << "\nlot";
    for (const CWTuple& t : Ring(lot)) {
        os << " [";
        for (int i = 1; i <= t.GetSize(); ++i) os << t[i] << ' ';
        os << Hex(t.statistic) << ']';
    }
    os << "\ndraws";
    for (int f = 1; f <= cv.GetK(); ++f)
        for (int i = 1; i <= cv.GetA(); ++i) os << ' ' << cv.GetSelectionA(f)[i];
    CWRNG next = GlobalRNG();
    os << "\ngenerator " << Hex(next.Next()) << ' ' << Hex(next.Next()) << ' ' << Hex(next.Next());
    return os.str();
}

std::string ScheduleOf(const CWSAJump& jump)
{
    std::ostringstream os;
    os << "rate " << Hex(jump.GetAcceptanceRate()) << " T " << Hex(jump.GetTemperature()) << " current "
       << Hex(jump.GetCurrent()) << " proposed " << Hex(jump.GetProposed()) << " std " << Hex(jump.GetInitialStd())
       << " false " << Hex(jump.GetMeanFalseChange()) << ' ' << jump.GetFalseChangeCount() << " mean "
       << Hex(jump.GetMean()) << ' ' << Hex(jump.GetPreviousMean()) << " var " << Hex(jump.GetVariance()) << " trials "
       << jump.GetTrials() << " events " << jump.GetConvergenceEvents();
    return os.str();
}

// Draws of nA + nB out of A + B slides, K of them, renewed at `level` every
// |frequency| jumps.
struct Draws {
    const char* name;
    int A, B, nA, nB, K, level, frequency;
};

const Draws kDraws[] = {
    {"one draw, never renewed (stage 1)", 6, 6, 3, 3, 1, 0, 1},
    {"renewed at every jump", 6, 6, 3, 3, 8, 1, 1},
    {"renewed every third jump", 6, 6, 3, 3, 8, 1, 3},
    {"renewed every second jump, negative frequency", 6, 6, 2, 3, 5, 1, -2},
    {"never renewed, frequency 0", 6, 6, 3, 3, 8, 1, 0},
    {"no draws: all slides", 6, 6, 6, 6, 3, -1, 1},
};

struct Rounds {
    int first, most;  // 0: the default sizes
    int plain;        // proposals made the plain way after close acceptances
};

const Rounds kRounds[] = {{0, 0, 0}, {2, 2, 0}, {5, 40, 0}, {64, 64, 0}, {2, 40, 6}, {3, 3, 12}};

// A search's objects for one case: data, cross-validation and descent engine.
struct Descent {
    explicit Descent(const Draws& d, int genes = 40, int setSize = 3)
        : X(SeparatingMatrix(genes, d.A, d.B, {3, 7, 11, 19})),
          cv(d.A, d.B, d.nA, d.nB, d.K),
          jump(genes, setSize, &X, &cv),
          loop(&jump, 36, 300)
    {
        cv.SetCVLevel(d.level);
        cv.SetCVFreq(d.frequency);
    }
    CWVectorArray<double> X;
    CWCrossValidation3 cv;
    CWODJump jump;
    CWODJumpLoop loop;
};

struct Annealing {
    explicit Annealing(const Draws& d, int genes = 40, int setSize = 3)
        : X(SeparatingMatrix(genes, d.A, d.B, {3, 7, 11, 19})),
          cv(d.A, d.B, d.nA, d.nB, d.K),
          jump(genes, setSize, 1.0, 0.001, 0.95, &X, &cv),
          loop(&jump, 150, 200, 2, 6)
    {
        cv.SetCVLevel(d.level);
        cv.SetCVFreq(d.frequency);
    }
    CWVectorArray<double> X;
    CWCrossValidation3 cv;
    CWSAJump jump;
    CWSAJumpLoop loop;
};

// The states after each of four descent runs; with moves, through them.
std::vector<std::string> DescentRuns(const Draws& d, CWSpeculativeMoves* moves, int searches = 300)
{
    Reseed(5, 6, 7, 8);
    Descent s(d);
    CWODJumpLoop loop(&s.jump, 36, searches);
    loop.UseSpeculation(moves);
    std::vector<std::string> states;
    for (int run = 0; run < 4; ++run) {
        loop.Search();
        states.push_back(StateOf(s.jump, loop, s.cv));
    }
    return states;
}

// The states and lines after each of three annealing runs.
std::vector<std::string> AnnealingRuns(const Draws& d, CWSpeculativeMoves* moves)
{
    Reseed(9, 8, 7, 6);
    Annealing s(d);
    s.loop.UseSpeculation(moves);
    std::vector<std::string> states;
    for (int run = 0; run < 3; ++run) {
        std::ostringstream lines;
        {
            CWOutputScope scope(lines);
            s.loop.RunInitialStage();
            s.loop.RunStages();
        }
        states.push_back(StateOf(s.jump, s.loop, s.cv) + "\n" + ScheduleOf(s.jump) + "\n" + lines.str());
    }
    return states;
}

}  // namespace

TEST(SpeculativeMoves, DescentEndsEveryRunAsThePlainLoop)
{
    for (const Draws& d : kDraws) {
        SCOPED_TRACE(d.name);
        const std::vector<std::string> plain = DescentRuns(d, nullptr);
        for (int threads : {2, 7}) {
            CWWorkerPool pool(threads);
            for (const Rounds& r : kRounds) {
                SCOPED_TRACE(testing::Message()
                             << threads << " threads, rounds " << r.first << ".." << r.most << ", plain " << r.plain);
                CWSpeculativeMoves moves(pool);
                if (r.first > 0) moves.SetRoundSizes(r.first, r.most, r.plain);
                const std::vector<std::string> ahead = DescentRuns(d, &moves);
                for (std::size_t run = 0; run < plain.size(); ++run) ASSERT_EQ(ahead[run], plain[run]) << "run " << run;
                if (r.first > 0) {
                    EXPECT_GT(moves.GetRounds(), 0);
                }
                EXPECT_GE(moves.GetScored(), moves.GetWalked());
                // Every proposal of the four runs of 300 was walked or made the plain way.
                EXPECT_EQ(moves.GetWalked() + moves.GetPlain(), 4 * 300);
                if (r.plain > 0) {
                    EXPECT_GT(moves.GetPlain(), 0);
                }
            }
        }
    }
}

TEST(SpeculativeMoves, AnnealingEndsEveryRunAsThePlainLoop)
{
    for (const Draws& d : kDraws) {
        SCOPED_TRACE(d.name);
        const std::vector<std::string> plain = AnnealingRuns(d, nullptr);
        for (int threads : {2, 7}) {
            CWWorkerPool pool(threads);
            for (const Rounds& r : kRounds) {
                SCOPED_TRACE(testing::Message()
                             << threads << " threads, rounds " << r.first << ".." << r.most << ", plain " << r.plain);
                CWSpeculativeMoves moves(pool);
                if (r.first > 0) moves.SetRoundSizes(r.first, r.most, r.plain);
                const std::vector<std::string> ahead = AnnealingRuns(d, &moves);
                for (std::size_t run = 0; run < plain.size(); ++run) ASSERT_EQ(ahead[run], plain[run]) << "run " << run;
                // Annealing accepts so often that close acceptances may keep it plain.
                if (r.first > 0 && r.plain == 0) {
                    EXPECT_GT(moves.GetRounds(), 0);
                }
            }
        }
    }
}

// A run that ends with the proposal its first acceptance is: in a round that
// ends at its last proposal, and in one that ends at its first. The numbers
// drawn for the rest of the round are given back: the generator is where the
// plain loop leaves it.
TEST(SpeculativeMoves, ARoundEndingAtItsFirstOrLastProposalLeavesTheSequentialState)
{
    const Draws& d = kDraws[0];
    // The first acceptance of a run, found by driving the engine by hand.
    int first = 0;
    int seed = 1;
    for (; seed < 50 && first < 4; ++seed) {
        Reseed(seed, 2, 3, 4);
        Descent s(d);
        s.jump.Start();
        first = 0;
        for (int p = 1; p <= 300 && first == 0; ++p) {
            s.jump.TryToJump();
            if (s.jump.IsJumpable())
                first = p;
            else
                s.jump.Stay();
        }
    }
    ASSERT_GE(first, 4);
    --seed;
    auto run = [&](CWSpeculativeMoves* moves, int searches) {
        Reseed(seed, 2, 3, 4);
        Descent s(d);
        CWODJumpLoop loop(&s.jump, 36, searches);
        loop.UseSpeculation(moves);
        loop.Search();
        return StateOf(s.jump, loop, s.cv);
    };
    CWWorkerPool pool(3);
    for (int searches : {first, first + 1, first + 40}) {
        const std::string plain = run(nullptr, searches);
        // One round of `first` proposals ends at its last. After one of
        // first - 1 without an acceptance, the next ends at its first (when
        // at least two proposals are left: a round of one is made the plain way).
        for (int size : {first, first - 1}) {
            CWSpeculativeMoves moves(pool);
            moves.SetRoundSizes(size, size);
            EXPECT_EQ(run(&moves, searches), plain) << "rounds of " << size << ", " << searches << " proposals";
            EXPECT_GE(moves.GetRounds(), size == first || searches == first ? 1 : 2);
        }
    }
}

// Rows held for genes that have left the pool count as many as the pool's:
// a round whose workers meet a proposal without a row ends there, and the
// walk scores that proposal and the rest of the round itself.
TEST(SpeculativeMoves, ARoundMeetingARowNotHeldLeavesTheSequentialState)
{
    const Draws& d = kDraws[0];
    auto runs = [&](CWSpeculativeMoves* moves) {
        Reseed(5, 6, 7, 8);
        // Room for 30 of the 40 genes' rows; the genes of each run's best set leave the pool.
        CWRowBudget budget(30 * CWFastDistance::RowBytes(d.A, d.B, d.K, d.nA, d.nB));
        Descent s(d);
        s.cv.SetRowBudget(budget);
        CWODJumpLoop loop(&s.jump, 36, 300);
        loop.UseSpeculation(moves);
        std::vector<std::string> states;
        for (int run = 0; run < 6; ++run) {
            loop.Search();
            states.push_back(StateOf(s.jump, loop, s.cv));
            s.jump.RemoveGenes(*Ring(loop).begin());
        }
        return states;
    };
    const std::vector<std::string> plain = runs(nullptr);
    for (int threads : {2, 7}) {
        CWWorkerPool pool(threads);
        CWSpeculativeMoves moves(pool);
        moves.SetRoundSizes(8, 64, 0);  // rounds from the first proposal on
        const std::vector<std::string> ahead = runs(&moves);
        for (std::size_t run = 0; run < plain.size(); ++run)
            ASSERT_EQ(ahead[run], plain[run]) << threads << " threads, run " << run;
        EXPECT_EQ(moves.GetWalked() + moves.GetPlain(), 6 * 300);
    }
}

// With no gene left to swap in, the proposal throws as the plain one does,
// with the same state; so does a pool too small for a set at the start.
TEST(SpeculativeMoves, ProposalsThatCannotBeMadeFailAsInTheirPlainLoop)
{
    const Draws& d = kDraws[1];
    CWWorkerPool pool(4);
    for (int setSize : {40, 41}) {
        std::string plainState, aheadState, plainError, aheadError;
        for (bool ahead : {false, true}) {
            Reseed();
            Descent s(d, 40, setSize);
            CWSpeculativeMoves moves(pool);
            s.loop.UseSpeculation(ahead ? &moves : nullptr);
            std::string error;
            try {
                s.loop.Search();
            } catch (const CWException& e) {
                error = e.GetMessage();
            }
            (ahead ? aheadState : plainState) = StateOf(s.jump, s.loop, s.cv);
            (ahead ? aheadError : plainError) = error;
        }
        EXPECT_FALSE(plainError.empty());
        EXPECT_EQ(aheadError, plainError);
        EXPECT_EQ(aheadState, plainState);
    }
}
