/*
 * Checks how TaskSeeds turns four run seeds and a task number into a seed tuple. A million tasks
 * are compared directly for duplicates; for the full cycle, the last test turns tuples back into
 * places and argues from a constant step and its greatest common divisor with the limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "parallel/WTaskSeeds.h"

TEST(TaskSeeds, InTheGeneratorsRangesAndDistinctForAMillionTasks)
{
    // The run seeds may lie outside the tuple's own ranges (-7, 2147483647) or be the triple 1, 1,
    // 1 that no task may get.
    for (const auto& run : std::vector<std::vector<int>>{{12, 34, 56, 78}, {1, 1, 1, 0}, {-7, 2147483647, 0, 168}}) {
        std::vector<std::uint64_t> keys;
        keys.reserve(1000000);
        for (long long task = 1; task <= 1000000; ++task) {
            const CWTaskSeeds s = TaskSeeds(run[0], run[1], run[2], run[3], task);
            ASSERT_TRUE(s.i >= 1 && s.i <= 178 && s.j >= 1 && s.j <= 178 && s.k >= 1 && s.k <= 178) << task;
            ASSERT_TRUE(s.l >= 0 && s.l <= 168) << task;
            ASSERT_FALSE(s.i == 1 && s.j == 1 && s.k == 1) << task;
            // Mixed radix: j and k stay below 179 and l below 169, so different tuples give
            // different keys.
            keys.push_back(((std::uint64_t(s.i) * 179 + s.j) * 179 + s.k) * 169 + s.l);
        }
        // adjacent_find compares neighbours only, so equal keys must first be brought together.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "two tasks share a seed tuple";
    }
}

TEST(TaskSeeds, AFixedRuleOfTheSeedsAndTheTaskAlone)
{
    const CWTaskSeeds a = TaskSeeds(12, 34, 56, 78, 1);
    const CWTaskSeeds b = TaskSeeds(12, 34, 56, 78, 1);
    EXPECT_TRUE(a.i == b.i && a.j == b.j && a.k == b.k && a.l == b.l);
    // Other run seeds start elsewhere.
    const CWTaskSeeds c = TaskSeeds(12, 34, 56, 79, 1);
    EXPECT_FALSE(a.i == c.i && a.j == c.j && a.k == c.k && a.l == c.l);
    // The rule's values are part of the results' reproducibility: pinned.
    EXPECT_EQ(std::vector<int>({a.i, a.j, a.k, a.l}), std::vector<int>({26, 71, 117, 41}));
}

TEST(TaskSeeds, DistinctForEveryTaskUpToTheLimitAndRepeatingAfterIt)
{
    // A tuple's place n among the kDistinctTaskSeeds tuples, as the rule lays them out.
    const auto place = [](const CWTaskSeeds& s) {
        // The barred triple 1, 1, 1 has q = 0, so places start from q = 1: the tuple 2, 1, 1, 0 is
        // at place 0.
        const long long q = (s.i - 1) + (s.j - 1) * 178LL + (s.k - 1) * 178LL * 178;
        return (q - 1) * 169 + s.l;
    };
    for (const auto& run : std::vector<std::vector<int>>{{12, 34, 56, 78}, {-7, 2147483647, 0, 168}}) {
        const auto seeds = [&run](long long task) { return TaskSeeds(run[0], run[1], run[2], run[3], task); };
        // Task t is at base + t x step modulo the limit: a step prime to the
        // limit gives tasks 1 .. limit all different places.
        long long step = (place(seeds(2)) - place(seeds(1)) + kDistinctTaskSeeds) % kDistinctTaskSeeds;
        // Adding the limit before the remainder keeps a wrapped difference from going negative:
        // from place limit - 1 to place 1 gives 2.
        for (long long t = 3; t <= 50; ++t)
            EXPECT_EQ((place(seeds(t)) - place(seeds(t - 1)) + kDistinctTaskSeeds) % kDistinctTaskSeeds, step);
        // Euclid's algorithm: a ends as the common divisor. A step of 0 skips the loop, leaves a
        // at the limit and fails too.
        long long a = kDistinctTaskSeeds;
        while (step != 0) {
            const long long r = a % step;
            a = step;
            step = r;
        }
        EXPECT_EQ(a, 1) << "the step shares a factor with the number of tuples";
        for (const long long t : {1LL, 2LL, 12345LL, kDistinctTaskSeeds - 1}) {
            const CWTaskSeeds s = seeds(t);
            const CWTaskSeeds again = seeds(t + kDistinctTaskSeeds);
            EXPECT_TRUE(s.i == again.i && s.j == again.j && s.k == again.k && s.l == again.l) << t;
        }
    }
}
