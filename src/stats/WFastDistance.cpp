#include "stats/WFastDistance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

CWFastDistance::CWFastDistance() : CWFastDistance(CWRowBudget::Default()) {}

CWFastDistance::CWFastDistance(CWRowBudget& budget) : kernels(CWDistanceKernels::ForThisMachine()), rows(budget) {}

CWFastDistance::~CWFastDistance() = default;

std::size_t CWFastDistance::GetPlanBytes() const
{
    return (pairOf.capacity() + drawAB.capacity() + drawAA.capacity() + drawBB.capacity() + columnS.capacity() +
            columnT.capacity()) *
               sizeof(int) +
           (pairNorm.capacity() + sums.capacity()) * sizeof(double) + rows.GetScratchBytes();
}

void CWFastDistance::Build(const CWDistancePlanInput& input)
{
    SizeDraws(input);
    if (static_cast<std::size_t>(slides) * slides <= kDenseSlidePairs)
        NumberPairsByTable(input);
    else
        NumberPairsBySorting(input);
    PairsToColumns(input.perm);
    SizeSums();
}

void CWFastDistance::SizeDraws(const CWDistancePlanInput& input)
{
    slides = input.A + input.B;
    samples = std::max(input.samples, 0);
    slidesA = std::max(input.slidesA, 0);
    slidesB = std::max(input.slidesB, 0);
    termsAB = slidesA * slidesB;
    termsAA = slidesA * (slidesA - 1) / 2;
    termsBB = slidesB * (slidesB - 1) / 2;
    columnS.clear();
    columnT.clear();
    pairNorm.clear();
    drawAB.resize(static_cast<std::size_t>(samples) * termsAB);
    drawAA.resize(static_cast<std::size_t>(samples) * termsAA);
    drawBB.resize(static_cast<std::size_t>(samples) * termsBB);
}

template <class Use>
void CWFastDistance::ForEachTerm(const CWDistancePlanInput& input, Use&& use)
{
    std::vector<int> a(slidesA);
    std::vector<int> b(slidesB);
    for (int f = 0; f < samples; ++f) {
        const CWRandomSelection& selectionA = input.selectionsA[f];
        const CWRandomSelection& selectionB = input.selectionsB[f];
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
}

int CWFastDistance::NewPair(int s, int t, double norm)
{
    columnS.push_back(s);
    columnT.push_back(t);
    pairNorm.push_back(norm);
    return static_cast<int>(columnS.size()) - 1;
}

void CWFastDistance::NumberPairsByTable(const CWDistancePlanInput& input)
{
    // Number of the pair {s, t}; a pair seen for the first time gets the next one.
    const double norms[3] = {input.normAB, input.normAA, input.normBB};
    pairOf.assign(static_cast<std::size_t>(slides) * slides, -1);
    int* const table = pairOf.data();
    const int width = slides;
    ForEachTerm(input, [this, table, width, &norms](int& term, int s, int t, int sum) {
        const int lo = s < t ? s : t;
        const int hi = s < t ? t : s;
        int& id = table[static_cast<std::size_t>(lo - 1) * width + (hi - 1)];
        if (id < 0) id = NewPair(lo, hi, norms[sum]);
        term = id;
    });
}

void CWFastDistance::NumberPairsBySorting(const CWDistancePlanInput& input)
{
    // Too many slides for a table of all pairs: the pairs in use, sorted,
    // numbered by their rank. Storage grows with the terms, not the slides.
    const double norms[3] = {input.normAB, input.normAA, input.normBB};
    pairOf.clear();
    pairOf.shrink_to_fit();
    auto key = [](int s, int t, int sum) {
        const std::uint64_t lo = static_cast<std::uint32_t>(s < t ? s : t);
        const std::uint64_t hi = static_cast<std::uint32_t>(s < t ? t : s);
        return lo << 33 | hi << 2 | static_cast<std::uint64_t>(sum);
    };
    std::vector<std::uint64_t> keys;
    keys.reserve(drawAB.size() + drawAA.size() + drawBB.size());
    ForEachTerm(input, [&keys, &key](int&, int s, int t, int sum) { keys.push_back(key(s, t, sum)); });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const std::uint64_t k : keys)
        NewPair(static_cast<int>(k >> 33), static_cast<int>(k >> 2 & 0x7fffffffu), norms[k & 3]);
    ForEachTerm(input, [&keys, &key](int& term, int s, int t, int sum) {
        term = static_cast<int>(std::lower_bound(keys.begin(), keys.end(), key(s, t, sum)) - keys.begin());
    });
}

