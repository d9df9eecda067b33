/*
 * Searches over gene sets by rearranging one pool in place. RandomStart draws the set, ProposeSwap
 * changes a single entry of proposedSet and leaves the pool alone, then Jump makes the pool match
 * or Stay undoes the entry. Nothing here computes a distance; Jump only carries the proposed one
 * over.
 */
#include "engine/WISJump.h"

#include "stats/WRNG.h"
#include "support/WException.h"
#include "support/WNotStartedException.h"

namespace {
// A vector of exactly n elements (the vector's own constructor keeps at least one).
CWVector<int> SizedVector(int n)
{
    CWVector<int> v(1);
    v.ReSetSize(n < 0 ? 0 : n);
    return v;
}
}  // namespace

CWISJump::CWISJump(int geneCount_, int setSize_)
    : geneCount(geneCount_ < 0 ? 0 : geneCount_),
      genePool(SizedVector(geneCount_)),
      setSize(setSize_),
      removedCount(0),
      freeCount(geneCount),
      leavingPosition(1),
      enteringPosition(1),
      currentDistance(0.0),
      proposedDistance(0.0),
      proposedSet(SizedVector(setSize_)),
      lotTuple(setSize_),
      jumpCount(0),
      emergencyStop(0)
{
    for (int i = 1; i <= geneCount; ++i) genePool[i] = i;
    for (int i = 1; i <= proposedSet.GetSize(); ++i) proposedSet[i] = i <= geneCount ? genePool[i] : 0;
}

void CWISJump::InsertCurrentToLot(CWTupleLot* lot)
{
    for (int i = 1; i <= setSize; ++i) lotTuple[i] = genePool[i];
    lotTuple.statistic = currentDistance;
    lotTuple.AscSort();
    lot->InsertTuple(lotTuple);
}

void CWISJump::RemoveGenes(const CWTuple& genes)
{
    // A run leaves freeCount without the set's own genes, so it is widened first to search every
    // gene not removed.
    freeCount = geneCount - removedCount;
    const int n = genes.GetSize();
    for (int p = 1; p <= n; ++p) {
        const int gene = genes[p];
        for (int j = 1; j <= freeCount; ++j) {
            if (genePool[j] != gene) continue;
            // Swapping to the end before shrinking puts the gene in the removed region: of 10 free
            // genes, the first found goes to position 10, the next to 9.
            SwapGenes(j, freeCount);
            ++removedCount;
            --freeCount;
            if (freeCount <= setSize) throw CWException("CWISJump::RemoveGenes::Too few genes!");
            break;
        }
    }
}

void CWISJump::ReSetGenes(const CWVector<int>& genes)
{
    geneCount = genes.GetSize();
    genePool = genes;
    genePool.ReSetFirstIndex(1);
    removedCount = 0;
    freeCount = geneCount;
}

void CWISJump::SwapGenes(int i, int j)
{
    if (i == j) return;
    const int kept = genePool[i];
    genePool[i] = genePool[j];
    genePool[j] = kept;
}

int CWISJump::IsJumpable() { return Improves(proposedDistance, currentDistance) ? 1 : 0; }

void CWISJump::Jump()
{
    SwapGenes(leavingPosition, enteringPosition);
    currentDistance = proposedDistance;
}

void CWISJump::Stay() { proposedSet[leavingPosition] = genePool[leavingPosition]; }

bool CWISJump::FreeGenesForStart()
{
    freeCount = geneCount - removedCount;
    // A set of no genes can be neither drawn nor swapped (the proposal would
    // write outside proposedSet), so it never starts.
    return freeCount >= setSize && setSize >= 1;
}

void CWISJump::RandomStart(const char* message)
{
    if (!FreeGenesForStart()) throw CWNotStartedException(message);
    jumpCount = 0;
    for (int i = 1; i <= setSize; ++i) {
        // i + freeCount stays constant, so draws below 1 never reach a removed gene: with 10 free
        // and i = 3, freeCount is 8 and a draw of 0.5 gives position 7.
        const int r = static_cast<int>(Drand() * freeCount + i);
        SwapGenes(i, r);
        proposedSet[i] = genePool[i];
        --freeCount;
    }
}

void CWISJump::ProposeSwap(const char* message)
{
    if (freeCount < 1 || setSize < 1) throw CWException(message);
    // Separate statements fix the order of the two draws. With setSize 3 and freeCount 7, draws of
    // 0.5 and 0.5 give positions 2 and 7.
    const int leaving = LeavingFor(Drand());
    const int entering = EnteringFor(Drand());
    TakeSwap(leaving, entering);
}
