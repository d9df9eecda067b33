#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "stats/WCrossValidation3.h"
#include "stats/WFastDistance.h"
#include "stats/WKernel2.h"
#include "stats/WRNG.h"
#include "stats/WRowBudget.h"
#include "support/WWorkerPool.h"

namespace {
// Matrix of standard normal values with a shift on group B for some genes,
// so that scores vary in size and sign.
CWVectorArray<double> NormalMatrix(int genes, int A, int B)
{
    CWVectorArray<double> X(genes, A + B);
    for (int g = 1; g <= genes; ++g)
        for (int s = 1; s <= A + B; ++s) X[g][s] = Normal01() + (s > A && g % 3 == 0 ? 0.8 : 0.0);
    return X;
}

CWVector<int> RandomSet(int size, int genes)
{
    CWVector<int> set(1);
    set.ReSetSize(size);
    for (int i = 1; i <= size; ++i) set[i] = static_cast<int>(Drand() * genes) + 1;
    return set;
}

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// The fast score and the reference score of sets, as bits.
void ExpectSameScores(CWCrossValidation3& cv, const CWVectorArray<double>& X, int sets, const char* what)
{
    ASSERT_TRUE(CWCrossValidation3::IsFastPath());
    for (int n = 0; n < sets; ++n) {
        const CWVector<int> set = RandomSet(1 + n % 7, X.GetVectors());
        const double fast = cv.CalculateDistance(set, X);
        const double reference = cv.CalculateDistanceReference(set, X);
        ASSERT_EQ(Bits(fast), Bits(reference)) << what << ", set " << n << ": " << fast << " against " << reference;
    }
}

struct Case {
    int A, B, nA, nB, K;
    double p;
};

// Group sizes 10 + 10 and 42 + 37; one draw and 100 draws; draws off (nA = A).
const Case kCases[] = {
    {10, 10, 5, 5, 1, 1.0},     {10, 10, 5, 5, 1, 0.5},     {10, 10, 5, 5, 1, 2.0},   {10, 10, 5, 5, 100, 1.0},
    {10, 10, 5, 5, 100, 0.5},   {10, 10, 5, 5, 100, 2.0},   {10, 10, 10, 5, 3, 1.0},  {10, 10, 10, 10, 1, 2.0},
    {42, 37, 10, 10, 100, 1.0}, {42, 37, 10, 10, 100, 2.0}, {42, 37, 10, 10, 1, 0.5}, {42, 37, 42, 37, 1, 1.0},
};
}  // namespace

TEST(FastDistance, SameBitsAsReferenceUnderEveryChange)
{
    Srand(3, 5, 7, 11);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.A << "+" << c.B << " draws " << c.nA << "+" << c.nB << " K " << c.K
                                        << " p " << c.p);
        const bool big = c.A + c.B > 20 && c.K > 1;
        const int sets = big ? 6 : 40;
        const CWVectorArray<double> X = NormalMatrix(60, c.A, c.B);
        CWKernel2 kernel(c.p);
        CWCrossValidation3 cv(c.A, c.B, c.nA, c.nB, c.K);
        cv.SetKernel(&kernel);
        ExpectSameScores(cv, X, sets, "natural slides");
        cv.CreateNewCrossValidation();
        ExpectSameScores(cv, X, sets, "renewed draws");
        cv.SetCVLevel(1);
        cv.SetCVFreq(2);
        for (int count = 1; count <= 4; ++count) {
            cv.CreateNewCrossValidation(1, count);
            ExpectSameScores(cv, X, 3, "renewal by level and count");
        }
        cv.PermuteSlides();
        ExpectSameScores(cv, X, sets, "permuted slides");
        cv.CreateNewCrossValidation();
        ExpectSameScores(cv, X, sets, "permuted slides, renewed draws");
        CWCrossValidation3 other(c.A, c.B, c.nA, c.nB, 1);
        other.PermuteSlides();
        cv.CopySlides(&other);
        ExpectSameScores(cv, X, sets, "copied slides");
        cv.SetOriginalSlides();
        ExpectSameScores(cv, X, sets, "original slides again");
        if (c.K > 2) {
            cv.SetSamples(2);
            ExpectSameScores(cv, X, sets, "two draws used");
        }
        cv.SetNoCrossValidation();
        ExpectSameScores(cv, X, sets, "draws off");
        cv.SetCrossValidation();
        ExpectSameScores(cv, X, sets, "draws on again");
        CWKernel2 other_kernel(c.p == 1.0 ? 2.0 : 1.0);
        cv.SetKernel(&other_kernel);
        ExpectSameScores(cv, X, sets, "kernel replaced");
        const CWVectorArray<double> Y = NormalMatrix(60, c.A, c.B);
        ExpectSameScores(cv, Y, sets, "another matrix");
        const CWVectorArray<double> Z = NormalMatrix(17, c.A, c.B);
        ExpectSameScores(cv, Z, sets, "a matrix of fewer genes");
        ExpectSameScores(cv, X, sets, "the first matrix again");
    }
}

