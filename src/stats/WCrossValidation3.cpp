/*
 * Scores how far two groups of slides lie apart on a set of genes, averaged over random draws of
 * slides from both groups. Positions 1..A are group A and A + 1..A + B group B; the draws pick
 * positions, and a separate slide order, which can be permuted, is handed to the kernel along with
 * them. Scores go through a prepared fast plan where it applies and through plain loops otherwise.
 * The plan is built from the draws, the slide order, the normalisers and the kernel, so a method
 * that changes one of these must also call Invalidate.
 */
#include "stats/WCrossValidation3.h"

#include <cstdint>
#include <typeinfo>

#include "stats/WRNG.h"
#include "support/WException.h"

namespace {
// One switch shared by all objects. It is consulted at each score, so a change takes effect from
// the next one.
bool fastPathOn = true;

// Numbers drawn at a time by a renewal: enough for the generator's block
// speed, few enough to stay in cache.
constexpr int kNumbersAtOnce = 4096;
}  // namespace

void CWCrossValidation3::SetFastPath(bool on) { fastPathOn = on; }

bool CWCrossValidation3::IsFastPath() { return fastPathOn; }

CWCrossValidation3::CWCrossValidation3(int A_, int B_, int nA_, int nB_, int K_)
    : CWCrossValidation3(A_, B_, nA_, nB_, K_, CWRowBudget::Default())
{
}

CWCrossValidation3::CWCrossValidation3(int A_, int B_, int nA_, int nB_, int K_, CWRowBudget& budget)
    : ownKernel(std::make_unique<CWKernel2>(1.0)),
      kernel(ownKernel.get()),
      slides(1),
      A(A_),
      B(B_),
      K(K_),
      nA(nA_),
      nB(nB_),
      countersA(1),
      countersB(1),
      samples(0),
      slidesA(0),
      slidesB(0),
      normAB(0.0),
      normAA(0.0),
      normBB(0.0),
      level(0),
      frequency(1),
      fast(budget)
{
    countersA.ReSetSize(K);
    countersB.ReSetSize(K);
    for (int f = 1; f <= K; ++f) {
        countersA[f] = 0;
        countersB[f] = 0;
    }
    // Draw 1 exists even when K is below 1: without draws it is the one draw
    // used and holds all slides, whatever K is.
    const int held = K > 1 ? K : 1;
    selectionsA.reserve(held);
    selectionsB.reserve(held);
    for (int f = 1; f <= held; ++f) {
        // The two ranges do not overlap: with A = 3 and B = 4 the draws of group A cover 1..3 and
        // those of group B 4..7.
        selectionsA.emplace_back(1, A);
        selectionsB.emplace_back(A + 1, A + B);
    }
    slides.ReSetSize(A + B);
    slides.Restore();

    // Runs last because both branches need the selections, the slide order and the counters at
    // their final size.
    const SlidesUsed used = SlidesUsedFor(A, B, nA, nB);
    if (used.draws) {
        nA = used.a;
        nB = used.b;
        SetCrossValidation();
    } else {
        SetNoCrossValidation();
    }
}

CWCrossValidation3::SlidesUsed CWCrossValidation3::SlidesUsedFor(int A, int B, int nA, int nB)
{
    // The test for too many comes first and wins. With A = 10 and B = 8, a request of 12 and 4
    // becomes draws of 5 and 4, and so does 10 and 9; a request of 10 and 4 uses all 10 and 8
    // slides without draws.
    if (nA > A || nB > B) return {A / 2, B / 2, true};
    if (nA == A || nB == B) return {A, B, false};
    return {nA, nB, true};
}

CWCrossValidation3::~CWCrossValidation3() = default;

void CWCrossValidation3::SetNormalisers()
{
    // Products in double: the slide counts are used as read and their int
    // product may not fit; where it fits the value is the same.
    normAB = static_cast<double>(slidesA) * slidesB;
    normAA = static_cast<double>(slidesA) * slidesA;
    normBB = static_cast<double>(slidesB) * slidesB;
}

double CWCrossValidation3::CalculateDistance(const CWVector<int>& genes, const CWVectorArray<double>& X)
{
    if (!fastPathOn) return CalculateDistanceReference(genes, X);
    // Built on demand, so several changes in a row cost one rebuild at the next score.
    if (!fastReady) BuildPlan();
    // The fallback is decided per call: a gene set or matrix that does not fit goes through the
    // loops while others still use the plan.
    if (!fastKernel || !fast.Fits(genes, X)) return CalculateDistanceReference(genes, X);
    return fast.Score(genes, X, *kernel);
}

void CWCrossValidation3::BuildPlan(CWWorkerPool* pool)
{
    // The fast path knows only this kernel's distance, not that of a derived kernel.
    fastKernel = typeid(*kernel) == typeid(CWKernel2);
    fast.Build({.A = A,
                .B = B,
                .samples = samples,
                .slidesA = slidesA,
                .slidesB = slidesB,
                .selectionsA = selectionsA,
                .selectionsB = selectionsB,
                .perm = slides,
                .normAB = normAB,
                .normAA = normAA,
                .normBB = normBB},
               pool);
    fastReady = true;
}

