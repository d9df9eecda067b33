#include <gtest/gtest.h>

#include <vector>

#include "stats/WDistancePlan.h"
#include "stats/WRandomSelection.h"

namespace {
// Draws given slide by slide, and what the plan numbers for them: the terms
// (AB, AA, BB, draw after draw) then, over the pairs in use, each pair's
// 0-based data columns, or over all pairs the places in use and the chunks'
// ready counts; the normalisers per number, padding included.
struct PlanCase {
    const char* what;
    int A, B;
    std::vector<std::vector<int>> slidesA, slidesB;  // per draw
    bool reversedSlides;                             // slide s read from column A + B + 1 - s
    bool allPairs;
    int highestColumn;
    std::vector<int> numbers;
    std::vector<double> norms;
};

const PlanCase kPlans[] = {
    // Pairs numbered as the terms first name them, either order of a pair
    // the same number; columns through the slide order.
    {"pairs in use, by table",
     4,
     4,
     {{2, 1}, {1, 2}},
     {{6, 5}, {5, 6}},
     true,
     false,
     8,
     {0, 1, 2, 3, 3, 2, 1, 0, 4, 4, 5, 5, 6, 6, 7, 7, 7, 3, 2, 3, 2, 3, 6, 2},
     {4, 4, 4, 4, 1, 2, 1, 1}},
    // Every pair in use: terms name places of data columns c < d in row
    // order; the padding names the spare place 8.
    {"all pairs",
     2,
     2,
     {{1, 2}},
     {{3, 4}},
     false,
     true,
     4,
     {1, 2, 3, 4, 0, 5, 6, 0, 1, 2, 3, 4, 5, 8},
     {1, 4, 4, 4, 4, 2, 1, 1}},
    // Too many slides for a table of all pairs: the pairs in use by their sorted order.
    {"pairs in use, sorted",
     600,
     600,
     {{3, 1}},
     {{700, 650}},
     false,
     false,
     700,
     {4, 3, 2, 1, 0, 5, 0, 0, 0, 2, 2, 649, 2, 649, 699, 649, 699, 699},
     {1, 4, 4, 4, 4, 2, 1, 1}},
};

// The numbers of a plan are what the rows and the sums over draws are laid
// out by, and every plan built gets a new number; the same draws built again
// are numbered the same.
TEST(DistancePlan, NumbersThePairsAndTermsOfItsDraws)
{
    for (const PlanCase& c : kPlans) {
        SCOPED_TRACE(c.what);
        std::vector<CWRandomSelection> selA, selB;
        for (std::size_t f = 0; f < c.slidesA.size(); ++f) {
            selA.emplace_back(1, c.A);
            selB.emplace_back(c.A + 1, c.A + c.B);
            for (std::size_t i = 0; i < c.slidesA[f].size(); ++i)
                selA.back()[1 + static_cast<int>(i)] = c.slidesA[f][i];
            for (std::size_t i = 0; i < c.slidesB[f].size(); ++i)
                selB.back()[c.A + 1 + static_cast<int>(i)] = c.slidesB[f][i];
        }
        CWRandomSelection perm(1, c.A + c.B);
        if (c.reversedSlides)
            for (int s = 1; s <= c.A + c.B; ++s) perm[s] = c.A + c.B + 1 - s;
        const CWDistancePlanInput input{.A = c.A,
                                        .B = c.B,
                                        .samples = static_cast<int>(c.slidesA.size()),
                                        .slidesA = static_cast<int>(c.slidesA[0].size()),
                                        .slidesB = static_cast<int>(c.slidesB[0].size()),
                                        .selectionsA = selA,
                                        .selectionsB = selB,
                                        .perm = perm,
                                        .normAB = 4.0,
                                        .normAA = 1.0,
                                        .normBB = 2.0};
        CWDistancePlan plan;
        for (int built = 1; built <= 2; ++built) {
            plan.Build(input);
            EXPECT_EQ(plan.GetNumber(), built);
            EXPECT_EQ(plan.UsesAllPairs(), c.allPairs);
            EXPECT_EQ(plan.GetPairs(), 6);
            EXPECT_EQ(plan.GetStride(), 8);
            EXPECT_EQ(plan.GetHighestColumn(), c.highestColumn);
            EXPECT_EQ(plan.GetNumbers(), c.numbers);
            const double* const norms = c.allPairs ? plan.GetUsedNorms() : plan.GetPairNorms();
            EXPECT_EQ(std::vector<double>(norms, norms + plan.GetStride()), c.norms);
        }
    }
}
}  // namespace