TEST(FastDistance, SameBitsForEdgeSets)
{
    Srand(13, 17, 19, 23);
    const CWVectorArray<double> X = NormalMatrix(8, 6, 5);
    for (double p : {0.0, 0.5, 1.0, 2.0, 1.0 + 1e-11, 3.0}) {
        CWKernel2 kernel(p);
        for (const Case& c : {Case{6, 5, 3, 2, 4, p}, Case{6, 5, 3, 0, 2, p}, Case{6, 5, 1, 1, 3, p},
                              Case{6, 5, 0, 0, 2, p}, Case{6, 5, 6, 5, 1, p}}) {
            CWCrossValidation3 cv(c.A, c.B, c.nA, c.nB, c.K);
            cv.SetKernel(&kernel);
            CWVector<int> empty(1);
            empty.ReSetSize(0);
            CWVector<int> repeated(3);
            repeated[1] = 4;
            repeated[2] = 4;
            repeated[3] = 2;
            for (const CWVector<int>* set : {&empty, &repeated}) {
                const double fast = cv.CalculateDistance(*set, X);
                EXPECT_EQ(Bits(fast), Bits(cv.CalculateDistanceReference(*set, X)))
                    << "p " << p << " draws " << c.nA << "+" << c.nB << " set size " << set->GetSize();
            }
            ExpectSameScores(cv, X, 20, "edge configuration");
        }
    }
}

TEST(FastDistance, SwitchAndDerivedKernelUseTheReference)
{
    // A kernel of another distance: the fast path must not stand in for it.
    struct Constant : CWKernel2 {
        Constant() : CWKernel2(1.0) {}
        double L(const CWVector<int>&, int s, int t, const CWVectorArray<double>&, const CWArray<int>&) const override
        {
            return 1.0 + 0.125 * (s + t);
        }
    } constant;
    Srand(2, 4, 6, 8);
    const CWVectorArray<double> X = NormalMatrix(10, 5, 5);
    CWCrossValidation3 cv(5, 5, 3, 3, 4);
    cv.SetKernel(&constant);
    const CWVector<int> set = RandomSet(3, 10);
    EXPECT_EQ(cv.CalculateDistance(set, X), cv.CalculateDistanceReference(set, X));

    CWKernel2 plain(1.0);
    cv.SetKernel(&plain);
    CWCrossValidation3::SetFastPath(false);
    EXPECT_FALSE(CWCrossValidation3::IsFastPath());
    EXPECT_EQ(cv.CalculateDistance(set, X), cv.CalculateDistanceReference(set, X));
    EXPECT_EQ(cv.GetFastDistance().GetCachedRows(), 0);  // nothing went through the fast path
    CWCrossValidation3::SetFastPath(true);
    EXPECT_EQ(Bits(cv.CalculateDistance(set, X)), Bits(cv.CalculateDistanceReference(set, X)));
    EXPECT_GT(cv.GetFastDistance().GetCachedRows(), 0);
}

TEST(FastDistance, ValuesChangedInPlaceAfterReSetMatrix)
{
    Srand(9, 8, 7, 6);
    CWVectorArray<double> X = NormalMatrix(12, 10, 10);
    CWCrossValidation3 cv(10, 10, 5, 5, 20);
    const CWVector<int> set = RandomSet(4, 12);
    const double before = cv.CalculateDistance(set, X);
    EXPECT_EQ(Bits(before), Bits(cv.CalculateDistanceReference(set, X)));
    for (int g = 1; g <= 12; ++g)
        for (int s = 1; s <= 20; ++s) X[g][s] = 2.0 * X[g][s] + 1.0;
    cv.ReSetMatrix();
    EXPECT_EQ(Bits(cv.CalculateDistance(set, X)), Bits(cv.CalculateDistanceReference(set, X)));
    EXPECT_NE(cv.CalculateDistance(set, X), before);
}

