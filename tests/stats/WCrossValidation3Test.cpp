/*
 * Checks the two-group draw scoring of CWCrossValidation3 against values worked out independently
 * of it. Slides 1 to A form the first group and A+1 to A+B the second. The helpers read an
 * object's draws back as slide numbers and score them straight from the matrix columns, and the
 * tests compare that with CalculateDistance by exact equality, so the order of additions and
 * divisions matters. Construction and renewal leave the draws in the object, while the random
 * numbers come from the shared GlobalRNG. Tests of its use therefore save the generator, run the
 * call, put the saved state back and replay the picks one by one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "stats/WCrossValidation3.h"
#include "stats/WRNG.h"
#include "support/WException.h"
#include "testsupport/Expectations.h"
#include "testsupport/Sets.h"

using namespace testsupport;

namespace {
// Genes-by-slides matrix with reproducible, distinct values.
CWVectorArray<double> Matrix(int genes, int slides)
{
    CWVectorArray<double> X(genes, slides);
    for (int g = 1; g <= genes; ++g)
        for (int s = 1; s <= slides; ++s) X[g][s] = std::sin(0.7 * g + 1.3 * s * s) * (1.0 + 0.1 * g);
    return X;
}

// Reads draw f of group A as slide numbers. Selections are indexed from 1, and the drawn slides
// are the first GetSlidesA() entries of an order of the whole group. A zero or negative count
// gives an empty vector.
std::vector<int> DrawA(const CWCrossValidation3& cv, int f)
{
    std::vector<int> v;
    for (int i = 1; i <= cv.GetSlidesA(); ++i) v.push_back(cv.GetSelectionA(f)[i]);
    return v;
}

// Group B's selection is indexed from GetFirstIndex(), not from 1, so the drawn slides sit at
// first, first + 1 and so on. With A = 5 and two slides drawn, these are entries 6 and 7.
std::vector<int> DrawB(const CWCrossValidation3& cv, int f)
{
    const int first = cv.GetSelectionB(f).GetFirstIndex();
    std::vector<int> v;
    for (int j = 0; j < cv.GetSlidesB(); ++j) v.push_back(cv.GetSelectionB(f)[first + j]);
    return v;
}

// The per-draw score written out on the data columns themselves.
double DirectScore(const std::vector<int>& a, const std::vector<int>& b, const CWVector<int>& genes,
                   const CWVectorArray<double>& X, const CWArray<int>& perm, double p)
{
    // Distance of two slides over the gene set: the squared differences are added in gene-set
    // order and raised to p/2. The case p = 1 takes sqrt rather than pow because the results are
    // compared exactly and the two need not round alike.
    auto L = [&](int s, int t) {
        double sum = 0.0;
        for (int i = 1; i <= genes.GetSize(); ++i) {
            const double d = X[genes[i]][perm[s]] - X[genes[i]][perm[t]];
            sum += d * d;
        }
        return p == 1.0 ? std::sqrt(sum) : std::pow(sum, p / 2.0);
    };
    // Each term is divided by its pair count before it is added. Adding first and dividing once at
    // the end could change the last bits and break the exact comparisons. An empty group makes a
    // divisor zero, but then its loops don't run and no division happens.
    const double na = static_cast<double>(a.size());
    const double nb = static_cast<double>(b.size());
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) ab += L(a[i], b[j]) / (na * nb);
    // Within a group each unordered pair is counted once, yet the divisor is the full square of
    // the group size. Three slides give 3 terms, each divided by 9.
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) aa += L(a[i], a[j]) / (na * na);
    for (std::size_t i = 0; i < b.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) bb += L(b[i], b[j]) / (nb * nb);
    return (ab - aa - bb) * 2.0;
}

// Slide order for scores without a permutation: position s reads data column s.
CWArray<int> Identity(int n)
{
    CWArray<int> perm(1, n);
    for (int s = 1; s <= n; ++s) perm[s] = s;
    return perm;
}

// Sorts a copy of entries first to last and compares it with low to high, so a duplicate, a gap, a
// value out of range or a wrong number of entries all give false.
bool IsPermutation(const CWArray<int>& a, int first, int last, int low, int high)
{
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(a[i]);
    std::sort(v.begin(), v.end());
    std::vector<int> expected;
    for (int x = low; x <= high; ++x) expected.push_back(x);
    return v == expected;
}

// Compares the whole order of both groups for each draw, not just the slides drawn, because the
// next renewal picks from the order left behind. Draws count from 1 in the object and from 0 in
// the vectors, hence f - 1.
bool SameSelections(const CWCrossValidation3& x, const std::vector<CWRandomSelection>& a,
                    const std::vector<CWRandomSelection>& b)
{
    for (int f = 1; f <= x.GetK(); ++f) {
        for (int i = 1; i <= x.GetA(); ++i)
            if (x.GetSelectionA(f)[i] != a[f - 1][i]) return false;
        for (int i = x.GetA() + 1; i <= x.GetA() + x.GetB(); ++i)
            if (x.GetSelectionB(f)[i] != b[f - 1][i]) return false;
    }
    return true;
}
}  // namespace

TEST(CrossValidation, ConstructionModes)
{
    // The first five numbers are the constructor's arguments, the others what the object must
    // report. slidesA and slidesB are the slides in use, while storedA and storedB are the kept
    // draw sizes. They differ when all slides are used: asking for 4 and 2 of 4 + 4 uses 4 and 4
    // but still stores 4 and 2.
    struct Case {
        int A, B, nA, nB, K;
        int level, samples, slidesA, slidesB, storedA, storedB;
    };
    // A request larger than its group replaces both sizes by integer halves, so 5 and 6 slides
    // give 2 and 3, and a group of one slide gives 0. A request equal to its group instead turns
    // draws off, with level -1 and one sample.
    const Case cases[] = {
        {4, 4, 2, 2, 3, 1, 3, 2, 2, 2, 2},   // draws of 2 + 2
        {4, 4, 4, 2, 3, -1, 1, 4, 4, 4, 2},  // nA = A: all slides, one draw
        {4, 4, 1, 4, 7, -1, 1, 4, 4, 1, 4},  // nB = B
        {5, 6, 6, 3, 2, 1, 2, 2, 3, 2, 3},   // nA > A: halves of both groups
        {5, 6, 5, 7, 2, 1, 2, 2, 3, 2, 3},   // nB > B wins over nA = A
        {4, 1, 2, 5, 2, 1, 2, 2, 0, 2, 0},   // halving a group of one slide
    };
    for (const Case& c : cases) {
        CWCrossValidation3 cv(c.A, c.B, c.nA, c.nB, c.K);
        SCOPED_TRACE(testing::Message() << c.A << "," << c.B << "," << c.nA << "," << c.nB << "," << c.K);
        EXPECT_EQ(cv.GetLevel(), c.level);
        EXPECT_EQ(cv.GetSamples(), c.samples);
        EXPECT_EQ(cv.GetSlidesA(), c.slidesA);
        EXPECT_EQ(cv.GetSlidesB(), c.slidesB);
        EXPECT_EQ(cv.GetNA(), c.storedA);
        EXPECT_EQ(cv.GetNB(), c.storedB);
        EXPECT_EQ(cv.GetFrequency(), 1);
        EXPECT_TRUE(IsPermutation(cv.GetSlidePermutation(), 1, c.A + c.B, 1, c.A + c.B));
        for (int s = 1; s <= c.A + c.B; ++s) EXPECT_EQ(cv.GetSlidePermutation()[s], s);
        // All K selections must exist even where only one sample is in use, and each must hold its
        // whole group, with the second group's numbers starting at A + 1.
        for (int f = 1; f <= c.K; ++f) {
            EXPECT_TRUE(IsPermutation(cv.GetSelectionA(f), 1, c.A, 1, c.A));
            EXPECT_TRUE(IsPermutation(cv.GetSelectionB(f), c.A + 1, c.A + c.B, c.A + 1, c.A + c.B));
        }
    }
}

TEST(CrossValidation, NoCrossValidationStaysOffAndRestoresSelections)
{
    CWCrossValidation3 cv(6, 5, 2, 2, 4);
    cv.SetNoCrossValidation();
    EXPECT_EQ(cv.GetLevel(), -1);
    EXPECT_EQ(cv.GetSamples(), 1);
    // Switching off also puts the selections back into ascending order, so the single draw left
    // covers slides 1 to 6 and 7 to 11.
    for (int f = 1; f <= 4; ++f) {
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(cv.GetSelectionA(f)[i], i);
        for (int i = 7; i <= 11; ++i) EXPECT_EQ(cv.GetSelectionB(f)[i], i);
    }
    // A positive level alone is stored but doesn't bring the draws back. Only SetCrossValidation
    // restores the 4 samples and the draw size of 2, whereas level -1 is enough to switch them off
    // again.
    cv.SetCVLevel(3);
    EXPECT_EQ(cv.GetLevel(), 3);
    EXPECT_EQ(cv.GetSamples(), 1);
    EXPECT_EQ(cv.GetSlidesA(), 6);
    cv.SetCrossValidation();
    EXPECT_EQ(cv.GetLevel(), 1);
    EXPECT_EQ(cv.GetSamples(), 4);
    EXPECT_EQ(cv.GetSlidesA(), 2);
    cv.SetCVLevel(-1);
    EXPECT_EQ(cv.GetSamples(), 1);
    EXPECT_EQ(cv.GetSlidesB(), 5);
}

TEST(CrossValidation, WithoutDrawsAllSlidesAreScoredAlsoForNoDrawsAsked)
{
    // K of 0 asks for no draws; without cross-validation the one draw used is
    // still there and holds every slide.
    const CWVectorArray<double> X = Matrix(3, 8);
    const CWVector<int> genes = Genes({3, 1});
    // The baseline asks for one draw. As nA equals A, it scores all 5 + 3 slides, which is what
    // the two objects with K = 0 must reproduce through both calculation methods.
    CWCrossValidation3 one(5, 3, 5, 2, 1);
    const double expected = one.CalculateDistanceReference(genes, X);
    CWCrossValidation3 off(5, 3, 5, 2, 0);
    CWCrossValidation3 switchedOff(5, 3, 2, 2, 0);
    EXPECT_EQ(switchedOff.CalculateDistance(genes, X), 0.0);  // draws on, none to average
    switchedOff.SetCVLevel(-1);
    for (CWCrossValidation3* cv : {&off, &switchedOff}) {
        EXPECT_EQ(cv->GetSamples(), 1);
        EXPECT_EQ(cv->CalculateDistanceReference(genes, X), expected);
        EXPECT_EQ(cv->CalculateDistance(genes, X), expected);
    }
}

// A renewal draws its numbers in passes of many; the picks and the generator
// afterwards are those of one number at a time: draw 1 A, draw 1 B, draw 2 A,
// ... from the order left before. Fewer numbers than a pass takes, about a
// thousand, and more than one pass's buffer; renewed twice, so that the
// second starts from drawn orders and a buffer already there.
TEST(CrossValidation, NewDrawsUseTheGeneratorGroupByGroup)
{
    struct Shape {
        int A, B, nA, nB, K;
    };
    // The shapes need 4 * (3 + 2) = 20, 100 * (5 + 5) = 1000 and 300 * (10 + 10) = 6000 picks per
    // renewal.
    for (const Shape c : {Shape{7, 6, 3, 2, 4}, Shape{42, 37, 5, 5, 100}, Shape{42, 37, 10, 10, 300}}) {
        SCOPED_TRACE(testing::Message() << c.nA << "+" << c.nB << " of " << c.A << "+" << c.B << ", " << c.K);
        CWCrossValidation3 cv(c.A, c.B, c.nA, c.nB, c.K);
        for (int renewal = 0; renewal < 2; ++renewal) {
            // The orders are copied before the renewal, since the replay has to start from the
            // same state that the renewal starts from.
            std::vector<CWRandomSelection> a, b;
            for (int f = 1; f <= c.K; ++f) {
                a.push_back(cv.GetSelectionA(f));
                b.push_back(cv.GetSelectionB(f));
            }
            const CWRNG before = GlobalRNG();
            cv.CreateNewCrossValidation();
            const CWRNG after = GlobalRNG();
            // Rewinding lets the replay consume the same numbers as the renewal. If both end in
            // the same generator state, the renewal took neither more nor fewer numbers than the
            // single picks.
            GlobalRNG() = before;
            for (int f = 0; f < c.K; ++f) {
                // k goes back to 0 for each group of each draw, because every such selection
                // starts afresh on the order it finds.
                int k = 0;
                for (int n = 0; n < c.nA; ++n) a[f].RandomlySelectNoRepetition(k);
                k = 0;
                for (int n = 0; n < c.nB; ++n) b[f].RandomlySelectNoRepetition(k);
            }
            EXPECT_TRUE(after == GlobalRNG());
            EXPECT_TRUE(SameSelections(cv, a, b));
        }
    }
}

// The same for a slide permutation, of fewer slides than a pass takes and of more.
TEST(CrossValidation, PermutedSlidesUseTheGeneratorInOrder)
{
    for (const int A : {5, 42, 300}) {
        SCOPED_TRACE(A);
        CWCrossValidation3 cv(A, A, 2, 2, 1);
        for (int round = 0; round < 2; ++round) {
            // This must be a copy: the replay works on the order from before PermuteSlides, which
            // changes the object's own. In the second round that order is already a permuted one.
            CWRandomSelection replay = cv.GetSlidePermutation();
            const CWRNG before = GlobalRNG();
            cv.PermuteSlides();
            const CWRNG after = GlobalRNG();
            GlobalRNG() = before;
            int k = 0;
            // All 2 * A slides are picked, the last one included although no choice remains for
            // it, so the generator state matches only if PermuteSlides also makes that pick.
            for (int m = 0; m < 2 * A; ++m) replay.RandomlySelectNoRepetition(k);
            EXPECT_TRUE(after == GlobalRNG());
            for (int s = 1; s <= 2 * A; ++s) ASSERT_EQ(cv.GetSlidePermutation()[s], replay[s]) << "slide " << s;
        }
    }
}

TEST(CrossValidation, RenewalByLevelAndFrequency)
{
    struct Case {
        int storedLevel, frequency, level, count;
        bool renews;
    };
    // A renewal needs the given level to equal the stored one and the count to be a multiple of
    // the frequency. Count 10 with frequency 5 renews, 12 doesn't, and 0 does. Frequency 0 never
    // renews here, which has to be settled before any remainder is taken. The sign of the
    // frequency doesn't matter: -4 renews at 8 but not at 6. INT_MIN is included because it can't
    // be negated in an int.
    const Case cases[] = {
        {2, 5, 2, 10, true},  {2, 5, 2, 12, false},      {2, 5, 1, 10, false}, {2, 5, 2, 0, true},
        {1, 1, 1, 7, true},   {0, 1, 1, 7, false},       {3, 0, 3, 0, false},  {3, 0, 3, 5, false},
        {3, -4, 3, 8, true},  {3, -4, 3, 6, false},      {1, -1, 1, 5, true},  {2, -2, 2, 4, true},
        {2, -2, 2, 3, false}, {2, INT_MIN, 2, 3, false},
    };
    for (const Case& c : cases) {
        CWCrossValidation3 cv(8, 8, 3, 3, 2);
        cv.SetCVLevel(c.storedLevel);
        cv.SetCVFreq(c.frequency);
        EXPECT_EQ(cv.GetFrequency(), c.frequency);
        // Whether a renewal took place is read from the generator: it has moved if new draws were
        // made and is unchanged otherwise.
        const CWRNG before = GlobalRNG();
        cv.CreateNewCrossValidation(c.level, c.count);
        EXPECT_EQ(!(before == GlobalRNG()), c.renews)
            << c.storedLevel << " " << c.frequency << " " << c.level << " " << c.count;
    }
    CWCrossValidation3 fresh(8, 8, 3, 3, 2);  // frequency 1 before SetCVFreq
    const CWRNG before = GlobalRNG();
    fresh.CreateNewCrossValidation(1, 13);
    EXPECT_FALSE(before == GlobalRNG());
}

TEST(CrossValidation, PerDrawScoresByHand)
{
    // One gene, one slide per group, p = 1: each draw scores 2 |x_a - x_b|.
    const CWVectorArray<double> X = Matrix(1, 6);
    CWCrossValidation3 cv(3, 3, 1, 1, 5);
    const CWVector<int> genes = Genes({1});
    double mean = 0.0;
    for (int f = 1; f <= 5; ++f) {
        const int a = DrawA(cv, f)[0];
        const int b = DrawB(cv, f)[0];
        EXPECT_GE(a, 1);
        EXPECT_LE(a, 3);
        EXPECT_GE(b, 4);
        EXPECT_LE(b, 6);
        const double score = cv.CalculateDistance(genes, X, f);
        EXPECT_EQ(score, 2.0 * std::fabs(X[1][a] - X[1][b]));
        // The share of each draw is added already divided, as the average must match to the last
        // bit.
        mean += score / 5;
    }
    EXPECT_EQ(cv.CalculateDistance(genes, X), mean);

    // All slides, p = 1, values 0, 1 | 4, 6: S_AB = 18/4, S_AA = 1/4, S_BB = 2/4.
    CWVectorArray<double> Y(1, 4);
    Y[1][1] = 0.0;
    Y[1][2] = 1.0;
    Y[1][3] = 4.0;
    Y[1][4] = 6.0;
    // Both requests equal their groups, so one draw holds all four slides and draw 1 equals the
    // average: (4.5 - 0.25 - 0.5) * 2 = 7.5. These values are exact in binary.
    CWCrossValidation3 all(2, 2, 2, 2, 3);
    EXPECT_EQ(all.CalculateDistance(genes, Y, 1), 7.5);
    EXPECT_EQ(all.CalculateDistance(genes, Y), 7.5);
}

TEST(CrossValidation, BothGroupsDrawnMatchDirectComputation)
{
    const CWVectorArray<double> X = Matrix(6, 11);
    const CWVector<int> genes = Genes({5, 2, 6});
    // Declared outside the loop because the object only keeps a pointer to it, so the kernel has
    // to outlive each cv that uses it. For p = 1 the object's own kernel stays in place.
    CWKernel2 squared(2.0);
    for (double p : {1.0, 2.0}) {
        CWCrossValidation3 cv(6, 5, 3, 2, 4);
        if (p == 2.0) cv.SetKernel(&squared);
        for (int renewal = 0; renewal < 3; ++renewal) {
            double mean = 0.0;
            for (int f = 1; f <= 4; ++f) {
                const double expected = DirectScore(DrawA(cv, f), DrawB(cv, f), genes, X, Identity(11), p);
                EXPECT_EQ(cv.CalculateDistance(genes, X, f), expected);
                mean += expected / 4;
            }
            EXPECT_EQ(cv.CalculateDistance(genes, X), mean);
            // Renewing at the end of the round means the first round checks the draws made by the
            // constructor and the later ones those of a renewal.
            cv.CreateNewCrossValidation();
        }
        // With fewer samples the average covers the first draws only and divides by the new count,
        // here 2 instead of 4.
        cv.SetSamples(2);
        EXPECT_EQ(cv.CalculateDistance(genes, X),
                  cv.CalculateDistance(genes, X, 1) / 2 + cv.CalculateDistance(genes, X, 2) / 2);
    }
}

TEST(CrossValidation, EmptyGroupContributesNoTerms)
{
    const CWVectorArray<double> X = Matrix(2, 6);
    const CWVector<int> genes = Genes({1, 2});
    CWCrossValidation3 direct(4, 2, 3, 0, 2);  // nB = 0 given directly
    CWCrossValidation3 halved(5, 1, 3, 4, 2);  // nB from halving a group of one slide
    for (CWCrossValidation3* cv : {&direct, &halved}) {
        EXPECT_EQ(cv->GetSlidesB(), 0);
        for (int f = 1; f <= 2; ++f) {
            const std::vector<int> a = DrawA(*cv, f);
            double aa = 0.0;
            // A score of one slide against another is twice their distance, so halving it gives
            // the distance itself, which is then divided by the square of the group size. With the
            // other group empty, only this within-group part remains, and it enters the score as
            // -2 * aa.
            for (std::size_t i = 0; i < a.size(); ++i)
                for (std::size_t j = 0; j < i; ++j)
                    aa += DirectScore({a[i]}, {a[j]}, genes, X, Identity(6), 1.0) / 2.0 /
                          static_cast<double>(a.size() * a.size());
            const double score = cv->CalculateDistance(genes, X, f);
            EXPECT_TRUE(std::isfinite(score));
            EXPECT_EQ(score, -2.0 * aa);
        }
    }
    CWCrossValidation3 none(3, 3, 0, 0, 2);
    EXPECT_EQ(none.CalculateDistance(genes, X), 0.0);
    // Negative draw sizes of any magnitude: no terms, and no int product of them.
    CWCrossValidation3 negative(3, 3, -100000, std::numeric_limits<int>::min(), 2);
    EXPECT_EQ(negative.GetSlidesA(), -100000);
    EXPECT_EQ(negative.CalculateDistanceReference(genes, X), 0.0);
    EXPECT_EQ(negative.CalculateDistance(genes, X), 0.0);
}

TEST(CrossValidation, PermutedSlides)
{
    const CWVectorArray<double> X = Matrix(4, 9);
    const CWVector<int> genes = Genes({1, 3, 4});
    CWCrossValidation3 cv(5, 4, 3, 2, 3);
    CWCrossValidation3 other(5, 4, 2, 2, 1);
    for (int round = 0; round < 10; ++round) {
        cv.PermuteSlides();
        const CWRandomSelection& perm = cv.GetSlidePermutation();
        ASSERT_TRUE(IsPermutation(perm, 1, 9, 1, 9));
        for (int f = 1; f <= 3; ++f)
            EXPECT_EQ(cv.CalculateDistance(genes, X, f), DirectScore(DrawA(cv, f), DrawB(cv, f), genes, X, perm, 1.0));
        // Only the slide order is taken over; the two objects have different draw sizes and
        // numbers of draws but the same 9 slides.
        other.CopySlides(&cv);
        for (int s = 1; s <= 9; ++s) EXPECT_EQ(other.GetSlidePermutation()[s], perm[s]);
    }
    cv.SetOriginalSlides();
    for (int s = 1; s <= 9; ++s) EXPECT_EQ(cv.GetSlidePermutation()[s], s);
}

TEST(CrossValidation, SlideMatrixFormMatchesGeneSetForm)
{
    const CWVectorArray<double> X = Matrix(5, 10);
    const CWVector<int> genes = Genes({2, 5, 1});
    // The columns follow the order of the gene set, 2, 5, 1, rather than ascending genes, so both
    // forms add the same terms in the same order and can be compared exactly.
    CWVectorArray<double> Y(10, 3);  // vector s holds slide s on the genes
    for (int s = 1; s <= 10; ++s)
        for (int i = 1; i <= 3; ++i) Y[s][i] = X[genes[i]][s];
    CWKernel2 half(0.5);
    CWCrossValidation3 cv(5, 5, 3, 3, 6);
    cv.SetKernel(&half);
    EXPECT_EQ(cv.CalculateDistance(Y), cv.CalculateDistance(genes, X));
}

TEST(CrossValidation, SharedKernelIsUsedAndNotFreed)
{
    const CWVectorArray<double> X = Matrix(2, 6);
    const CWVector<int> genes = Genes({1, 2});
    auto shared = std::make_unique<CWKernel2>(2.0);
    {
        CWCrossValidation3 cv(3, 3, 3, 3, 1);
        // A new object comes with its own kernel of half exponent 0.5, the plain distance with p =
        // 1. SetKernel then puts the caller's kernel in use without taking ownership of it.
        const CWKernel2* own = cv.GetKernel();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->GetHalfExponent(), 0.5);
        cv.SetKernel(shared.get());
        EXPECT_EQ(cv.GetKernel(), shared.get());
        const std::vector<int> a = {1, 2, 3}, b = {4, 5, 6};
        EXPECT_EQ(cv.CalculateDistance(genes, X), DirectScore(a, b, genes, X, Identity(6), 2.0));
    }  // the own kernel goes with the object (the leak checker would see it otherwise)
    // The kernel must still be readable after the object is gone. Had the destructor freed it, the
    // unique_ptr would free it a second time.
    EXPECT_EQ(shared->GetHalfExponent(), 1.0);
}

TEST(CrossValidation, TooManySamplesThrows)
{
    CWCrossValidation3 cv(4, 4, 2, 2, 3);
    cv.SetSamples(3);
    EXPECT_EQ(cv.GetSamples(), 3);
    // Lowering the count to 1 first makes the last check meaningful: after the failed call the
    // count must be 1, neither the maximum of 3 nor the rejected 4.
    cv.SetSamples(1);
    EXPECT_EQ(cv.GetSamples(), 1);
    ExpectThrows<CWException>([&] { cv.SetSamples(4); }, "CWCrossV~::SetSamples::Too many samples!");
    EXPECT_EQ(cv.GetSamples(), 1);
}
