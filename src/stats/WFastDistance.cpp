#include "stats/WFastDistance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVEX_X86_LANES 1
#endif

namespace {
constexpr int kLanes = 4;  // rows and sums are padded to whole groups of four
std::size_t rowBytesInUse = 0;  // over all objects

// The two lane-wise loops of a score. Each lane is one pair with its own
// accumulator, so the vector width changes nothing in the results: additions,
// square roots and divisions are the same correctly rounded operations.
#if defined(ORVEX_X86_LANES)
void AddRowSse2(double* sum, const double* row, int width)
{
    for (int p = 0; p < width; p += 2) _mm_storeu_pd(sum + p, _mm_add_pd(_mm_loadu_pd(sum + p), _mm_loadu_pd(row + p)));
}

void RootOverNormSse2(double* sum, const double* norm, int width)
{
    for (int p = 0; p < width; p += 2)
        _mm_storeu_pd(sum + p, _mm_div_pd(_mm_sqrt_pd(_mm_loadu_pd(sum + p)), _mm_loadu_pd(norm + p)));
}

__attribute__((target("avx"))) void AddRowAvx(double* sum, const double* row, int width)
{
    for (int p = 0; p < width; p += 4)
        _mm256_storeu_pd(sum + p, _mm256_add_pd(_mm256_loadu_pd(sum + p), _mm256_loadu_pd(row + p)));
}

__attribute__((target("avx"))) void RootOverNormAvx(double* sum, const double* norm, int width)
{
    for (int p = 0; p < width; p += 4)
        _mm256_storeu_pd(sum + p, _mm256_div_pd(_mm256_sqrt_pd(_mm256_loadu_pd(sum + p)), _mm256_loadu_pd(norm + p)));
}

bool HasAvx()
{
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx;
}

inline void AddRow(bool avx, double* sum, const double* row, int width)
{
    if (avx)
        AddRowAvx(sum, row, width);
    else
        AddRowSse2(sum, row, width);
}

inline void RootOverNorm(bool avx, double* sum, const double* norm, int width)
{
    if (avx)
        RootOverNormAvx(sum, norm, width);
    else
        RootOverNormSse2(sum, norm, width);
}
#else
bool HasAvx()
{
    return false;
}

inline void AddRow(bool, double* sum, const double* row, int width)
{
    for (int p = 0; p < width; ++p) sum[p] += row[p];
}

inline void RootOverNorm(bool, double* sum, const double* norm, int width)
{
    for (int p = 0; p < width; ++p) sum[p] = std::sqrt(sum[p]) / norm[p];
}
#endif

// q summed over the terms of one draw, in term order.
inline double SumOne(const double* q, const int* term, int terms)
{
    double s = 0.0;
    for (int k = 0; k < terms; ++k) s += q[term[k]];
    return s;
}

// The same for four consecutive draws at once, whose terms follow each other.
inline void SumFour(const double* q, const int* term, int terms, double* out)
{
    const int* const t0 = term;
    const int* const t1 = t0 + terms;
    const int* const t2 = t1 + terms;
    const int* const t3 = t2 + terms;
    double s0 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double s3 = 0.0;
    for (int k = 0; k < terms; ++k) {
        s0 += q[t0[k]];
        s1 += q[t1[k]];
        s2 += q[t2[k]];
        s3 += q[t3[k]];
    }
    out[0] = s0;
    out[1] = s1;
    out[2] = s2;
    out[3] = s3;
}
}  // namespace

CWFastDistance::CWFastDistance() = default;

CWFastDistance::~CWFastDistance()
{
    rowBytesInUse -= rowBytes;
}

std::size_t CWFastDistance::GetRowBytesInUse()
{
    return rowBytesInUse;
}

std::size_t CWFastDistance::GetPlanBytes() const
{
    return (pairOf.capacity() + drawAB.capacity() + drawAA.capacity() + drawBB.capacity() + columnS.capacity() +
            columnT.capacity()) *
               sizeof(int) +
           (pairNorm.capacity() + sums.capacity() + scratch.capacity()) * sizeof(double);
}

int CWFastDistance::NewPair(int s, int t, double norm)
{
    columnS.push_back(s);
    columnT.push_back(t);
    pairNorm.push_back(norm);
    return static_cast<int>(columnS.size()) - 1;
}