TEST(FastDistance, ManySlidesFewDrawsKeepASmallPlan)
{
    // 1400 slides, draws of 4 + 3: the plan holds the few pairs in use, not a
    // table of all 1400 x 1400 slide pairs.
    Srand(5, 10, 15, 20);
    const CWVectorArray<double> X = NormalMatrix(9, 700, 700);
    CWCrossValidation3 cv(700, 700, 4, 3, 3);
    for (double p : {1.0, 2.0}) {
        CWKernel2 kernel(p);
        cv.SetKernel(&kernel);
        ExpectSameScores(cv, X, 10, "many slides");
        cv.PermuteSlides();
        cv.CreateNewCrossValidation();
        ExpectSameScores(cv, X, 10, "many slides, permuted and renewed");
        EXPECT_LE(cv.GetFastDistance().GetPairs(), 3 * 21);
        EXPECT_LT(cv.GetFastDistance().GetPlanBytes(), std::size_t(64) << 10);
    }
}

TEST(FastDistance, RowStorageStaysWithinItsBudget)
{
    // 80 slides without draws use all 3160 pairs: a row is about 25 KB, and
    // the budget holds fewer rows than the genes scored here.
    Srand(1, 2, 3, 4);
    const int genes = 12625;
    const CWVectorArray<double> X = NormalMatrix(genes, 42, 38);
    CWCrossValidation3 cv(42, 38, 42, 38, 1);
    const std::size_t rowBytes = std::size_t(3160) * sizeof(double);
    const int scored = static_cast<int>(CWRowBudget::kDefaultLimit / rowBytes) + 300;
    CWVector<int> set(2);
    for (int g = 1; g <= scored; ++g) {
        set[1] = g;
        set[2] = scored - g + 1;  // a gene that was evicted long ago, or soon will be
        const double fast = cv.CalculateDistance(set, X);
        if (g % 97 == 1) {
            ASSERT_EQ(Bits(fast), Bits(cv.CalculateDistanceReference(set, X))) << "gene " << g;
        }
    }
    EXPECT_EQ(cv.GetFastDistance().GetPairs(), 3160);
    EXPECT_EQ(&cv.GetFastDistance().GetRowBudget(), &CWRowBudget::Default());
    EXPECT_LE(CWRowBudget::Default().GetBytesInUse(), CWRowBudget::kDefaultLimit);
    EXPECT_LE(cv.GetFastDistance().GetRowBytes(), CWRowBudget::kDefaultLimit);
    EXPECT_LT(cv.GetFastDistance().GetCachedRows(), scored);
}

TEST(FastDistance, SeparateBudgetsDoNotTakeFromEachOther)
{
    // 10 + 10 slides without draws: 190 pairs, rows of 192 doubles. Each
    // budget holds 40 rows; each object scores all 100 genes.
    Srand(4, 3, 2, 1);
    const CWVectorArray<double> X = NormalMatrix(100, 10, 10);
    const std::size_t rowBytes = std::size_t(192) * sizeof(double);
    const std::size_t defaultInUse = CWRowBudget::Default().GetBytesInUse();
    CWRowBudget first(40 * rowBytes);
    CWRowBudget second(40 * rowBytes);
    CWCrossValidation3 a(10, 10, 10, 10, 1, first);
    CWCrossValidation3 b(10, 10, 10, 10, 1);
    b.SetRowBudget(second);
    EXPECT_EQ(&a.GetFastDistance().GetRowBudget(), &first);
    EXPECT_EQ(&b.GetFastDistance().GetRowBudget(), &second);
    CWVector<int> set(3);
    for (int g = 1; g <= 100; ++g) {
        set[1] = g;
        set[2] = 101 - g;
        set[3] = (g * 37) % 100 + 1;
        const double reference = a.CalculateDistanceReference(set, X);
        ASSERT_EQ(Bits(a.CalculateDistance(set, X)), Bits(reference)) << "gene " << g;
        ASSERT_EQ(Bits(b.CalculateDistance(set, X)), Bits(reference)) << "gene " << g;
    }
    EXPECT_EQ(a.GetFastDistance().GetCachedRows(), 40);
    EXPECT_EQ(b.GetFastDistance().GetCachedRows(), 40);
    EXPECT_EQ(first.GetBytesInUse(), 40 * rowBytes);
    EXPECT_EQ(second.GetBytesInUse(), 40 * rowBytes);
    EXPECT_EQ(CWRowBudget::Default().GetBytesInUse(), defaultInUse);

    // A third object on the first budget finds it spent and takes the room of
    // the first one, whose rows go; the second budget is untouched.
    CWCrossValidation3 c(10, 10, 10, 10, 1, first);
    EXPECT_EQ(Bits(c.CalculateDistance(set, X)), Bits(a.CalculateDistanceReference(set, X)));
    EXPECT_EQ(c.GetFastDistance().GetCachedRows(), 2);  // genes 100, 1 and 1
    EXPECT_EQ(a.GetFastDistance().GetCachedRows(), 0);
    EXPECT_EQ(first.GetBytesInUse(), c.GetFastDistance().GetRowBytes());
    EXPECT_EQ(Bits(a.CalculateDistance(set, X)), Bits(a.CalculateDistanceReference(set, X)));
    EXPECT_EQ(c.GetFastDistance().GetCachedRows(), 0);
    EXPECT_EQ(second.GetBytesInUse(), 40 * rowBytes);
}

