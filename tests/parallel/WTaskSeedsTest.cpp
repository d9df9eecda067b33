#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "parallel/WTaskSeeds.h"

TEST(TaskSeeds, InTheGeneratorsRangesAndDistinctForAMillionTasks)
{
    for (const auto& run : std::vector<std::vector<int>>{{12, 34, 56, 78}, {1, 1, 1, 0}, {-7, 2147483647, 0, 168}}) {
        std::vector<std::uint64_t> keys;
        keys.reserve(1000000);
        for (long long task = 1; task <= 1000000; ++task) {
            const CWTaskSeeds s = TaskSeeds(run[0], run[1], run[2], run[3], task);
            ASSERT_TRUE(s.i >= 1 && s.i <= 178 && s.j >= 1 && s.j <= 178 && s.k >= 1 && s.k <= 178) << task;
            ASSERT_TRUE(s.l >= 0 && s.l <= 168) << task;
            ASSERT_FALSE(s.i == 1 && s.j == 1 && s.k == 1) << task;
            keys.push_back(((std::uint64_t(s.i) * 179 + s.j) * 179 + s.k) * 169 + s.l);
        }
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