// Prepares the plan ahead of scoring, with the pool's help if one is given, so that a later
// CalculateDistance need not build it. False means that scores on X would take the reference
// loops.
bool CWCrossValidation3::ReadyBesideOthers(const CWVectorArray<double>& X, CWWorkerPool* pool)
{
    if (!fastPathOn) return false;
    if (!fastReady) BuildPlan(pool);
    return fastKernel && fast.FitsMatrix(X);
}

double CWCrossValidation3::CalculateDistanceReference(const CWVector<int>& genes, const CWVectorArray<double>& X)
{
    double sum = 0.0;
    // Dividing term by term fixes the rounding; dividing the finished sum could change the last
    // bits. With no samples the result is 0.
    for (int f = 1; f <= samples; ++f) sum += CalculateDistance(genes, X, f) / samples;
    return sum;
}

double CWCrossValidation3::CalculateDistance(const CWVector<int>& genes, const CWVectorArray<double>& X, int f)
{
    // Draws are numbered from 1, the vectors holding them from 0.
    const CWRandomSelection& a = selectionsA[f - 1];
    const CWRandomSelection& b = selectionsB[f - 1];
    const int a0 = a.GetFirstIndex() - 1;  // entry i of a draw is at index a0 + i
    const int b0 = b.GetFirstIndex() - 1;

    double sAB = 0.0;
    for (int i = 1; i <= slidesA; ++i)
        for (int j = 1; j <= slidesB; ++j) sAB += kernel->L(genes, a[a0 + i], b[b0 + j], X, slides) / normAB;

    double sAA = 0.0;
    // Takes each unordered pair once and skips a slide paired with itself. Four slides give 6
    // pairs, still divided by 16; a single slide gives 0.
    for (int i = 1; i <= slidesA; ++i)
        for (int j = 1; j < i; ++j) sAA += kernel->L(genes, a[a0 + i], a[a0 + j], X, slides) / normAA;

    double sBB = 0.0;
    for (int i = 1; i <= slidesB; ++i)
        for (int j = 1; j < i; ++j) sBB += kernel->L(genes, b[b0 + i], b[b0 + j], X, slides) / normBB;

    // The factor 2 stands for the mirrored pairs left out above. With 2 slides per group, a kernel
    // value of 3 between groups and 1 within: sAB = 12/4 = 3, sAA = sBB = 1/4, and the result is
    // (3 - 0.25 - 0.25) * 2 = 5.
    return (sAB - sAA - sBB) * 2.0;
}

// The same sums on Y, which is indexed by slide position. Neither the slide order nor the fast
// plan plays a part here.
double CWCrossValidation3::CalculateDistance(const CWVectorArray<double>& Y)
{
    double sum = 0.0;
    for (int f = 1; f <= samples; ++f) {
        const CWRandomSelection& a = selectionsA[f - 1];
        const CWRandomSelection& b = selectionsB[f - 1];
        const int a0 = a.GetFirstIndex() - 1;
        const int b0 = b.GetFirstIndex() - 1;

        double sAB = 0.0;
        for (int i = 1; i <= slidesA; ++i)
            for (int j = 1; j <= slidesB; ++j) sAB += kernel->L(Y[a[a0 + i]], Y[b[b0 + j]]) / normAB;

        double sAA = 0.0;
        for (int i = 1; i <= slidesA; ++i)
            for (int j = 1; j < i; ++j) sAA += kernel->L(Y[a[a0 + i]], Y[a[a0 + j]]) / normAA;

        double sBB = 0.0;
        for (int i = 1; i <= slidesB; ++i)
            for (int j = 1; j < i; ++j) sBB += kernel->L(Y[b[b0 + i]], Y[b[b0 + j]]) / normBB;

        sum += (sAB - sAA - sBB) * 2.0 / samples;
    }
    return sum;
}

void CWCrossValidation3::SetCrossValidation()
{
    Invalidate();
    level = 1;
    samples = K;
    slidesA = nA;
    slidesB = nB;
    // Must follow the slide counts, from which the normalisers are computed.
    SetNormalisers();
    CreateNewCrossValidation();
}

void CWCrossValidation3::SetNoCrossValidation()
{
    Invalidate();
    level = -1;
    // One draw holding all slides replaces the K draws; no random numbers are used.
    samples = 1;
    slidesA = A;
    slidesB = B;
    SetNormalisers();
    for (CWRandomSelection& a : selectionsA) a.Restore();
    for (CWRandomSelection& b : selectionsB) b.Restore();
}

// Only -1 has an effect at once. Other levels are just stored for CreateNewCrossValidation to
// compare with; going from -1 back to draws takes SetCrossValidation.
void CWCrossValidation3::SetCVLevel(int l)
{
    level = l;
    if (l == -1) SetNoCrossValidation();
}

void CWCrossValidation3::SetCVFreq(int f) { frequency = f; }