TEST(FastDistance, SpentBudgetScoresThroughScratchWithTheSameDoubles)
{
    // 100 draws of 5 + 5 out of 10 + 10 use (nearly) all 190 pairs: rows of
    // up to 192 doubles, of which the budget spent holds six.
    Srand(6, 7, 8, 9);
    const CWVectorArray<double> X = NormalMatrix(60, 10, 10);
    for (double p : {1.0, 0.5, 2.0}) {
        CWKernel2 kernel(p);
        CWRowBudget empty(0);
        CWRowBudget spent(6 * 192 * sizeof(double));
        // The same draws in all four objects: each made from the same generator state.
        const CWRNG state = GlobalRNG();
        auto make = [&state](CWRowBudget& budget) {
            GlobalRNG() = state;
            return std::make_unique<CWCrossValidation3>(10, 10, 5, 5, 100, budget);
        };
        const std::unique_ptr<CWCrossValidation3> cached = make(CWRowBudget::Default());
        const std::unique_ptr<CWCrossValidation3> holder = make(spent);  // takes the whole of spent
        const std::unique_ptr<CWCrossValidation3> none = make(empty);
        const std::unique_ptr<CWCrossValidation3> left = make(spent);  // takes it back in turn
        for (CWCrossValidation3* cv : {cached.get(), holder.get(), none.get(), left.get()}) cv->SetKernel(&kernel);
        for (int n = 0; n < 60; ++n) {
            const CWVector<int> set = RandomSet(1 + n % 7, 60);
            if (n == 30)
                for (CWCrossValidation3* cv : {cached.get(), holder.get(), none.get(), left.get()}) cv->ReSetMatrix();
            const double fast = cached->CalculateDistance(set, X);
            ASSERT_EQ(Bits(fast), Bits(cached->CalculateDistanceReference(set, X))) << "p " << p << ", set " << n;
            ASSERT_EQ(Bits(holder->CalculateDistance(set, X)), Bits(fast)) << "p " << p << ", set " << n;
            ASSERT_EQ(Bits(none->CalculateDistance(set, X)), Bits(fast)) << "p " << p << ", set " << n;
            ASSERT_EQ(Bits(left->CalculateDistance(set, X)), Bits(fast)) << "p " << p << ", set " << n;
        }
        EXPECT_GT(cached->GetFastDistance().GetCachedRows(), 0);
        // The last to score holds the spent budget's rows.
        EXPECT_GT(left->GetFastDistance().GetCachedRows(), 0);
        EXPECT_EQ(spent.GetBytesInUse(), left->GetFastDistance().GetRowBytes());
        EXPECT_LE(spent.GetBytesInUse(), spent.GetLimit());
        for (const CWCrossValidation3* cv : {none.get(), holder.get()}) {
            EXPECT_EQ(cv->GetFastDistance().GetCachedRows(), 0);
            EXPECT_EQ(cv->GetFastDistance().GetRowBytes(), 0u);
        }
        EXPECT_EQ(empty.GetBytesInUse(), 0u);
    }
}

