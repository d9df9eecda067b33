#ifndef ORVEX_STATS_WROWCACHE_H
#define ORVEX_STATS_WROWCACHE_H

#include <cstddef>
#include <memory>
#include <vector>

#include "data/WVector.h"
#include "data/WVectorArray.h"
#include "stats/WRowBudget.h"

// Rows of a fixed width, one per gene of the matrix last seen, made by the
// caller when a gene is first asked for. Storage grows geometrically up to the
// genes of the matrix, within what the budget leaves it (taking room from the
// caches of other owners when it runs short); when full, the oldest row's slot
// is taken in turn. When no slot can be had at all the row goes to a scratch
// row that holds it until the next one is placed.
class CWRowCache {
public:
    // owner groups the caches of one scorer on a budget (see CWRowBudget::Reclaim).
    explicit CWRowCache(CWRowBudget& budget = CWRowBudget::Default(), const void* owner = nullptr);
    ~CWRowCache();
    CWRowCache(const CWRowCache&) = delete;
    CWRowCache& operator=(const CWRowCache&) = delete;

    // Draws on budget from now on; the rows are dropped and their storage is
    // given back to the budget drawn on so far.
    void SetBudget(CWRowBudget& budget);
    const CWRowBudget& GetBudget() const { return *budget; }

    // Rows of width doubles from now on. Drops all rows; the storage stays.
    void SetWidth(int width);
    // Drops all rows (the matrix's values changed).
    void Forget();
    // The rows are of X's genes: a matrix other than the one last seen, or one
    // whose genes were resized or moved, drops all rows.
    void SeeMatrix(const CWVectorArray<double>& X)
    {
        const CWVector<double>* const first = X.GetVectors() > 0 ? &X[1] : nullptr;
        if (&X != matrix || X.GetVectors() != matrixGenes || first != matrixRows) SeeNewMatrix(X, first);
    }

    // Whether the rows are of X (SeeMatrix would keep them).
    bool Sees(const CWVectorArray<double>& X) const
    {
        const CWVector<double>* const first = X.GetVectors() > 0 ? &X[1] : nullptr;
        return &X == matrix && X.GetVectors() == matrixGenes && first == matrixRows;
    }
    // The row of gene (1..genes of the matrix seen), or null when it has none.
    const double* Find(int gene) const
    {
        const int slot = slotOf[gene];
        return slot >= 0 ? rowStore.get() + static_cast<std::size_t>(slot) * width : nullptr;
    }
    // Storage for the row of gene, which has none, to be filled by the caller.
    double* Place(int gene);
    // Drops all rows and gives the storage back to the budget.
    void Release();

    bool IsScratch(const double* row) const { return row == scratch.data(); }
    int GetGenes() const { return matrixGenes; }
    int GetWidth() const { return width; }
    int GetRows() const { return slotsUsed; }
    std::size_t GetBytes() const { return rowBytes; }
    std::size_t GetScratchBytes() const { return scratch.capacity() * sizeof(double); }

private:
    friend class CWRowBudget;
    void SeeNewMatrix(const CWVectorArray<double>& X, const CWVector<double>* first);
    // Slots for one more row, grown within the budget; the slots held.
    int Grow();
    double* Take(int slot, int gene);

    CWRowBudget* budget;
    const void* owner;
    CWRowCache* nextOfBudget = nullptr;  // the next cache drawing on the same budget
    int width = 0;
    const CWVectorArray<double>* matrix = nullptr;
    const CWVector<double>* matrixRows = nullptr;
    int matrixGenes = 0;
    std::vector<int> slotOf;  // slot of each gene (-1 none)
    std::vector<int> geneOf;  // gene of each slot in use
    std::unique_ptr<double[]> rowStore;
    std::size_t rowBytes = 0;  // held from the budget
    int slotsUsed = 0;
    int nextVictim = 0;
    std::vector<double> scratch;  // a row when no slot can be had
};

#endif