void CWFastDistance::Build(int A, int B, int samples_, int slidesA, int slidesB,
                           const std::vector<CWRandomSelection>& selectionsA,
                           const std::vector<CWRandomSelection>& selectionsB, const CWRandomSelection& perm,
                           double normAB, double normAA, double normBB)
{
    slides = A + B;
    samples = std::max(samples_, 0);
    slidesA = std::max(slidesA, 0);
    slidesB = std::max(slidesB, 0);
    termsAB = slidesA * slidesB;
    termsAA = slidesA * (slidesA - 1) / 2;
    termsBB = slidesB * (slidesB - 1) / 2;
    columnS.clear();
    columnT.clear();
    pairNorm.clear();
    drawAB.resize(static_cast<std::size_t>(samples) * termsAB);
    drawAA.resize(static_cast<std::size_t>(samples) * termsAA);
    drawBB.resize(static_cast<std::size_t>(samples) * termsBB);

    // Each term as its slide pair {lo, hi} and the sum it belongs to (0 AB,
    // 1 AA, 2 BB), in term order.
    const double norms[3] = {normAB, normAA, normBB};
    std::vector<int> a(slidesA);
    std::vector<int> b(slidesB);
    auto forEachTerm = [&](auto&& use) {
        for (int f = 0; f < samples; ++f) {
            const CWRandomSelection& selectionA = selectionsA[f];
            const CWRandomSelection& selectionB = selectionsB[f];
            for (int i = 0; i < slidesA; ++i) a[i] = selectionA[selectionA.GetFirstIndex() + i];
            for (int j = 0; j < slidesB; ++j) b[j] = selectionB[selectionB.GetFirstIndex() + j];
            int* ab = drawAB.data() + static_cast<std::size_t>(f) * termsAB;
            int* aa = drawAA.data() + static_cast<std::size_t>(f) * termsAA;
            int* bb = drawBB.data() + static_cast<std::size_t>(f) * termsBB;
            for (int i = 0; i < slidesA; ++i)
                for (int j = 0; j < slidesB; ++j) use(*ab++, a[i], b[j], 0);
            for (int i = 0; i < slidesA; ++i)
                for (int j = 0; j < i; ++j) use(*aa++, a[i], a[j], 1);
            for (int i = 0; i < slidesB; ++i)
                for (int j = 0; j < i; ++j) use(*bb++, b[i], b[j], 2);
        }
    };

    if (static_cast<std::size_t>(slides) * slides <= kDenseSlidePairs) {
        // Number of the pair {s, t}; a pair seen for the first time gets the next one.
        pairOf.assign(static_cast<std::size_t>(slides) * slides, -1);
        int* const table = pairOf.data();
        const int width = slides;
        forEachTerm([this, table, width, &norms](int& term, int s, int t, int sum) {
            const int lo = s < t ? s : t;
            const int hi = s < t ? t : s;
            int& id = table[static_cast<std::size_t>(lo - 1) * width + (hi - 1)];
            if (id < 0) id = NewPair(lo, hi, norms[sum]);
            term = id;
        });
    } else {
        // Too many slides for a table of all pairs: the pairs in use, sorted,
        // numbered by their rank. Storage grows with the terms, not the slides.
        pairOf.clear();
        pairOf.shrink_to_fit();
        auto key = [](int s, int t, int sum) {
            const std::uint64_t lo = static_cast<std::uint32_t>(s < t ? s : t);
            const std::uint64_t hi = static_cast<std::uint32_t>(s < t ? t : s);
            return lo << 33 | hi << 2 | static_cast<std::uint64_t>(sum);
        };
        std::vector<std::uint64_t> keys;
        keys.reserve(drawAB.size() + drawAA.size() + drawBB.size());
        forEachTerm([&keys, &key](int&, int s, int t, int sum) { keys.push_back(key(s, t, sum)); });
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (const std::uint64_t k : keys)
            NewPair(static_cast<int>(k >> 33), static_cast<int>(k >> 2 & 0x7fffffffu), norms[k & 3]);
        forEachTerm([&keys, &key](int& term, int s, int t, int sum) {
            term = static_cast<int>(std::lower_bound(keys.begin(), keys.end(), key(s, t, sum)) - keys.begin());
        });
    }

    // Slide numbers become 0-based data columns through the permutation.
    pairs = static_cast<int>(columnS.size());
    stride = (pairs + kLanes - 1) / kLanes * kLanes;
    highestColumn = 0;
    for (int p = 0; p < pairs; ++p) {
        columnS[p] = perm[columnS[p]];
        columnT[p] = perm[columnT[p]];
        highestColumn = std::max({highestColumn, columnS[p], columnT[p]});
        columnS[p] -= 1;
        columnT[p] -= 1;
    }
    pairNorm.resize(stride, 1.0);
    sums.assign(stride, 0.0);
    scratch.assign(stride, 0.0);
    ForgetRows();
}

void CWFastDistance::ForgetRows()
{
    for (int slot = 0; slot < slotsUsed; ++slot) slotOf[geneOf[slot]] = -1;
    slotsUsed = 0;
    nextVictim = 0;
}

void CWFastDistance::SeeMatrix(const CWVectorArray<double>& X)
{
    const CWVector<double>* const first = X.GetVectors() > 0 ? &X[1] : nullptr;
    if (&X == matrix && X.GetVectors() == matrixGenes && first == matrixRows) return;
    ForgetRows();
    matrix = &X;
    matrixGenes = X.GetVectors();
    matrixRows = first;
    slotOf.assign(static_cast<std::size_t>(matrixGenes) + 1, -1);
    geneOf.clear();
}