TEST(FastDistance, ARowBudgetHandedInTakesTheRowsOffTheDefault)
{
    Srand(10, 20, 30, 40);
    const CWVectorArray<double> X = NormalMatrix(50, 10, 10);
    const std::size_t defaultInUse = CWRowBudget::Default().GetBytesInUse();
    CWRowBudget own;
    EXPECT_EQ(own.GetLimit(), CWRowBudget::kDefaultLimit);
    {
        CWCrossValidation3 cv(10, 10, 5, 5, 20);
        const CWVector<int> set = RandomSet(5, 50);
        const double before = cv.CalculateDistance(set, X);
        EXPECT_GT(cv.GetFastDistance().GetRowBytes(), 0u);
        EXPECT_EQ(CWRowBudget::Default().GetBytesInUse(), defaultInUse + cv.GetFastDistance().GetRowBytes());
        cv.SetRowBudget(own);
        EXPECT_EQ(CWRowBudget::Default().GetBytesInUse(), defaultInUse);
        EXPECT_EQ(cv.GetFastDistance().GetCachedRows(), 0);
        EXPECT_EQ(Bits(cv.CalculateDistance(set, X)), Bits(before));
        EXPECT_GT(cv.GetFastDistance().GetCachedRows(), 0);
        EXPECT_EQ(own.GetBytesInUse(), cv.GetFastDistance().GetRowBytes());
        EXPECT_EQ(CWRowBudget::Default().GetBytesInUse(), defaultInUse);
    }
    EXPECT_EQ(own.GetBytesInUse(), 0u);  // given back when the object goes
}

namespace {
struct RenewalCase {
    int A, B, nA, nB, K;
    double p;
    int budgetRows;  // rows of a gene's full need the budget holds; -1 sized for every gene
};

// Dense draws (rows over all slide pairs kept across plans) and sparse ones;
// budgets for every gene, for fewer genes than a set holds (rows lost to
// later rows of the same set, then the scratch), and for none.
const RenewalCase kRenewalCases[] = {
    {42, 37, 5, 5, 100, 1.0, -1}, {42, 37, 5, 5, 100, 0.5, -1}, {42, 37, 5, 5, 100, 2.0, -1},
    {42, 37, 5, 5, 100, 1.0, 3},  {42, 37, 5, 5, 100, 2.0, 3},  {42, 37, 5, 5, 100, 0.5, 0},
    {10, 10, 5, 5, 100, 1.0, 2},  {10, 10, 5, 5, 100, 0.5, 20}, {42, 37, 5, 5, 1, 1.0, -1},
    {42, 37, 20, 20, 1, 2.0, 4},  {42, 37, 20, 20, 1, 0.5, -1},
};
}  // namespace

TEST(FastDistance, SameBitsAcrossRenewalsAndBudgets)
{
    Srand(31, 41, 59, 26);
    for (const RenewalCase& c : kRenewalCases) {
        SCOPED_TRACE(testing::Message() << c.A << " + " << c.B << ", draws " << c.K << " of " << c.nA << " + " << c.nB
                                        << ", p " << c.p << ", budget rows " << c.budgetRows);
        const int genes = 40;
        const CWVectorArray<double> X = NormalMatrix(genes, c.A, c.B);
        const std::size_t perGene = CWFastDistance::RowBytes(c.A, c.B, c.K, c.nA, c.nB);
        CWRowBudget budget(c.budgetRows < 0 ? genes * perGene : c.budgetRows * perGene);
        CWCrossValidation3 cv(c.A, c.B, c.nA, c.nB, c.K, budget);
        CWKernel2 kernel(c.p);
        cv.SetKernel(&kernel);
        EXPECT_EQ(cv.RowBytesFor(genes), genes * perGene);
        for (int round = 0; round < 4; ++round) {
            ExpectSameScores(cv, X, 30, "between renewals");
            if (c.budgetRows < 0) {
                EXPECT_EQ(cv.GetFastDistance().GetRowsRemade(), 0);
            }
            EXPECT_LE(budget.GetBytesInUse(), budget.GetLimit());
            if (round == 2) cv.PermuteSlides();
            cv.CreateNewCrossValidation();
            cv.Prefetch(round + 1);  // before and after a plan: no effect on the scores
        }
        const bool dense = CWFastDistance::KeepsAllPairs(cv.GetFastDistance().GetPairs(), c.A + c.B);
        if (c.budgetRows < 0) {
            EXPECT_EQ(cv.GetFastDistance().GetAllPairRows() > 0, dense);
        }
    }
}

