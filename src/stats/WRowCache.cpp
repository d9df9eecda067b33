/*
 * Holds rows of doubles in one block of slots, with slotOf leading from a gene to its slot and
 * geneOf leading back. A matrix must be seen and a width set before rows are placed; a caller then
 * tries Find and fills what Place returns on a miss. The size of the block, not the number of rows
 * in it, is what the budget is charged for.
 */
#include "stats/WRowCache.h"

#include <algorithm>
#include <cstring>
#include <new>

CWRowCache::CWRowCache(CWRowBudget& budget_, const void* owner_) : budget(&budget_), owner(owner_)
{
    budget->Join(this);
}

CWRowCache::~CWRowCache()
{
    budget->Change(rowBytes, 0);
    budget->Leave(this);
}

void CWRowCache::SetBudget(CWRowBudget& next)
{
    if (&next == budget) return;
    // Release has to run while budget still points to the old one, so that the bytes go back to
    // where they were taken.
    Release();
    budget->Leave(this);
    budget = &next;
    budget->Join(this);
}

void CWRowCache::Release()
{
    Forget();
    budget->Change(rowBytes, 0);
    rowStore.reset();
    rowBytes = 0;
}

void CWRowCache::SetWidth(int width_)
{
    Forget();
    width = width_;
    scratch.assign(width, 0.0);
}

void CWRowCache::Forget()
{
    // Only genes in used slots have an entry other than -1, so clearing those is enough and the
    // cost does not depend on the matrix size.
    for (int slot = 0; slot < slotsUsed; ++slot) slotOf[geneOf[slot]] = -1;
    slotsUsed = 0;
    nextVictim = 0;
}

void CWRowCache::SeeNewMatrix(const CWVectorArray<double>& X, const CWVector<double>* first)
{
    // Must come before slotOf is rebuilt, because it indexes slotOf by the genes of the previous
    // matrix.
    Forget();
    matrix = &X;
    matrixGenes = X.GetVectors();
    matrixRows = first;
    // One entry more than there are genes, since genes count from 1.
    slotOf.assign(static_cast<std::size_t>(matrixGenes) + 1, -1);
    geneOf.clear();
}

int CWRowCache::Grow()
{
    const std::size_t rowSize = static_cast<std::size_t>(width) * sizeof(double);
    int slots = static_cast<int>(rowBytes / rowSize);
    if (slotsUsed < slots || slots >= matrixGenes) return slots;
    // Grow geometrically, within what the budget leaves to this cache; when
    // that is less than wanted, the other owners' caches give their room back.
    const std::size_t wanted =
        std::min<std::size_t>(std::max<std::size_t>(2 * static_cast<std::size_t>(slots), 64), matrixGenes);
    // With rows of 800 bytes and no slots yet, 64 slots are wanted (fewer for a smaller matrix),
    // so less than 51200 bytes of room triggers the reclaim.
    if (budget->Room(rowBytes) / rowSize < wanted) budget->Reclaim(owner);
    const std::size_t most = std::min<std::size_t>(budget->Room(rowBytes) / rowSize, wanted);
    if (most > static_cast<std::size_t>(slots)) {
        const std::size_t doubles = most * width;
        // A failed allocation returns null here instead of throwing; the old block and its slots
        // then stay in use.
        std::unique_ptr<double[]> fresh(new (std::nothrow) double[doubles]);
        if (fresh) {
            if (slotsUsed > 0) std::memcpy(fresh.get(), rowStore.get(), slotsUsed * rowSize);
            rowStore = std::move(fresh);
            budget->Change(rowBytes, doubles * sizeof(double));
            rowBytes = doubles * sizeof(double);
            slots = static_cast<int>(most);
        }
    }
    return slots;
}

double* CWRowCache::Take(int slot, int gene)
{
    geneOf[slot] = gene;
    slotOf[gene] = slot;
    return rowStore.get() + static_cast<std::size_t>(slot) * width;
}

double* CWRowCache::Place(int gene)
{
    if (width == 0) return scratch.data();
    // Growing may replace rowStore, so row pointers from earlier Find or Place calls must not be
    // used after this.
    const int slots = Grow();
    if (slotsUsed < slots) {
        geneOf.resize(++slotsUsed);
        return Take(slotsUsed - 1, gene);
    }
    if (slots == 0) return scratch.data();
    const int slot = nextVictim;  // round robin over full storage
    nextVictim = (nextVictim + 1) % slots;
    // The evicted gene loses its slot before Take overwrites geneOf; otherwise Find would return
    // another gene's row for it.
    slotOf[geneOf[slot]] = -1;
    return Take(slot, gene);
}
