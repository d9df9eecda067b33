/*
 * Holds tuples in an array whose head moves backward on insertion and forward on deletion, so
 * neither shifts the others. Readers walk tupleCount slots forward from currentPointer, wrapping
 * at lotSize. Merging instead treats this lot as a sorted array from slot 1, copies it to a
 * scratch lot and refills it while draining the other lot. The gene and extreme queries only read
 * the ring.
 */
#include "engine/WTupleLot.h"

#include <new>

#include "support/WException.h"

CWTupleLot::CWTupleLot(int size) : currentPointer(1), tupleCount(0), lotSize(size < 0 ? 0 : size) { Allocate(); }

CWTupleLot::CWTupleLot(const CWTupleLot& other)
    : currentPointer(other.currentPointer),
      tupleCount(other.tupleCount),
      lotSize(other.lotSize)
{
    Allocate();
    // Copies the slots outside the ring too, as a lot may also be used as a plain array.
    for (int s = 0; s < lotSize; ++s) tuples[s] = other.tuples[s];
}

CWTupleLot::~CWTupleLot() = default;

CWTupleLot& CWTupleLot::operator=(const CWTupleLot& other)
{
    if (&other == this) return *this;
    if (other.lotSize != lotSize) {
        // The old slots are released first, so that both arrays never take memory at once.
        tuples.reset();
        lotSize = other.lotSize;
        Allocate();
    }
    for (int s = 0; s < lotSize; ++s) tuples[s] = other.tuples[s];
    tupleCount = other.tupleCount;
    currentPointer = other.currentPointer;
    return *this;
}

void CWTupleLot::Allocate()
{
    try {
        // Each slot starts as a one-gene placeholder tuple and takes its real size when a tuple is
        // assigned to it.
        tuples = std::make_unique<CWTuple[]>(static_cast<std::size_t>(lotSize));
    } catch (const std::bad_alloc&) {
        throw CWException("CWTupleArray::can't allocate space");
    } catch (const CWException&) {
        throw CWException("CWTupleArray::can't allocate space");
    }
}

CWTuple& CWTupleLot::GetTupleAt(int slot) const
{
    if (slot < 1 || slot > lotSize) throw CWException("CWTupleLot::out of range!");
    return tuples[slot - 1];
}

void CWTupleLot::InsertTuple(const CWTuple& t)
{
    // Reads the head, so a lot without slots throws before anything is touched.
    if (t == GetTupleAt(currentPointer)) return;
    // With 3 slots and the head at 1, insertions go to slots 3, 2, 1 and then 3 again. In a full
    // lot the slot before the head is the oldest, which is why it may be overwritten.
    DecreaseCurrentPointer();
    tuples[currentPointer - 1] = t;
    if (tupleCount < lotSize) ++tupleCount;
}

void CWTupleLot::DeleteCurrentTuple()
{
    if (tupleCount == 0) return;
    tuples[currentPointer - 1].EmptyTuple();
    IncreaseCurrentPointer();
    --tupleCount;
    if (tupleCount == 0) currentPointer = 1;
}

void CWTupleLot::EmptyLot()
{
    while (tupleCount > 0) DeleteCurrentTuple();
}

void CWTupleLot::ReSetLotSize(int size)
{
    tuples.reset();
    lotSize = size < 0 ? 0 : size;
    tupleCount = 0;
    currentPointer = 1;
    Allocate();
}