TEST(RowBudget, SizedBySearchTakesTheLargerStageAndStagesTakeTurns)
{
    CWRowBudget sized(CWRowBudget::Sizing::BySearch);
    CWRowBudget fixed(1000);
    EXPECT_EQ(sized.GetLimit(), CWRowBudget::kDefaultLimit);
    sized.SizeFor(std::size_t(79) << 20, std::size_t(22) << 20);
    fixed.SizeFor(std::size_t(79) << 20, std::size_t(22) << 20);
    EXPECT_EQ(sized.GetLimit(), std::size_t(79) << 20);
    EXPECT_EQ(fixed.GetLimit(), 1000u);
    sized.SizeFor(1, 2);
    EXPECT_EQ(sized.GetLimit(), CWRowBudget::kDefaultLimit);
    sized.SizeFor(SIZE_MAX, 0);
    EXPECT_EQ(sized.GetLimit(), CWRowBudget::kMostSized);

    // Two stages on a budget of 30 rows that each want 20: the one scoring takes the room.
    Srand(2, 4, 6, 8);
    const CWVectorArray<double> X = NormalMatrix(20, 10, 10);
    const std::size_t perGene = CWFastDistance::RowBytes(10, 10, 1, 10, 10);
    CWRowBudget shared(30 * perGene);
    CWCrossValidation3 stage1(10, 10, 10, 10, 1, shared);
    CWCrossValidation3 stage2(10, 10, 10, 10, 1, shared);
    CWVector<int> set(1);
    int pass = 0;
    for (CWCrossValidation3* cv : {&stage1, &stage2, &stage1}) {
        for (int g = 1; g <= 20; ++g) {
            set[1] = g;
            ASSERT_EQ(Bits(cv->CalculateDistance(set, X)), Bits(cv->CalculateDistanceReference(set, X)));
        }
        EXPECT_EQ(cv->GetFastDistance().GetCachedRows(), 20);
        // Stage 1's rows went to stage 2 and are made again under the same plan.
        EXPECT_EQ(cv->GetFastDistance().GetRowsRemade(), ++pass == 3 ? 20 : 0);
        EXPECT_LE(shared.GetBytesInUse(), shared.GetLimit());
    }
    EXPECT_EQ(stage2.GetFastDistance().GetCachedRows(), 0);
}

TEST(FastDistance, SameBitsWhenPlansOverAllPairsComeAndGo)
{
    // 100 draws of 5 + 5 out of 42 + 37 use most slide pairs; 3 draws use few.
    // Renewals, slide orders left and taken again, and fewer draws in between:
    // the numbering over all pairs is kept, made anew or given up.
    Srand(27, 18, 28, 18);
    const CWVectorArray<double> X = NormalMatrix(30, 42, 37);
    CWCrossValidation3 cv(42, 37, 5, 5, 100);
    for (double p : {1.0, 0.5}) {
        CWKernel2 kernel(p);
        cv.SetKernel(&kernel);
        for (int step = 0; step < 8; ++step) {
            ExpectSameScores(cv, X, 12, "plans over all pairs");
            switch (step % 4) {
            case 0:
                cv.CreateNewCrossValidation();
                break;
            case 1:
                cv.PermuteSlides();
                break;
            case 2:
                cv.SetSamples(3);
                break;
            default:
                cv.SetSamples(100);
                cv.SetOriginalSlides();
                cv.CreateNewCrossValidation();
                break;
            }
        }
    }
}

// Draws that use most slide pairs are numbered over all pairs only when each
// draw's slides are of their own groups and distinct, as the numbering's sums
// assume; other draws get a plan of the pairs they use.
TEST(FastDistance, AllPairsOnlyForDrawsOfTheirOwnGroups)
{
    const int A = 4, B = 4, draws = 8;
    // Eight draws of 2 + 2 that between them name every pair of the eight slides.
    const int slidesA[draws][2] = {{1, 2}, {3, 4}, {1, 3}, {2, 4}, {1, 4}, {2, 3}, {1, 2}, {3, 4}};
    const int slidesB[draws][2] = {{5, 6}, {7, 8}, {5, 7}, {6, 8}, {5, 8}, {6, 7}, {5, 6}, {7, 8}};
    const CWVectorArray<double> X = NormalMatrix(3, A, B);
    CWVector<int> set(2);
    set[1] = 1;
    set[2] = 3;
    CWKernel2 kernel(1.0);
    const CWRandomSelection perm(1, A + B);
    struct Variant {
        const char* what;
        int secondOfFirstB;  // the second slide of the first B draw
        bool allPairs;
    };
    for (const Variant v : {Variant{"of their groups", 6, true}, Variant{"a slide twice", 5, false},
                            Variant{"a slide of A among B", 3, false}}) {
        std::vector<CWRandomSelection> selA, selB;
        for (int f = 0; f < draws; ++f) {
            selA.emplace_back(1, A);
            selB.emplace_back(A + 1, A + B);
            for (int i = 0; i < 2; ++i) {
                selA.back()[1 + i] = slidesA[f][i];
                selB.back()[A + 1 + i] = slidesB[f][i];
            }
        }
        selB[0][A + 2] = v.secondOfFirstB;
        CWFastDistance fast;
        fast.Build({.A = A,
                    .B = B,
                    .samples = draws,
                    .slidesA = 2,
                    .slidesB = 2,
                    .selectionsA = selA,
                    .selectionsB = selB,
                    .perm = perm,
                    .normAB = 4.0,
                    .normAA = 1.0,
                    .normBB = 1.0});
        ASSERT_TRUE(fast.Fits(set, X)) << v.what;
        EXPECT_TRUE(std::isfinite(fast.Score(set, X, kernel))) << v.what;
        EXPECT_EQ(fast.GetAllPairRows() > 0, v.allPairs) << v.what;
    }
}

