#include <gtest/gtest.h>

#include <string>

#include "parallel/WShard.h"

namespace {

CWShard AnalysisShard()
{
    CWShard shard;
    shard.identity = {"analysis 0", "per-task", std::string(64, 'a'), std::string(64, 'b'), 5};
    shard.parameterLines = {"set_size: 2"};
    shard.setSize = 2;
    shard.genes = {{1, 2}};
    shard.statistics = {0.5};
    shard.first = 2;
    shard.last = 3;
    shard.outcomes = {0.25, -1.5};
    return shard;
}

}  // namespace

TEST(Shard, WhatTextWritesParseReadsBack)
{
    // Seeds as a run gives them, and those of a shard that never set them:
    // every shard Text writes is one Parse takes.
    for (const std::array<int, 4>& seeds : {std::array<int, 4>{12, 34, 56, 78}, std::array<int, 4>{}}) {
        CWShard shard = AnalysisShard();
        shard.seeds = seeds;
        CWShard read;
        std::string error;
        ASSERT_TRUE(CWShard::Parse(shard.Text(), read, error)) << error;
        EXPECT_EQ(read.seeds, seeds);
        EXPECT_EQ(read.outcomes, shard.outcomes);
        EXPECT_EQ(read.Text(), shard.Text());
    }
}
