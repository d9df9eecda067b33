#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "engine/WLoop.h"
#include "engine/WODJumpLoop.h"
#include "engine/WSAJumpLoop.h"
#include "engine/WSpeculativeMoves.h"
#include "stats/WCrossValidation3.h"
#include "support/WException.h"
#include "support/WOutput.h"
#include "support/WRunScope.h"
#include "support/WStop.h"
#include "support/WWorkerPool.h"
#include "testsupport/Engine.h"
#include "testsupport/Expectations.h"

using namespace testsupport;

TEST(IWLoop, DefaultsAndFlag)
{
    IWLoop loop;
    EXPECT_EQ(loop.EmergencyStopRequested(), 0);
    loop.Run();
    loop.SetEmergencyStopFlag(1);
    EXPECT_EQ(loop.EmergencyStopRequested(), 1);
    ExpectThrows<CWException>([&] { loop.CreateNewCrossValidation(); },
                              "IWLoop::CreateNewCrossValidation:Why did you call me???");
}

namespace {

// Each loop, plain and with its proposals scored ahead on a pool, under a
// run scope whose stop is requested.
struct LoopKind {
    const char* name;
    bool annealing;
    bool stages;  // annealing: through the stages (else the initial stage alone)
};

const LoopKind kLoops[] = {
    {"descent", false, false},
    {"annealing, initial stage", true, false},
    {"annealing, stages", true, true},
};

// Runs of `proposals` proposals each; the stop is requested before the
// second (`runs` 2) or the only one. Returns the proposal of the run the loop
// was at when it stopped, -1 when it did not stop.
int StoppedAt(const LoopKind& r, CWWorkerPool* pool, int proposals, int runs)
{
    Reseed(5, 6, 7, 8);
    CWVectorArray<double> X = SeparatingMatrix(40, 6, 6, {3, 7, 11, 19});
    CWCrossValidation3 cv(6, 6, 3, 3, 8);
    cv.SetCVLevel(1);
    cv.SetCVFreq(3);
    std::unique_ptr<CWSpeculativeMoves> moves = pool ? std::make_unique<CWSpeculativeMoves>(*pool) : nullptr;
    CWStopToken stop;
    CWRunScope scope(CWRunSinks{}, stop);
    std::ostringstream lines;
    CWOutputScope capture(lines);
    int proposal = 0;
    try {
        if (!r.annealing) {
            CWODJump jump(40, 3, &X, &cv);
            CWODJumpLoop loop(&jump, 36, proposals);
            loop.UseSpeculation(moves.get());
            for (int run = 1; run <= runs; ++run) {
                if (run == runs) stop.Request();
                loop.Search(proposal);
            }
        } else {
            CWSAJump jump(40, 3, 1.0, 0.001, 0.95, &X, &cv);
            CWSAJumpLoop loop(&jump, r.stages ? 1 : proposals, r.stages ? proposals : 1, 1000000, 1);
            loop.UseSpeculation(moves.get());
            for (int run = 1; run <= runs; ++run) {
                if (run == runs) stop.Request();
                loop.RunInitialStage(proposal);
                int stage = 0;
                if (r.stages) loop.RunStages(stage, proposal);
            }
        }
    } catch (const CWStopped&) {
        return proposal;
    }
    return -1;
}

}  // namespace

// The loops check for a stop at least every 10,000 proposals, counted over
// their runs (a run of few proposals after another stops when the count is
// due, not a whole interval later), whether they score ahead or not.
TEST(IWLoop, ALongRunStopsWithinTenThousandProposals)
{
    static_assert(IWLoop::kStopCheckEvery <= 10000);
    CWWorkerPool pool(3);
    for (const LoopKind& r : kLoops)
        for (CWWorkerPool* p : {static_cast<CWWorkerPool*>(nullptr), &pool}) {
            SCOPED_TRACE(testing::Message() << r.name << (p ? ", ahead" : ", plain"));
            const int longRun = StoppedAt(r, p, 2000000, 1);
            EXPECT_GT(longRun, 0);
            EXPECT_LE(longRun, 10000);
            const int before = IWLoop::kStopCheckEvery * 3 / 4;
            const int second = StoppedAt(r, p, before, 2);
            EXPECT_GT(second, 0);
            // About kStopCheckEvery - before (a walk ahead may pass over a
            // few rejected proposals of a round before the check).
            EXPECT_LT(second, IWLoop::kStopCheckEvery / 2);
        }
}
