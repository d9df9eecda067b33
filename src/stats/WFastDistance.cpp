#include "stats/WFastDistance.h"

#include <algorithm>
#include <cmath>
#include <limits>

CWFastDistance::CWFastDistance() : CWFastDistance(CWRowBudget::Default()) {}

CWFastDistance::CWFastDistance(CWRowBudget& budget)
    : kernels(CWDistanceKernels::ForThisMachine()),
      rows(budget, this),
      allPairRows(budget, this)
{
}

CWFastDistance::~CWFastDistance() = default;

std::size_t CWFastDistance::GetPlanBytes() const
{
    return plan.GetBytes() + (sums.capacity() + allSums.capacity()) * sizeof(double) + rows.GetScratchBytes() +
           allPairRows.GetScratchBytes();
}

void CWFastDistance::Build(const CWDistancePlanInput& input, CWWorkerPool* pool)
{
    plan.Build(input, pool);
    // The sums and the rows' width follow the plan; a plan over all pairs
    // keeps the rows over all pairs that are held, and the other rows go.
    const int stride = plan.GetStride();
    if (plan.UsesAllPairs()) {
        if (allSums.size() != static_cast<std::size_t>(stride) + 1)
            allSums.assign(static_cast<std::size_t>(stride) + 1, 0.0);
        if (rows.GetBytes() > 0) rows.Release();
        if (allPairRows.GetWidth() != stride) allPairRows.SetWidth(stride);
    } else {
        sums.assign(stride, 0.0);
        rows.SetWidth(stride);
        if (allPairRows.GetBytes() > 0) allPairRows.Release();
    }
    planChecked = false;
    rowsRemade = 0;
}

std::size_t CWFastDistance::RowBytes(int A, int B, int samples, int slidesA, int slidesB)
{
    const long long slides = static_cast<long long>(A) + B;
    const long long a = std::max(slidesA, 0);
    const long long b = std::max(slidesB, 0);
    const long long all = slides * (slides - 1) / 2;
    const long long terms = std::max(samples, 0) * (a * b + a * (a - 1) / 2 + b * (b - 1) / 2);
    const long long pairs = std::min(all, terms);
    const long long lanes = CWDistanceKernels::kLanes;
    // A plan numbered over all pairs has rows of all pairs; one that falls
    // back to the pairs in use (fewer than half of all) has shorter ones.
    const bool allPairs = slides * slides <= static_cast<long long>(CWDistancePlan::kDenseSlidePairs) &&
                          CWDistancePlan::KeepsAllPairs(pairs, static_cast<int>(slides));
    const long long doubles = ((allPairs ? all : pairs) + lanes - 1) / lanes * lanes;
    return static_cast<std::size_t>(doubles) * sizeof(double);
}

void CWFastDistance::ForgetRows()
{
    rows.Forget();
    allPairRows.Forget();
    planChecked = false;
    matrixChecked = false;
}

void CWFastDistance::SetRowBudget(CWRowBudget& budget)
{
    rows.SetBudget(budget);
    allPairRows.SetBudget(budget);
}

void CWFastDistance::CheckMatrix(const CWVectorArray<double>& X)
{
    // The rows of a matrix are looked at once: every row numbered from 1, and
    // the shortest row's length; a plan fits when its columns are within it.
    const CWVector<double>* const first = X.GetVectors() > 0 ? &X[1] : nullptr;
    if (&X != fitMatrix || X.GetVectors() != fitGenes || first != fitFirst || !matrixChecked) {
        fitMatrix = &X;
        fitGenes = X.GetVectors();
        fitFirst = first;
        matrixChecked = true;
        fromOne = true;
        shortest = std::numeric_limits<int>::max();
        for (int g = 1; g <= fitGenes; ++g) {
            fromOne = fromOne && X[g].GetFirstIndex() == 1;
            shortest = std::min(shortest, X[g].GetLastIndex());
        }
    }
    planChecked = true;
    planFits = fromOne && plan.GetHighestColumn() <= shortest;
}