void CWFastDistance::PairsToColumns(const CWRandomSelection& perm)
{
    // Slide numbers become 0-based data columns through the permutation.
    pairs = static_cast<int>(columnS.size());
    highestColumn = 0;
    for (int p = 0; p < pairs; ++p) {
        columnS[p] = perm[columnS[p]];
        columnT[p] = perm[columnT[p]];
        highestColumn = std::max({highestColumn, columnS[p], columnT[p]});
        columnS[p] -= 1;
        columnT[p] -= 1;
    }
}

void CWFastDistance::SizeSums()
{
    // Rows and sums padded to whole vector lanes; padding lanes divide 0 by 1.
    const int lanes = CWDistanceKernels::kLanes;
    stride = (pairs + lanes - 1) / lanes * lanes;
    pairNorm.resize(stride, 1.0);
    sums.assign(stride, 0.0);
    rows.SetWidth(stride);
}

void CWFastDistance::ForgetRows() { rows.Forget(); }

void CWFastDistance::SetRowBudget(CWRowBudget& budget) { rows.SetBudget(budget); }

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

const double* CWFastDistance::Row(int gene, const double* x)
{
    if (const double* const kept = rows.Find(gene)) return kept;
    double* const row = rows.Place(gene);
    CWDistanceKernels::SquaredDifferences(row, x, columnS.data(), columnT.data(), pairs, stride);
    return row;
}

double CWFastDistance::Score(const CWVector<int>& genes, const CWVectorArray<double>& X, const CWKernel2& kernel)
{
    rows.SeeMatrix(X);
    double* const sum = sums.data();
    const double* const norm = pairNorm.data();
    const int width = stride;

    // Sums of squared differences, gene by gene in the order of the set.
    for (int p = 0; p < width; ++p) sum[p] = 0.0;
    const int n = genes.GetSize();
    for (int i = 1; i <= n; ++i) {
        const int g = genes[i];
        kernels.AddRow(sum, Row(g, X[g].Data()), width);
    }

    // Distance of each pair (the kernel's power of its sum), divided by its normaliser.
    const double h = kernel.GetHalfExponent();
    if (std::fabs(h - 0.5) < 1e-10) {
        kernels.RootOverNorm(sum, norm, width);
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
        CWDistanceKernels::SumFour(q, drawAB.data() + static_cast<std::size_t>(f) * termsAB, termsAB, ab);
        CWDistanceKernels::SumFour(q, drawAA.data() + static_cast<std::size_t>(f) * termsAA, termsAA, aa);
        CWDistanceKernels::SumFour(q, drawBB.data() + static_cast<std::size_t>(f) * termsBB, termsBB, bb);
        for (int d = 0; d < 4; ++d) {
            const double score = (ab[d] - aa[d] - bb[d]) * 2.0;
            total += score / samples;
        }
    }
    for (; f < samples; ++f) {
        const double sAB = CWDistanceKernels::SumOne(q, drawAB.data() + static_cast<std::size_t>(f) * termsAB, termsAB);
        const double sAA = CWDistanceKernels::SumOne(q, drawAA.data() + static_cast<std::size_t>(f) * termsAA, termsAA);
        const double sBB = CWDistanceKernels::SumOne(q, drawBB.data() + static_cast<std::size_t>(f) * termsBB, termsBB);
        const double score = (sAB - sAA - sBB) * 2.0;
        total += score / samples;
    }
    return total;
}