void CWCrossValidation3::SetSamples(int n)
{
    // No more than K draws exist. A smaller n uses the first n, while a renewal still redraws all
    // K, so the amount of random numbers consumed does not depend on n.
    if (n > K) throw CWException("CWCrossV~::SetSamples::Too many samples!");
    samples = n;
    Invalidate();
}

void CWCrossValidation3::CreateNewCrossValidation()
{
    Invalidate();
    // Draw by draw, nA picks of group A then nB of group B, each taking the
    // next number: the numbers of many draws drawn first, in one pass.
    const int takeA = nA > 0 ? nA : 0;
    const int takeB = nB > 0 ? nB : 0;
    const int perDraw = takeA + takeB;
    // With 10 numbers per draw, 409 draws are served by one fill of 4090. A draw needing 4096 or
    // more gets a fill of its own, and the test for 0 avoids dividing by it.
    const int drawsAtOnce = perDraw > 0 && perDraw < kNumbersAtOnce ? kNumbersAtOnce / perDraw : 1;
    for (int first = 1; first <= K; first += drawsAtOnce) {
        // The last pass may be shorter: K = 1000 at 409 a pass gives 409, 409 and 182.
        const int draws = K - first + 1 < drawsAtOnce ? K - first + 1 : drawsAtOnce;
        const std::size_t numbers = static_cast<std::size_t>(draws) * perDraw;
        if (uniforms.size() < numbers) uniforms.resize(numbers);
        GlobalRNG().Fill(uniforms.data(), static_cast<int>(numbers));
        for (int f = first; f < first + draws; ++f) {
            // Start of draw f's own stretch: with first = 410, f = 412 and 10 numbers per draw,
            // offset 20. Group A reads the first takeA numbers, group B the rest.
            const double* const u = uniforms.data() + static_cast<std::size_t>(f - first) * perDraw;
            selectionsA[f - 1].SelectFirst(u, takeA);
            countersA[f] = takeA;
            selectionsB[f - 1].SelectFirst(u + takeA, takeB);
            countersB[f] = takeB;
        }
    }
}

void CWCrossValidation3::CreateNewCrossValidation(int l, int count)
{
    if (l != level) return;
    // Renewed on the counts that are multiples of |frequency|; 0 never renews.
    if (frequency == 0) return;
    // Widened before negation, since the magnitude of the smallest int does not fit an int.
    const long long f = frequency < 0 ? -static_cast<long long>(frequency) : frequency;
    // Count 0 is a multiple too: a frequency of 5 or -5 renews at 0, 5, 10.
    if (count % f == 0) CreateNewCrossValidation();
}

void CWCrossValidation3::PermuteSlides()
{
    const int n = A + B > 0 ? A + B : 0;
    if (uniforms.size() < static_cast<std::size_t>(n)) uniforms.resize(n);
    GlobalRNG().Fill(uniforms.data(), n);
    // Picking all n slides yields a complete reordering. The draws keep their positions.
    slides.SelectFirst(uniforms.data(), n);
    Invalidate();
}

void CWCrossValidation3::SetOriginalSlides()
{
    slides.Restore();
    Invalidate();
}

void CWCrossValidation3::CopySlides(const CWCrossValidation3* other)
{
    // The other object needs at least A + B slides; its draws are not taken over.
    for (int s = 1; s <= A + B; ++s) slides[s] = other->slides[s];
    Invalidate();
}

// The plan does not depend on the matrix, so it stays valid and only the rows are dropped.
void CWCrossValidation3::ReSetMatrix() { fast.ForgetRows(); }

void CWCrossValidation3::SetRowBudget(CWRowBudget& budget) { fast.SetRowBudget(budget); }

std::size_t CWCrossValidation3::RowBytesFor(int genes) const
{
    const std::size_t perGene = CWFastDistance::RowBytes(A, B, samples, slidesA, slidesB);
    const std::size_t n = genes < 0 ? 0 : static_cast<std::size_t>(genes);
    // Compares by division because the product itself could wrap; a total too large for size_t is
    // reported as SIZE_MAX.
    return n > 0 && perGene > SIZE_MAX / n ? SIZE_MAX : n * perGene;
}

void CWCrossValidation3::SetKernel(CWKernel2* shared)
{
    // The pointer is borrowed: the caller keeps ownership, and it must be non-null and outlive its
    // use here.
    kernel = shared;
    Invalidate();
}

// Takes over the draws, the slide order and all the settings that go with them, but not the kernel
// or the row budget. Both objects therefore score alike only with equivalent kernels.
void CWCrossValidation3::CopyDrawsFrom(const CWCrossValidation3& other)
{
    slides = other.slides;
    selectionsA = other.selectionsA;
    selectionsB = other.selectionsB;
    A = other.A;
    B = other.B;
    K = other.K;
    nA = other.nA;
    nB = other.nB;
    countersA = other.countersA;
    countersB = other.countersB;
    samples = other.samples;
    slidesA = other.slidesA;
    slidesB = other.slidesB;
    normAB = other.normAB;
    normAA = other.normAA;
    normBB = other.normBB;
    level = other.level;
    frequency = other.frequency;
    Invalidate();
}