// Scores of held rows, taken by several threads at once with a scratch each,
// are the doubles that CalculateDistance gives on one thread: on plans over
// the pairs in use and over all pairs, with root, power and zero exponents.
TEST(SideBySideScoring, ThreadsGiveTheDoublesOfOneThread)
{
    Srand(21, 22, 23, 24);
    const CWVectorArray<double> X = NormalMatrix(60, 10, 10);
    for (const Case& c : kCases) {
        if (c.A != 10) continue;
        for (double p : {c.p, 0.0}) {
            SCOPED_TRACE(testing::Message() << "draws " << c.nA << "+" << c.nB << " K " << c.K << " p " << p);
            CWKernel2 kernel(p);
            CWCrossValidation3 cv(c.A, c.B, c.nA, c.nB, c.K);
            cv.SetKernel(&kernel);
            ASSERT_TRUE(cv.ReadyBesideOthers(X));
            const int setSize = 5;
            const int sets = 200;
            std::vector<int> genes;
            std::vector<double> expected;
            for (int n = 0; n < sets; ++n) {
                const CWVector<int> set = RandomSet(setSize, 60);
                for (int i = 1; i <= setSize; ++i) genes.push_back(set[i]);
            }
            std::vector<const double*> rows(genes.size());
            ASSERT_TRUE(cv.HoldRows(genes.data(), static_cast<int>(genes.size()), X, rows.data()));
            std::vector<double> scores(sets);
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([&, t] {
                    CWFastDistance::Scratch scratch;
                    cv.FitScratch(scratch);
                    for (int n = t; n < sets; n += 4)
                        scores[n] = cv.ScoreHeldRows(rows.data() + n * setSize, setSize, scratch);
                });
            for (std::thread& t : threads) t.join();
            for (int n = 0; n < sets; ++n) {
                CWVector<int> set(setSize);
                for (int i = 1; i <= setSize; ++i) set[i] = genes[n * setSize + i - 1];
                ASSERT_EQ(Bits(scores[n]), Bits(cv.CalculateDistance(set, X))) << "set " << n;
            }
        }
    }
}

// The rows are held only when the cache keeps them all at once: a gene
// outside the matrix, or more rows than the budget holds, is refused; so is
// scoring beside others when the fast path does not give the scores.
TEST(SideBySideScoring, RowsAreHeldOnlyWhenTheCacheKeepsThemAll)
{
    Srand(31, 32, 33, 34);
    const CWVectorArray<double> X = NormalMatrix(100, 10, 10);
    CWRowBudget small(40 * 192 * sizeof(double));  // 40 rows over all 190 pairs
    CWCrossValidation3 cv(10, 10, 10, 10, 1, small);
    ASSERT_TRUE(cv.ReadyBesideOthers(X));
    std::vector<int> genes(60);
    for (int g = 0; g < 60; ++g) genes[g] = g + 1;
    std::vector<const double*> rows(60);
    EXPECT_TRUE(cv.HoldRows(genes.data(), 40, X, rows.data()));
    EXPECT_FALSE(cv.HoldRows(genes.data(), 60, X, rows.data()));
    const int outside[2] = {3, 101};
    EXPECT_FALSE(cv.HoldRows(outside, 2, X, rows.data()));

    struct Derived : CWKernel2 {
        Derived() : CWKernel2(1.0) {}
    } derived;
    cv.SetKernel(&derived);
    EXPECT_FALSE(cv.ReadyBesideOthers(X));
    CWKernel2 plain(1.0);
    cv.SetKernel(&plain);
    EXPECT_TRUE(cv.ReadyBesideOthers(X));
    CWCrossValidation3::SetFastPath(false);
    EXPECT_FALSE(cv.ReadyBesideOthers(X));
    CWCrossValidation3::SetFastPath(true);
    CWVectorArray<double> shortRows(5, 12);  // 12 slides where the plan reads 20
    EXPECT_FALSE(cv.ReadyBesideOthers(shortRows));
}

