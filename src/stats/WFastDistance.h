#ifndef ORVEX_STATS_WFASTDISTANCE_H
#define ORVEX_STATS_WFASTDISTANCE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/WVector.h"
#include "data/WVectorArray.h"
#include "stats/WDistanceKernels.h"
#include "stats/WDistancePlan.h"
#include "stats/WDistancePlanInput.h"
#include "stats/WKernel2.h"
#include "stats/WRowBudget.h"
#include "stats/WRowCache.h"

class CWWorkerPool;

// Fast scoring of gene sets for one fixed configuration of draws and slide
// order, following its CWDistancePlan. It gives the same double as the plain
// loops of CWCrossValidation3:
//  - L(s, t) = L(t, s) bit for bit, since (-d)^2 = d^2: each distinct pair
//    the plan numbers has its distance computed once per scored set (its sum
//    over genes still in gene order) and divided once by its normaliser;
//  - the per-draw sums then add these cached quotients in exactly the loop
//    order of the plain computation, and each draw's score is divided by the
//    number of draws before it is added, in draw order.
// The squared differences of a gene for all pairs in use are kept as one
// contiguous row in a CWRowCache, made when the gene is first scored under the
// current plan; the cache holds rows within the budget it draws on. Under a
// plan numbered over all pairs of data columns, a gene's row holds its
// squared differences over all of them: neither the draws nor the slide order
// change such a row, so the rows last across plans. Either way each element
// is the same product (x[s] - x[t])^2 = (x[t] - x[s])^2, and a pair no draw
// uses is summed but never read.
// A score sums the set's rows pair block by pair block in registers, in gene
// order, and takes root and quotient in the same pass; over all pairs it
// stores the sums and takes root and quotient only for the pairs in use.
// Vector lanes and side-by-side draws use independent accumulators, each in
// its own order: only the instruction schedule changes, never an addition.
class CWFastDistance {
public:
    // Rows drawn on CWRowBudget::Default(), or on budget, which must outlive this object.
    CWFastDistance();
    explicit CWFastDistance(CWRowBudget& budget);
    ~CWFastDistance();
    CWFastDistance(const CWFastDistance&) = delete;
    CWFastDistance& operator=(const CWFastDistance&) = delete;

    // Plan for the given draws and slide order (CWDistancePlan::Build).
    // Drops all rows but those over all pairs when the plan keeps them.
    void Build(const CWDistancePlanInput& input, CWWorkerPool* pool = nullptr);

    // Drops all rows (the matrix's values changed).
    void ForgetRows();

    // Rows drawn on budget from now on (all rows are dropped); it must outlive this object.
    void SetRowBudget(CWRowBudget& budget);
    const CWRowBudget& GetRowBudget() const { return rows.GetBudget(); }

    // False when a gene lies outside the matrix or a row is not numbered from 1
    // or is too short for the plan; the caller then uses the plain computation.
    // The rows of X are looked at once per matrix, the plan once, the genes every time.
    bool Fits(const CWVector<int>& genes, const CWVectorArray<double>& X)
    {
        if (!FitsMatrix(X)) return false;
        const int n = genes.GetSize();
        for (int i = 1; i <= n; ++i)
            if (genes[i] < 1 || genes[i] > fitGenes) return false;
        return true;
    }

    // Whether the plan fits X, whatever the genes.
    bool FitsMatrix(const CWVectorArray<double>& X)
    {
        const CWVector<double>* const first = X.GetVectors() > 0 ? &X[1] : nullptr;
        if (&X != fitMatrix || X.GetVectors() != fitGenes || first != fitFirst || !planChecked) CheckMatrix(X);
        return planFits;
    }

    double Score(const CWVector<int>& genes, const CWVectorArray<double>& X, const CWKernel2& kernel);
    // The score of a set whose rows under this plan are given, in gene order.
    double ScoreRows(const double* const* setRows, int n, const CWKernel2& kernel);

    // Scoring on several threads at once. The thread that owns the scorer
    // builds the plan, checks the matrix and holds the rows a round of scores
    // needs; then, while nothing changes the plan or the rows, any thread
    // scores with ScoreRows and a scratch of its own. The score is the same
    // double as Score gives for the same rows.
    struct Scratch {
        // Whole cache lines of its own within the buffer, so that threads
        // scoring side by side never write to a line another one writes to.
        double* Sums()
        {
            return reinterpret_cast<double*>((reinterpret_cast<std::uintptr_t>(buffer.data()) + 63) &
                                             ~std::uintptr_t(63));
        }
        std::vector<double> buffer;
    };
    // Sizes scratch for the present plan.
    void FitScratch(Scratch& scratch) const;
    double ScoreRows(const double* const* setRows, int n, const CWKernel2& kernel, Scratch& scratch) const;
    // The rows of genes[0..n) under this plan, made where missing, in rows;
    // false when a gene lies outside X or the cache cannot hold them all at
    // once (a row evicted by a later one, or one without a slot).
    bool HoldRows(const int* genes, int n, const CWVectorArray<double>& X, const double** rows);
    // Whether the budget leaves room for the rows of this many genes under this plan.
    bool CanHoldRows(int genes) const
    {
        return static_cast<double>(genes) * plan.GetStride() * sizeof(double) <=
               static_cast<double>(Rows().GetBudget().GetLimit());
    }
    // The rows of genes[0..n) that are held, without a change: false when
    // one is not (its entry null), or the rows are not of X.
    bool LookUpRows(const int* genes, int n, const CWVectorArray<double>& X, const double** rows) const;
    // HoldRows in two steps, so that the rows can be made on several threads:
    // PlaceRows gives the rows their storage (false as HoldRows, with no row
    // left unmade) and lists in `unmade` the i whose rows[i] are still to be
    // made; MakeHeldRow makes one, on any thread, before any is read and
    // while nothing else changes the cache.
    bool PlaceRows(const int* genes, int n, const CWVectorArray<double>& X, const double** rows,
                   std::vector<int>& unmade);
    void MakeHeldRow(int gene, const double* row, const CWVectorArray<double>& X) const;

