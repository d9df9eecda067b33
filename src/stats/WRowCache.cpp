#include "stats/WRowCache.h"

#include <algorithm>
#include <cstring>
#include <new>

CWRowCache::CWRowCache(CWRowBudget& budget_) : budget(&budget_) {}

CWRowCache::~CWRowCache() { budget->Change(rowBytes, 0); }

void CWRowCache::SetBudget(CWRowBudget& next)
{
    if (&next == budget) return;
    Forget();
    budget->Change(rowBytes, 0);
    rowStore.reset();
    rowBytes = 0;
    budget = &next;
}

void CWRowCache::SetWidth(int width_)
{
    Forget();
    width = width_;
    scratch.assign(width, 0.0);
}

void CWRowCache::Forget()
{
    for (int slot = 0; slot < slotsUsed; ++slot) slotOf[geneOf[slot]] = -1;
    slotsUsed = 0;
    nextVictim = 0;
}

void CWRowCache::SeeNewMatrix(const CWVectorArray<double>& X, const CWVector<double>* first)
{
    Forget();
    matrix = &X;
    matrixGenes = X.GetVectors();
    matrixRows = first;
    slotOf.assign(static_cast<std::size_t>(matrixGenes) + 1, -1);
    geneOf.clear();
}

double* CWRowCache::Place(int gene)
{
    const std::size_t rowSize = static_cast<std::size_t>(width) * sizeof(double);
    if (rowSize == 0) return scratch.data();
    int slots = static_cast<int>(rowBytes / rowSize);
    if (slotsUsed == slots && slots < matrixGenes) {
        // Grow geometrically, within what the budget leaves to this cache.
        const std::size_t most =
            std::min<std::size_t>(budget->Room(rowBytes) / rowSize, static_cast<std::size_t>(matrixGenes));
        const std::size_t wanted = std::min<std::size_t>(std::max<std::size_t>(2 * slots, 64), most);
        if (wanted > static_cast<std::size_t>(slots)) {
            const std::size_t doubles = wanted * width;
            std::unique_ptr<double[]> fresh(new (std::nothrow) double[doubles]);
            if (fresh) {
                if (slotsUsed > 0) std::memcpy(fresh.get(), rowStore.get(), slotsUsed * rowSize);
                rowStore = std::move(fresh);
                budget->Change(rowBytes, doubles * sizeof(double));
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
    return rowStore.get() + static_cast<std::size_t>(slot) * width;
}
