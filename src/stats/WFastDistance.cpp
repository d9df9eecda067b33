#include "stats/WFastDistance.h"

#include <algorithm>
#include <cmath>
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

int CWFastDistance::Pair(int s, int t, double norm)
{
    const int lo = std::min(s, t);
    const int hi = std::max(s, t);
    int& id = pairOf[static_cast<std::size_t>(lo - 1) * slides + (hi - 1)];
    if (id < 0) {
        id = static_cast<int>(columnS.size());
        columnS.push_back(lo);
        columnT.push_back(hi);
        pairNorm.push_back(norm);
    }
    return id;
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
    pairOf.assign(static_cast<std::size_t>(slides) * slides, -1);
    columnS.clear();
    columnT.clear();
    pairNorm.clear();
    drawAB.assign(static_cast<std::size_t>(samples) * termsAB, 0);
    drawAA.assign(static_cast<std::size_t>(samples) * termsAA, 0);
    drawBB.assign(static_cast<std::size_t>(samples) * termsBB, 0);

    for (int f = 0; f < samples; ++f) {
        const CWRandomSelection& a = selectionsA[f];
        const CWRandomSelection& b = selectionsB[f];
        const int a0 = a.GetFirstIndex() - 1;
        const int b0 = b.GetFirstIndex() - 1;
        int* ab = drawAB.data() + static_cast<std::size_t>(f) * termsAB;
        int* aa = drawAA.data() + static_cast<std::size_t>(f) * termsAA;
        int* bb = drawBB.data() + static_cast<std::size_t>(f) * termsBB;
        for (int i = 1; i <= slidesA; ++i)
            for (int j = 1; j <= slidesB; ++j) *ab++ = Pair(a[a0 + i], b[b0 + j], normAB);
        for (int i = 1; i <= slidesA; ++i)
            for (int j = 1; j < i; ++j) *aa++ = Pair(a[a0 + i], a[a0 + j], normAA);
        for (int i = 1; i <= slidesB; ++i)
            for (int j = 1; j < i; ++j) *bb++ = Pair(b[b0 + i], b[b0 + j], normBB);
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
    if (&X == matrix && X.GetVectors() == matrixGenes) return;
    ForgetRows();
    matrix = &X;
    matrixGenes = X.GetVectors();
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
        const std::size_t allowed = kRowBudget - (rowBytesInUse - rowBytes);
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
    // Four draws side by side: four independent sums, each in its own order.
    for (; f + 4 <= samples; f += 4) {
        double s[4][3];
        const int* ab0 = drawAB.data() + static_cast<std::size_t>(f) * termsAB;
        const int* ab1 = ab0 + termsAB;
        const int* ab2 = ab1 + termsAB;
        const int* ab3 = ab2 + termsAB;
        double x0 = 0.0, x1 = 0.0, x2 = 0.0, x3 = 0.0;
        for (int k = 0; k < termsAB; ++k) {
            x0 += q[ab0[k]];
            x1 += q[ab1[k]];
            x2 += q[ab2[k]];
            x3 += q[ab3[k]];
        }
        s[0][0] = x0, s[1][0] = x1, s[2][0] = x2, s[3][0] = x3;
        const int* aa0 = drawAA.data() + static_cast<std::size_t>(f) * termsAA;
        const int* aa1 = aa0 + termsAA;
        const int* aa2 = aa1 + termsAA;
        const int* aa3 = aa2 + termsAA;
        x0 = x1 = x2 = x3 = 0.0;
        for (int k = 0; k < termsAA; ++k) {
            x0 += q[aa0[k]];
            x1 += q[aa1[k]];
            x2 += q[aa2[k]];
            x3 += q[aa3[k]];
        }
        s[0][1] = x0, s[1][1] = x1, s[2][1] = x2, s[3][1] = x3;
        const int* bb0 = drawBB.data() + static_cast<std::size_t>(f) * termsBB;
        const int* bb1 = bb0 + termsBB;
        const int* bb2 = bb1 + termsBB;
        const int* bb3 = bb2 + termsBB;
        x0 = x1 = x2 = x3 = 0.0;
        for (int k = 0; k < termsBB; ++k) {
            x0 += q[bb0[k]];
            x1 += q[bb1[k]];
            x2 += q[bb2[k]];
            x3 += q[bb3[k]];
        }
        s[0][2] = x0, s[1][2] = x1, s[2][2] = x2, s[3][2] = x3;
        for (int d = 0; d < 4; ++d) {
            const double score = (s[d][0] - s[d][1] - s[d][2]) * 2.0;
            total += score / samples;
        }
    }
    for (; f < samples; ++f) {
        const int* const ab = drawAB.data() + static_cast<std::size_t>(f) * termsAB;
        const int* const aa = drawAA.data() + static_cast<std::size_t>(f) * termsAA;
        const int* const bb = drawBB.data() + static_cast<std::size_t>(f) * termsBB;
        double sAB = 0.0;
        for (int k = 0; k < termsAB; ++k) sAB += q[ab[k]];
        double sAA = 0.0;
        for (int k = 0; k < termsAA; ++k) sAA += q[aa[k]];
        double sBB = 0.0;
        for (int k = 0; k < termsBB; ++k) sBB += q[bb[k]];
        const double score = (sAB - sAA - sBB) * 2.0;
        total += score / samples;
    }
    return total;
}