    // Asks the processor for the row of gene, to be scored soon; no effect
    // when the gene has no row under this plan.
    void Prefetch(int gene) const
    {
        const CWRowCache& kept = Rows();
        if (gene < 1 || gene > kept.GetGenes()) return;
        if (const double* const row = kept.Find(gene)) {
            const int stride = plan.GetStride();
            const int lines = stride < kPrefetchDoubles ? stride : kPrefetchDoubles;
            for (int p = 0; p < lines; p += 8) __builtin_prefetch(row + p);
        }
    }

    // Bytes of rows a gene may need under plans of these draws (A + B slides,
    // samples draws of slidesA + slidesB): the rule that sizes row budgets.
    static std::size_t RowBytes(int A, int B, int samples, int slidesA, int slidesB);
    // Whether plans with this many pairs among this many slides keep rows over all slide pairs.
    static bool KeepsAllPairs(long long pairs, int slides) { return CWDistancePlan::KeepsAllPairs(pairs, slides); }

    // Rows made since the plan was built again for a gene whose row under
    // this plan had been lost (to a full cache).
    long long GetRowsRemade() const { return rowsRemade; }
    int GetAllPairRows() const { return allPairRows.GetRows(); }
    int GetPairs() const { return plan.GetPairs(); }
    // The plan's numbers, for checks (CWDistancePlan::GetNumbers).
    std::vector<int> GetPlanNumbers() const { return plan.GetNumbers(); }
    // Bytes held by the plan and the sums (pair numbering, the draws' terms, the pairs' columns and sums).
    std::size_t GetPlanBytes() const;
    int GetCachedRows() const { return Rows().GetRows(); }
    // The cache of the rows of this plan, to be read (Find) while nothing changes it.
    const CWRowCache& GetHeldRows() const { return Rows(); }
    // The plans built so far: a new number for every plan.
    int GetPlanNumber() const { return plan.GetNumber(); }
    std::size_t GetRowBytes() const { return rows.GetBytes() + allPairRows.GetBytes(); }

private:
    static constexpr int kPrefetchDoubles = 128;

    // The cache that holds the rows of this plan.
    CWRowCache& Rows() { return plan.UsesAllPairs() ? allPairRows : rows; }
    const CWRowCache& Rows() const { return plan.UsesAllPairs() ? allPairRows : rows; }
    void CheckMatrix(const CWVectorArray<double>& X);
    // Rows of the set's genes into setRows; those missing are made.
    void FindRows(const CWVector<int>& genes, const CWVectorArray<double>& X);
    void MakeRows(const CWVector<int>& genes, const CWVectorArray<double>& X);
    void MakeRow(double* row, int gene, const CWVectorArray<double>& X);
    // A row made for gene: counted (a row made again under this plan), then filled.
    void CountRow(int gene);
    void FillRow(double* row, int gene, const CWVectorArray<double>& X) const;
    // The score of the rows, its sums kept in sums (stride + 1 doubles).
    double ScoreInto(double* sums, const double* const* setRows, int n, const CWKernel2& kernel) const;

    const CWDistanceKernels& kernels;
    CWDistancePlan plan;
    std::vector<double> sums;     // per pair in use: sum of squared differences, then its quotient
    std::vector<double> allSums;  // per place of an all-pairs row: the sum, or its quotient; one spare place
    CWRowCache rows;              // a row of stride doubles per gene, for plans of the pairs in use
    // Rows over all slide pairs (c, d) of 0-based columns c < d, for plans
    // numbered over all pairs; kept while the matrix stays, whatever the draws
    // and slide order.
    CWRowCache allPairRows;
    std::vector<const double*> setRows;
    std::vector<double> spill;  // rows that have no slot
    long long rowsRemade = 0;
    std::vector<int> madeUnder;  // per gene: the number of the plan its last row was made under
    // What Fits knows of the matrix last checked.
    const CWVectorArray<double>* fitMatrix = nullptr;
    int fitGenes = 0;
    const CWVector<double>* fitFirst = nullptr;
    bool matrixChecked = false;
    bool fromOne = false;  // every row of the matrix numbered from 1
    int shortest = 0;      // the last index of its shortest row
    bool planChecked = false;
    bool planFits = false;
};

#endif
