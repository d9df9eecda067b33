#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "parallel/WTaskRunner.h"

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