bool CWFastDistance::Fits(const CWVector<int>& genes, const CWVectorArray<double>& X) const
{
    const int n = genes.GetSize();
    const int G = X.GetVectors();
    for (int i = 1; i <= n; ++i) {
        const int g = genes[i];
        if (g < 1 || g > G) return false;
        const CWVector<double>& row = X[g];
        if (row.GetFirstIndex() != 1 || row.GetLastIndex() < highestColumn) return false;
    }
    return true;
}

double* CWFastDistance::NewSlot(int gene)
{
    const std::size_t rowSize = static_cast<std::size_t>(stride) * sizeof(double);
    if (rowSize == 0) return scratch.data();
    int slots = static_cast<int>(rowBytes / rowSize);
    if (slotsUsed == slots && slots < matrixGenes) {
        // Grow geometrically, within what the budget leaves to this object.
        const std::size_t others = rowBytesInUse - rowBytes;
        const std::size_t allowed = others < kRowBudget ? kRowBudget - others : 0;
        const std::size_t most = std::min<std::size_t>(allowed / rowSize, static_cast<std::size_t>(matrixGenes));
        const std::size_t wanted = std::min<std::size_t>(std::max<std::size_t>(2 * slots, 64), most);
        if (wanted > static_cast<std::size_t>(slots)) {
            const std::size_t doubles = wanted * stride;
            std::unique_ptr<double[]> fresh(new (std::nothrow) double[doubles]);
            if (fresh) {
                if (slotsUsed > 0) std::memcpy(fresh.get(), rowStore.get(), slotsUsed * rowSize);
                rowStore = std::move(fresh);
                rowBytesInUse += doubles * sizeof(double) - rowBytes;
                rowBytes = doubles * sizeof(double);
                slots = static_cast<int>(wanted);
            }
        }
    }
    int slot;
    if (slotsUsed < slots) {
        slot = slotsUsed++;
        geneOf.resize(slotsUsed);
    } else if (slots > 0) {
        slot = nextVictim;  // round robin over full storage
        nextVictim = (nextVictim + 1) % slots;
        slotOf[geneOf[slot]] = -1;
    } else {
        return scratch.data();
    }
    geneOf[slot] = gene;
    slotOf[gene] = slot;
    return rowStore.get() + static_cast<std::size_t>(slot) * stride;
}

const double* CWFastDistance::Row(int gene, const double* x)
{
    const int slot = slotOf[gene];
    if (slot >= 0) return rowStore.get() + static_cast<std::size_t>(slot) * stride;
    double* row = NewSlot(gene);
    const int* const cs = columnS.data();
    const int* const ct = columnT.data();
    for (int p = 0; p < pairs; ++p) {
        const double d = x[cs[p]] - x[ct[p]];
        row[p] = d * d;
    }
    for (int p = pairs; p < stride; ++p) row[p] = 0.0;
    return row;
}

double CWFastDistance::Score(const CWVector<int>& genes, const CWVectorArray<double>& X, const CWKernel2& kernel)
{
    SeeMatrix(X);
    const bool avx = HasAvx();
    double* const sum = sums.data();
    const double* const norm = pairNorm.data();
    const int width = stride;

    // Sums of squared differences, gene by gene in the order of the set.
    for (int p = 0; p < width; ++p) sum[p] = 0.0;
    const int n = genes.GetSize();
    for (int i = 1; i <= n; ++i) {
        const int g = genes[i];
        const double* const row = Row(g, X[g].Data());
        AddRow(avx, sum, row, width);
    }

    // Distance of each pair (the kernel's power of its sum), divided by its normaliser.
    const double h = kernel.GetHalfExponent();
    if (std::fabs(h - 0.5) < 1e-10) {
        RootOverNorm(avx, sum, norm, width);
    } else {
        for (int p = 0; p < pairs; ++p) sum[p] = std::pow(sum[p], h) / norm[p];
    }
    return SumDraws();
}

double CWFastDistance::SumDraws() const
{
    const double* const q = sums.data();
    double total = 0.0;
    int f = 0;
    // Four draws side by side: independent sums, each in its own order.
    for (; f + 4 <= samples; f += 4) {
        double ab[4];
        double aa[4];
        double bb[4];
        SumFour(q, drawAB.data() + static_cast<std::size_t>(f) * termsAB, termsAB, ab);
        SumFour(q, drawAA.data() + static_cast<std::size_t>(f) * termsAA, termsAA, aa);
        SumFour(q, drawBB.data() + static_cast<std::size_t>(f) * termsBB, termsBB, bb);
        for (int d = 0; d < 4; ++d) {
            const double score = (ab[d] - aa[d] - bb[d]) * 2.0;
            total += score / samples;
        }
    }
    for (; f < samples; ++f) {
        const double sAB = SumOne(q, drawAB.data() + static_cast<std::size_t>(f) * termsAB, termsAB);
        const double sAA = SumOne(q, drawAA.data() + static_cast<std::size_t>(f) * termsAA, termsAA);
        const double sBB = SumOne(q, drawBB.data() + static_cast<std::size_t>(f) * termsBB, termsBB);
        const double score = (sAB - sAA - sBB) * 2.0;
        total += score / samples;
    }
    return total;
}
