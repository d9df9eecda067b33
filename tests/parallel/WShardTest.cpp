/*
 * Checks the text form of a shard, a range of permutations with their outcomes. Each test alters
 * one filled shard, writes it with Text and gives that text to Parse, which either fills a second
 * shard or returns false with an error.
 */
#include <gtest/gtest.h>

#include <string>

#include "parallel/WShard.h"

namespace {

// The fields agree with each other: two genes in a set of size 2, one statistic for the one set,
// and two outcomes for permutations 2 to 3.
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
        // Comparing the texts also covers the fields not compared singly above.
        EXPECT_EQ(read.Text(), shard.Text());
    }
}

TEST(Shard, EveryAnalysisModeIsAKindAndOnlyTheStudyIsMode1)
{
    // A mode has one spelling: "analysis 03" and "analysis +3" are refused although both could be
    // read as 3.
    struct Case {
        std::string kind;
        bool taken;
    } cases[] = {
        {"analysis 0", true},   {"analysis 2", true},  {"analysis 3", true},   {"analysis -1", true},
        {"analysis 7", true},   {"analysis 1", false}, {"analysis", false},    {"analysis 03", false},
        {"analysis +3", false}, {"analysis x", false}, {"analysis 3 ", false},
    };
    for (const Case& c : cases) {
        CWShard shard = AnalysisShard();
        shard.identity.kind = c.kind;
        CWShard read;
        std::string error;
        EXPECT_EQ(CWShard::Parse(shard.Text(), read, error), c.taken) << c.kind << ": " << error;
        if (!c.taken) {
            EXPECT_NE(error.find("is no kind of run"), std::string::npos) << c.kind << ": " << error;
        }
        // No case uses 99, so a mode left unset would give another kind below.
        int mode = 99;
        if (c.taken) {
            EXPECT_TRUE(CWRunIdentity::AnalysisMode(c.kind, mode));
            EXPECT_EQ(CWRunIdentity::AnalysisKind(mode), c.kind);
        }
    }
}