// A plan made on a pool's threads is the plan of one thread: the same terms
// and places in use, or the same refusal of the numbering over all pairs when
// a draw does not fit (its slides not of their groups, or one twice), after
// which the next plan starts from clean marks. Draws fewer than twice the
// threads are numbered on the calling thread alone.
TEST(SideBySideScoring, APoolNumbersThePlanOfOneThread)
{
    struct Shape {
        int A, B, nA, nB, K;
        int wrongDraw;   // -1: every draw fits
        int wrongSlide;  // put in place of the draw's second slide of B (0: its first slide)
    };
    const Shape shapes[] = {
        {42, 37, 5, 5, 100, -1, 0}, {42, 37, 5, 5, 100, 57, 0}, {42, 37, 5, 5, 100, 99, 3},
        {42, 37, 5, 5, 100, 0, 0},  {10, 10, 5, 5, 100, -1, 0}, {10, 10, 3, 2, 40, -1, 0},
        {10, 10, 5, 5, 6, -1, 0},   {10, 10, 5, 5, 30, 29, 12}, {10, 10, 5, 5, 1, -1, 0},
    };
    Srand(41, 42, 43, 44);
    CWKernel2 kernel(1.0);
    for (const int threads : {1, 2, 7}) {
        CWWorkerPool pool(threads);
        for (const Shape& c : shapes) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << c.nA << "+" << c.nB << " of " << c.A << "+"
                                            << c.B << ", " << c.K << " draws, wrong " << c.wrongDraw);
            const CWVectorArray<double> X = NormalMatrix(20, c.A, c.B);
            std::vector<CWRandomSelection> selA(c.K, CWRandomSelection(1, c.A));
            std::vector<CWRandomSelection> selB(c.K, CWRandomSelection(c.A + 1, c.A + c.B));
            const auto drawAll = [&] {
                for (int f = 0; f < c.K; ++f) {
                    int k = 0;
                    for (int n = 0; n < c.nA; ++n) selA[f].RandomlySelectNoRepetition(k);
                    k = 0;
                    for (int n = 0; n < c.nB; ++n) selB[f].RandomlySelectNoRepetition(k);
                }
            };
            drawAll();
            CWRandomSelection perm(1, c.A + c.B);
            int k = 0;
            for (int n = 0; n < c.A + c.B; ++n) perm.RandomlySelectNoRepetition(k);
            const CWDistancePlanInput input{.A = c.A,
                                            .B = c.B,
                                            .samples = c.K,
                                            .slidesA = c.nA,
                                            .slidesB = c.nB,
                                            .selectionsA = selA,
                                            .selectionsB = selB,
                                            .perm = perm,
                                            .normAB = static_cast<double>(c.nA) * c.nB,
                                            .normAA = static_cast<double>(c.nA) * c.nA,
                                            .normBB = static_cast<double>(c.nB) * c.nB};
            CWFastDistance alone;
            CWFastDistance onPool;
            const auto expectSamePlans = [&](const char* what) {
                alone.Build(input);
                onPool.Build(input, &pool);
                EXPECT_EQ(onPool.GetPlanNumbers(), alone.GetPlanNumbers()) << what;
                EXPECT_EQ(onPool.GetPairs(), alone.GetPairs()) << what;
                for (int n = 0; n < 6; ++n) {
                    const CWVector<int> set = RandomSet(1 + n, X.GetVectors());
                    ASSERT_TRUE(onPool.Fits(set, X) && alone.Fits(set, X)) << what;
                    ASSERT_EQ(Bits(onPool.Score(set, X, kernel)), Bits(alone.Score(set, X, kernel))) << what;
                }
            };
            if (c.wrongDraw >= 0) {
                CWRandomSelection& b = selB[c.wrongDraw];
                const int kept = b[c.A + 2];
                b[c.A + 2] = c.wrongSlide > 0 ? c.wrongSlide : b[c.A + 1];
                expectSamePlans("a draw that does not fit");
                b[c.A + 2] = kept;
            }
            drawAll();  // other pairs in use than those of the plan before
            expectSamePlans("new draws");
        }
    }
}