void CWTupleLot::Merge(CWTupleLot* other, CWTupleLot& scratch, bool ascending)
{
    // This lot is rewritten from slot 1 on, so its tuples are read from the copy. The three lots
    // must be different objects.
    scratch = *this;
    tupleCount = 0;
    int i = 1;
    int j = 0;
    while (other->tupleCount > 0 && i <= scratch.tupleCount && tupleCount < lotSize) {
        const CWTuple& mine = scratch.tuples[i - 1];
        const CWTuple& head = other->tuples[other->currentPointer - 1];
        if (mine == head) {
            other->DeleteCurrentTuple();
            continue;
        }
        ++j;
        // On equal statistics the tuple of the other lot goes first. Ascending, with 1, 4 here, 2,
        // 3 there and three slots, the result is 1, 2, 3 and the 4 is left out.
        const bool takeMine = ascending ? mine.statistic < head.statistic : mine.statistic > head.statistic;
        if (takeMine) {
            tuples[j - 1] = mine;
            ++i;
        } else {
            // Copy before deleting: head refers to the slot that DeleteCurrentTuple empties.
            tuples[j - 1] = head;
            other->DeleteCurrentTuple();
        }
        ++tupleCount;
    }
    while (other->tupleCount > 0 && tupleCount < lotSize) {
        ++j;
        tuples[j - 1] = other->tuples[other->currentPointer - 1];
        ++tupleCount;
        other->DeleteCurrentTuple();
    }
    while (i <= scratch.tupleCount && tupleCount < lotSize) {
        ++j;
        tuples[j - 1] = scratch.tuples[i - 1];
        ++tupleCount;
        ++i;
    }
    other->EmptyLot();
    // Clears what the slots past the merged tuples still hold from before the merge.
    for (int s = tupleCount + 1; s <= lotSize; ++s) tuples[s - 1].EmptyTuple();
}

void CWTupleLot::AscMerge(CWTupleLot* other, CWTupleLot& scratch) { Merge(other, scratch, true); }

void CWTupleLot::DecMerge(CWTupleLot* other, CWTupleLot& scratch) { Merge(other, scratch, false); }

void CWTupleLot::GetGenes(CWTuple& genes)
{
    if (tupleCount == 0) {
        genes.ReSetSize(0);
        return;
    }
    // Each tuple contributes all of its own positions: for a lot of tuples of
    // one size k this is tupleCount * k positions, tuple i in (i-1)*k+1 .. i*k,
    // and tuples of other sizes are neither read past their end nor cut short.
    int n = 0;
    int slot = currentPointer;
    for (int t = 1; t <= tupleCount; ++t) {
        n += tuples[slot - 1].GetSize();
        IncreasePointer(slot);
    }
    genes.ReSetSize(n);
    int filled = 0;
    slot = currentPointer;
    for (int t = 1; t <= tupleCount; ++t) {
        const CWTuple& tuple = tuples[slot - 1];
        const int k = tuple.GetSize();
        for (int p = 1; p <= k; ++p) genes[filled + p] = tuple[p];
        filled += k;
        IncreasePointer(slot);
    }
    genes.AscSort();
    int c = 0;
    // Overwrites all but the last of a run of equals, so the comparison with the next position
    // still sees an unchanged gene. Sorted 3, 3, 3, 5 becomes -1, -2, 3, 5, and the second sort
    // gives -2, -1, 3, 5.
    for (int p = 1; p <= n - 1; ++p) {
        if (genes[p] == genes[p + 1]) {
            genes[p] = -(c + 1);
            ++c;
        }
    }
    genes.AscSort();
}

void CWTupleLot::FindExtreme(CWTuple& result, double start, bool largest)
{
    double best = start;
    const CWTuple* candidate = nullptr;
    int slot = currentPointer;
    for (int t = 1; t <= tupleCount; ++t) {
        const CWTuple& tuple = tuples[slot - 1];
        // The strict comparison keeps the first tuple met on ties, and a NaN statistic is never
        // chosen.
        if (largest ? tuple.statistic > best : tuple.statistic < best) {
            best = tuple.statistic;
            candidate = &tuple;
        }
        IncreasePointer(slot);
    }
    if (candidate != nullptr)
        result = *candidate;
    else
        result.EmptyTuple();
}

void CWTupleLot::GetMaximum(CWTuple& result) { FindExtreme(result, -100.0, true); }

void CWTupleLot::GetMinimum(CWTuple& result) { FindExtreme(result, 100000.0, false); }

void CWTupleLot::IncreasePointer(int& slot) const
{
    ++slot;
    if (slot == lotSize + 1) slot = 1;
}

void CWTupleLot::DecreasePointer(int& slot) const
{
    --slot;
    if (slot == 0) slot = lotSize;
}

std::ostream& operator<<(std::ostream& os, const CWTupleLot& lot)
{
    int slot = lot.currentPointer;
    for (int t = 1; t <= lot.GetTupleCount(); ++t) {
        os << lot.GetTupleAt(slot) << "\r\n";
        lot.IncreasePointer(slot);
    }
    return os;
}