void CWFastDistance::MakeRow(double* row, int gene, const CWVectorArray<double>& X)
{
    CountRow(gene);
    FillRow(row, gene, X);
}

void CWFastDistance::CountRow(int gene)
{
    if (madeUnder.size() <= static_cast<std::size_t>(gene)) madeUnder.resize(static_cast<std::size_t>(gene) + 1, 0);
    if (madeUnder[gene] == plan.GetNumber()) ++rowsRemade;
    madeUnder[gene] = plan.GetNumber();
}

void CWFastDistance::FillRow(double* row, int gene, const CWVectorArray<double>& X) const
{
    const double* const x = X[gene].Data();
    const int stride = plan.GetStride();
    if (plan.UsesAllPairs()) {
        // Column c against every later column d, in one sweep.
        const int slides = plan.GetSlides();
        double* out = row;
        for (int c = 0; c < slides; ++c) {
            const double xc = x[c];
            for (int d = c + 1; d < slides; ++d) {
                const double e = xc - x[d];
                *out++ = e * e;
            }
        }
        for (double* end = row + stride; out < end;) *out++ = 0.0;
        return;
    }
    CWDistanceKernels::SquaredDifferences(row, x, plan.GetColumnsS(), plan.GetColumnsT(), plan.GetPairs(), stride);
}

void CWFastDistance::FindRows(const CWVector<int>& genes, const CWVectorArray<double>& X)
{
    CWRowCache& kept = Rows();
    kept.SeeMatrix(X);
    const int n = genes.GetSize();
    if (static_cast<int>(setRows.size()) < n) setRows.resize(n);
    bool missing = false;
    for (int i = 0; i < n; ++i) {
        const double* const row = kept.Find(genes[i + 1]);
        setRows[i] = row;
        missing |= row == nullptr;
    }
    if (missing) MakeRows(genes, X);
}

void CWFastDistance::MakeRows(const CWVector<int>& genes, const CWVectorArray<double>& X)
{
    CWRowCache& cache = Rows();
    const int n = genes.GetSize();
    const int stride = plan.GetStride();
    // Room for every row of the set beside the cache, made before any is used.
    if (spill.size() < static_cast<std::size_t>(n) * stride) spill.resize(static_cast<std::size_t>(n) * stride);
    for (int i = 0; i < n; ++i) {
        if (setRows[i]) continue;
        const int g = genes[i + 1];
        if (const double* const kept = cache.Find(g)) {  // a gene twice in the set
            setRows[i] = kept;
            continue;
        }
        double* row = cache.Place(g);
        if (cache.IsScratch(row)) row = spill.data() + static_cast<std::size_t>(i) * stride;
        MakeRow(row, g, X);
        setRows[i] = row;
    }
    // Growth moves the cache's rows, and a full cache gives the oldest slots
    // to new rows: a row of this set that lost its slot to a later one is
    // made again beside the others.
    for (int i = 0; i < n; ++i) {
        const int g = genes[i + 1];
        if (const double* const kept = cache.Find(g)) {  // its slot, perhaps moved by the cache's growth
            setRows[i] = kept;
            continue;
        }
        if (setRows[i] >= spill.data() && setRows[i] < spill.data() + spill.size()) continue;
        double* const row = spill.data() + static_cast<std::size_t>(i) * stride;
        MakeRow(row, g, X);
        setRows[i] = row;
    }
}

double CWFastDistance::Score(const CWVector<int>& genes, const CWVectorArray<double>& X, const CWKernel2& kernel)
{
    FindRows(genes, X);
    return ScoreRows(setRows.data(), genes.GetSize(), kernel);
}

double CWFastDistance::ScoreRows(const double* const* setRows_, int n, const CWKernel2& kernel)
{
    return ScoreInto(plan.UsesAllPairs() ? allSums.data() : sums.data(), setRows_, n, kernel);
}

void CWFastDistance::FitScratch(Scratch& scratch) const
{
    // The sums, and a cache line before and after them.
    const std::size_t need = static_cast<std::size_t>(plan.GetStride()) + 1 + 16;
    if (scratch.buffer.size() < need) scratch.buffer.resize(need, 0.0);
}

