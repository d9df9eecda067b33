#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "api/WTitleInputs.h"
#include "parallel/WPerTaskAnalysis.h"
#include "parallel/WTaskRunner.h"
#include "search/WBrantSearch.h"
#include "stats/WRNG.h"
#include "support/WOutput.h"
#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"

namespace {

// Work whose time varies with the task, so that tasks finish out of order.
long long Slow(long long task)
{
    std::this_thread::sleep_for(std::chrono::microseconds((task * 7919) % 13 * 50));
    return task * task;
}

}  // namespace

TEST(TaskRunner, CommitsInTaskOrderForEveryWorkerCount)
{
    for (int workers : {1, 2, 7}) {
        std::vector<long long> committed;
        std::atomic<long long> inFlight{0};
        std::atomic<long long> most{0};
        CWTaskRunner<long long>::Run(
            3, 60, workers,
            [&](long long task, int worker) {
                EXPECT_GE(worker, 0);
                EXPECT_LT(worker, workers);
                const long long now = ++inFlight;
                for (long long m = most; now > m && !most.compare_exchange_weak(m, now);) {}
                const long long r = Slow(task);
                --inFlight;
                return r;
            },
            [&](long long task, long long& result) {
                EXPECT_EQ(result, task * task);
                committed.push_back(task);
            });
        ASSERT_EQ(committed.size(), 58u) << workers;
        for (size_t k = 0; k < committed.size(); ++k) EXPECT_EQ(committed[k], static_cast<long long>(k) + 3);
        EXPECT_LE(most, workers);
    }
}

TEST(TaskRunner, AFailureComesInItsTurnAfterTheLowerTasks)
{
    for (int workers : {1, 3}) {
        std::vector<long long> committed;
        std::atomic<long long> started{0};
        EXPECT_THROW(CWTaskRunner<long long>::Run(
                         1, 1000, workers,
                         [&](long long task, int) {
                             ++started;
                             if (task == 9) throw std::runtime_error("task 9");
                             return Slow(task);
                         },
                         [&](long long task, long long&) { committed.push_back(task); }, 4),
                     std::runtime_error);
        EXPECT_EQ(committed, (std::vector<long long>{1, 2, 3, 4, 5, 6, 7, 8})) << workers;
        // The window kept the workers near the failure; all have stopped.
        EXPECT_LE(started, 8 + 1 + 4 + workers);
    }

    // A commit that fails stops the run as well.
    std::vector<long long> committed;
    EXPECT_THROW(CWTaskRunner<long long>::Run(
                     1, 100, 4, [](long long task, int) { return task; },
                     [&](long long task, long long&) {
                         if (task == 5) throw std::runtime_error("disk full");
                         committed.push_back(task);
                     }),
                 std::runtime_error);
    EXPECT_EQ(committed.size(), 4u);
}

// Workers with no permutation left help those still running: one permutation
// on four workers scores rounds of its proposals on the three idle ones, with
// the outcome of one worker. Whether a helper joins before the permutation
// ends is up to the scheduler (a loaded machine may run it to the end alone),
// so the run on four workers is repeated until helpers took part, each time
// with the outcome of one.
TEST(TaskRunner, IdleWorkersHelpThePermutationsStillRunning)
{
    testsupport::TempDir dir;
    testsupport::SearchFile ui;
    ui.permutations = 1;
    // A task long enough for the idle workers to come to it (on a loaded machine too).
    ui.stage2_searches = 3000;
    testsupport::WriteFile(dir / "t.marr", testsupport::PlantedData(30, 8, 8, {4, 9, 17}, 5.0, true));
    testsupport::WriteFile(dir / "t_UI.txt", ui.Text());
    auto run = [&](int workers, long long& roundsHelped) {
        CurrentStream() = CWRandomStream(12, 34, 56, 78);  // as a fresh process has it
        CWBrantSearch search;
        std::ostringstream lines;
        CWOutputScope scope(lines);
        CWTitleInputs::Load(search, (dir / "t").string(), 0);
        search.SetSeeds();
        search.StartOriginal();
        CWPerTaskAnalysis analysis(search, workers);
        double outcome = 0.0;
        CWTaskRunner<CWPerTaskAnalysis::Result>::Run(
            1, 1, workers, [&](long long task, int worker) { return analysis.Work(task, worker); },
            [&](long long, CWPerTaskAnalysis::Result& result) {
                EXPECT_FALSE(result.failure);
                outcome = result.outcome;
            },
            0, [&](int) { analysis.Help(); });
        roundsHelped = analysis.GetRoundsHelped();
        return outcome;
    };
    long long roundsHelped = 0;
    const double alone = run(1, roundsHelped);
    for (int attempt = 0; attempt < 50 && roundsHelped == 0; ++attempt) EXPECT_EQ(run(4, roundsHelped), alone);
    EXPECT_GT(roundsHelped, 0);
}
