/*
 * Holds two static helpers of the result tables to known answers: SetsNamed, which puts ascending
 * set numbers into words, and Overlaps, which lists for each set the earlier sets sharing a gene
 * with it. The first is checked on a fixed table, the second against a plain comparison of every
 * pair on seeded random sets.
 */
#include "report/WResultTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

TEST(ResultTables, SetsInWordsJoinThreeOrMoreInARow)
{
    struct Case {
        std::vector<int> sets;
        std::string words;
    };
    const Case cases[] = {
        {{4}, "set 4"},
        {{4, 5}, "sets 4 and 5"},
        {{2, 4, 5}, "sets 2, 4 and 5"},
        {{4, 5, 6}, "sets 4 to 6"},
        {{1, 3, 4, 5, 9}, "sets 1, 3 to 5 and 9"},
        {{6, 7, 8, 9, 10, 12, 13}, "sets 6 to 10, 12 and 13"},
    };
    for (const Case& c : cases) EXPECT_EQ(CWResultTables::SetsNamed(c.sets), c.words);
}

// The earlier sets that share a gene with each set, as comparing every pair gives them.
TEST(ResultTables, OverlapsAreTheEarlierSetsThatShareAGene)
{
    // The fixed seed makes each run repeat the same 50 rounds, so a failing round number can be
    // reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::vector<long long>> genes(static_cast<size_t>(random() % 12));
        for (std::vector<long long>& set : genes)
            if (random() % 4 != 0)  // else not found: no genes
                for (int j = 0; j < 3; ++j) set.push_back(1 + static_cast<long long>(random() % 15));
        // Results number the sets from 1, while the loops below count from 0.
        std::vector<std::vector<int>> expected(genes.size());
        for (size_t k = 0; k < genes.size(); ++k)
            for (size_t e = 0; e < k; ++e)
                if (std::find_first_of(genes[k].begin(), genes[k].end(), genes[e].begin(), genes[e].end()) !=
                    genes[k].end())
                    expected[k].push_back(static_cast<int>(e) + 1);
        EXPECT_EQ(CWResultTables::Overlaps(genes), expected) << "round " << round;
    }
}