double CWFastDistance::ScoreRows(const double* const* setRows_, int n, const CWKernel2& kernel, Scratch& scratch) const
{
    return ScoreInto(scratch.Sums(), setRows_, n, kernel);
}

bool CWFastDistance::HoldRows(const int* genes, int n, const CWVectorArray<double>& X, const double** held)
{
    std::vector<int> unmade;
    const bool all = PlaceRows(genes, n, X, held, unmade);
    if (all)
        for (const int i : unmade) MakeHeldRow(genes[i], held[i], X);
    return all;
}

bool CWFastDistance::LookUpRows(const int* genes, int n, const CWVectorArray<double>& X, const double** held) const
{
    const CWRowCache& cache = Rows();
    const bool seen = cache.Sees(X);
    const int most = seen ? cache.GetGenes() : 0;
    bool all = seen;
    for (int i = 0; i < n; ++i) {
        const int g = genes[i];
        held[i] = g >= 1 && g <= most ? cache.Find(g) : nullptr;
        all = all && held[i] != nullptr;
    }
    return all;
}

bool CWFastDistance::PlaceRows(const int* genes, int n, const CWVectorArray<double>& X, const double** held,
                               std::vector<int>& unmade)
{
    CWRowCache& cache = Rows();
    cache.SeeMatrix(X);
    const int most = cache.GetGenes();
    unmade.clear();
    bool all = true;
    for (int i = 0; i < n && all; ++i) {
        const int g = genes[i];
        if (g < 1 || g > most) {
            all = false;
        } else if (!(held[i] = cache.Find(g))) {
            all = !cache.IsScratch(cache.Place(g));
            if (all) {
                CountRow(g);
                unmade.push_back(i);
            }
        }
    }
    // Growth moves rows and a full cache gives slots away: found again once all are placed.
    if (!unmade.empty())
        for (int i = 0; i < n && all; ++i) all = (held[i] = cache.Find(genes[i])) != nullptr;
    if (all) return true;
    // No row is left unmade in the cache.
    for (const int i : unmade)
        if (const double* const row = cache.Find(genes[i])) FillRow(const_cast<double*>(row), genes[i], X);
    unmade.clear();
    return false;
}

void CWFastDistance::MakeHeldRow(int gene, const double* row, const CWVectorArray<double>& X) const
{
    FillRow(const_cast<double*>(row), gene, X);
}

double CWFastDistance::ScoreInto(double* const scratchSums, const double* const* setRows_, int n,
                                 const CWKernel2& kernel) const
{
    // Distance of each pair (the kernel's power of its sum over the set's
    // genes, in gene order), divided by its normaliser.
    const double h = kernel.GetHalfExponent();
    const bool root = std::fabs(h - 0.5) < 1e-10;
    const int stride = plan.GetStride();
    if (plan.UsesAllPairs()) {
        // Every pair of the rows summed, root and quotient only for those in
        // use, in place: the terms name places.
        double* const all = scratchSums;
        const int* const place = plan.GetUsedPlaces();
        const double* const usedN = plan.GetUsedNorms();
        if (root) {
            kernels.RootOverNormAt(all, setRows_, n, stride, place, usedN, plan.GetUsedReady());
        } else {
            kernels.SumRows(all, setRows_, n, stride);
            const int usedPairs = plan.GetUsedPairs();
            for (int k = 0; k < usedPairs; ++k) all[place[k]] = std::pow(all[place[k]], h) / usedN[k];
        }
        return plan.SumDraws(all);
    }
    double* const sum = scratchSums;
    const double* const norm = plan.GetPairNorms();
    if (root) {
        kernels.RootOverNorm(sum, setRows_, n, norm, stride);
    } else {
        kernels.SumRows(sum, setRows_, n, stride);
        const int pairs = plan.GetPairs();
        for (int p = 0; p < pairs; ++p) sum[p] = std::pow(sum[p], h) / norm[p];
    }
    return plan.SumDraws(sum);
}
