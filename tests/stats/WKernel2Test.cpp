/*
 * Checks CWKernel2 on pairs of vectors, on pairs of matrix columns over a gene list, and on
 * columns reached through a permutation. The expected values are the sum of squared differences
 * raised to p / 2, so p = 1 gives the plain distance and p = 2 its square, while p = 0 gives 1
 * even for equal arguments. The overload on matrix columns serves as the reference for the one
 * with a permutation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "stats/WKernel2.h"
#include "testsupport/Sets.h"

using namespace testsupport;

namespace {
CWVector<double> Vec(std::initializer_list<double> values)
{
    CWVector<double> v(static_cast<int>(values.size()));
    // CWVector counts its elements from 1.
    int i = 1;
    for (double x : values) v[i++] = x;
    return v;
}

// 3 genes by 4 slides.
CWVectorArray<double> Matrix()
{
    // Genes 1 and 2 differ by 3 and 4 between slides 1 and 2, which makes that distance 5; gene 3
    // is equal there and adds nothing.
    const double values[3][4] = {{0.0, 3.0, 1.5, -2.0}, {0.0, 4.0, 2.5, 7.0}, {1.0, 1.0, -1.0, 0.25}};
    CWVectorArray<double> X(3, 4);
    for (int g = 1; g <= 3; ++g)
        for (int s = 1; s <= 4; ++s) X[g][s] = values[g - 1][s - 1];
    return X;
}
}  // namespace

TEST(Kernel, VectorDistanceExamples)
{
    struct Case {
        double p;
        CWVector<double> x, y;
        double expected;
    };
    const Case cases[] = {
        {1.0, Vec({0, 0}), Vec({3, 4}), 5.0},
        {2.0, Vec({0, 0}), Vec({3, 4}), 25.0},
        {0.5, Vec({0, 0}), Vec({3, 4}), std::pow(25.0, 0.25)},
        {1.0 + 1e-11, Vec({0, 0}), Vec({3, 4}), 5.0},  // within the square-root band
        {3.0, Vec({1, 2}), Vec({1, 2}), 0.0},
        {1.0, Vec({1, 2}), Vec({1, 2}), 0.0},
        {0.0, Vec({1, 2}), Vec({1, 2}), 1.0},
        {0.0, Vec({0, 0}), Vec({3, 4}), 1.0},
        {1.0, Vec({0}), Vec({3, 4}), 3.0},  // only the positions of x count
    };
    for (const Case& c : cases) EXPECT_EQ(CWKernel2(c.p).L(c.x, c.y), c.expected) << "p = " << c.p;
}

TEST(Kernel, MatrixColumnsOnListedGenes)
{
    const CWVectorArray<double> X = Matrix();
    const CWKernel2 k1(1.0);
    const CWKernel2 k2(2.0);
    EXPECT_EQ(k1.L(Genes({1, 2}), 1, 2, X), 5.0);
    // Swapping both the genes and the slides leaves 9 + 16 = 25 as it was.
    EXPECT_EQ(k2.L(Genes({2, 1}), 2, 1, X), 25.0);
    // Squared differences added in gene order: 1.5^2 + 1.5^2 + 2^2.
    EXPECT_EQ(k2.L(Genes({1, 2, 3}), 2, 3, X), (2.25 + 2.25) + 4.0);
    EXPECT_EQ(k1.L(Genes({3}), 1, 2, X), 0.0);
    // With no genes the sum stays 0, so p = 1 gives 0 but p = 0 still gives 1.
    EXPECT_EQ(k1.L(Genes({}), 1, 4, X), 0.0);
    EXPECT_EQ(CWKernel2(0.0).L(Genes({}), 1, 4, X), 1.0);
}

TEST(Kernel, PermutedColumns)
{
    const CWVectorArray<double> X = Matrix();
    const CWVector<int> genes = Genes({3, 1, 2});
    CWArray<int> identity(1, 4);
    for (int s = 1; s <= 4; ++s) identity[s] = s;
    CWArray<int> reversed(1, 4);
    for (int s = 1; s <= 4; ++s) reversed[s] = 5 - s;
    for (double p : {0.5, 1.0, 2.0}) {
        const CWKernel2 k(p);
        for (int s = 1; s <= 4; ++s)
            for (int t = 1; t <= 4; ++t) {
                EXPECT_EQ(k.L(genes, s, t, X, identity), k.L(genes, s, t, X));
                // Slide s stands for column 5 - s here, so the pair (1, 3) must read columns 4 and
                // 2.
                EXPECT_EQ(k.L(genes, s, t, X, reversed), k.L(genes, 5 - s, 5 - t, X));
            }
    }
}
