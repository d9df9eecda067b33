#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/WWorkerPool.h"

// Every item of every round is done exactly once, by the workers taking part,
// and what they wrote is there when Run returns; rounds of any size, block,
// thread count and number of workers taking part.
TEST(WorkerPool, EveryItemOnceInEveryRound)
{
    for (int threads : {1, 2, 7}) {
        CWWorkerPool pool(threads);
        EXPECT_EQ(pool.GetThreads(), threads);
        std::vector<int> done;
        for (int round = 0; round < 300; ++round) {
            const int items = round % 37;
            done.assign(items, 0);
            const int participants = round % 3 == 0 ? 0 : 1 + round % threads;  // 0: all
            pool.Run(
                items, 1 + round % 4,
                [&](int worker, int first, int end) {
                    EXPECT_GE(worker, 0);
                    EXPECT_LT(worker, participants == 0 ? threads : participants);
                    EXPECT_LE(end - first, 1 + round % 4);
                    for (int i = first; i < end; ++i) done[i] += 1 + round;
                },
                participants);
            for (int i = 0; i < items; ++i) ASSERT_EQ(done[i], 1 + round) << threads << " threads, item " << i;
        }
    }
}

// A cut stops the handing out: every item up to the cut is done once, and
// beyond it only the items already in hand (here each waits for the cut), at
// most one per other worker, none of them wanted.
TEST(WorkerPool, ACutEndsTheRoundAfterTheChunksInHand)
{
    const int threads = 4;
    CWWorkerPool pool(threads);
    for (int cut : {0, 1, 17, 398, 399}) {
        std::vector<std::atomic<int>> done(400);
        std::atomic<bool> cutDone{false};
        std::atomic<int> beyond{0};
        std::atomic<int> wanted{0};
        pool.Run(400, 1, [&](int, int first, int end) {
            for (int i = first; i < end; ++i) {
                if (i > cut) {
                    while (!cutDone.load()) std::this_thread::yield();
                    beyond.fetch_add(1);
                    if (pool.Wanted(i)) wanted.fetch_add(1);
                    continue;
                }
                done[i].fetch_add(1);
                if (i == cut) {
                    pool.Cut(i);
                    cutDone.store(true);
                }
            }
        });
        for (int i = 0; i <= cut; ++i) ASSERT_EQ(done[i].load(), 1) << "cut " << cut << ", item " << i;
        EXPECT_LE(beyond.load(), threads - 1) << "cut " << cut;
        EXPECT_EQ(wanted.load(), 0) << "cut " << cut;
    }
}

// Helpers without a round go to sleep after their spin, and the next round
// wakes them; a failure of the caller's work comes back once the helpers'
// chunks are done.
TEST(WorkerPool, HelpersSleepBetweenRoundsAndWakeForTheNext)
{
    const int threads = 3;
    CWWorkerPool pool(threads, std::chrono::microseconds(500));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pool.GetSleepers() < threads - 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(pool.GetSleepers(), threads - 1);
    std::atomic<int> helped{0};
    std::atomic<int> done{0};
    for (int round = 0; round < 200 && helped.load() == 0; ++round)
        pool.Run(64, 1, [&](int worker, int first, int end) {
            if (worker > 0) helped.fetch_add(1);
            done.fetch_add(end - first);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        });
    EXPECT_GT(helped.load(), 0);
    EXPECT_EQ(done.load() % 64, 0);

    std::atomic<int> finished{0};
    EXPECT_THROW(pool.Run(50, 1,
                          [&](int worker, int, int) {
                              if (worker == 0) throw std::runtime_error("failed");
                              std::this_thread::sleep_for(std::chrono::microseconds(50));
                              finished.fetch_add(1);
                          }),
                 std::runtime_error);
    const int after = finished.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(finished.load(), after);  // nothing was still running when Run gave the failure back
}

// A pool without helpers of its own takes threads that serve it: each helps
// its rounds until the pool is closed, and a closed pool takes none until it
// is opened again.
TEST(WorkerPool, AThreadThatServesAPoolHelpsUntilItCloses)
{
    CWWorkerPool pool(3, std::chrono::microseconds(2000), 0);
    EXPECT_EQ(pool.GetHelpers(), 0);
    for (int pass = 0; pass < 2; ++pass) {
        std::atomic<int> served{0};
        std::thread helper([&] { served.store(pool.Serve() ? 1 : -1); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pool.GetHelpers() < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_EQ(pool.GetHelpers(), 1);
        std::atomic<int> helped{0};
        std::vector<int> done(64, 0);
        for (int round = 0; round < 2000 && helped.load() == 0; ++round) {
            std::fill(done.begin(), done.end(), 0);
            pool.Run(64, 1, [&](int worker, int first, int end) {
                if (worker > 0) helped.fetch_add(1);
                for (int i = first; i < end; ++i) ++done[i];
                std::this_thread::sleep_for(std::chrono::microseconds(5));
            });
            for (int i = 0; i < 64; ++i) ASSERT_EQ(done[i], 1);
        }
        EXPECT_GT(helped.load(), 0);
        pool.Close();
        helper.join();
        EXPECT_EQ(served.load(), 1);
        EXPECT_EQ(pool.GetHelpers(), 0);
        EXPECT_FALSE(pool.Serve());
        pool.Open();
    }
}
