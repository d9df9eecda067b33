#ifndef ORVEX_ENGINE_WTUPLELOT_H
#define ORVEX_ENGINE_WTUPLELOT_H

#include <memory>
#include <ostream>

#include "engine/WTuple.h"

// A fixed number of tuple slots 1..lotSize, used as a ring of recent tuples
// (the newest, the head, in slot currentPointer; the others follow forward
// with wrap-around, the oldest last) or as a plain 1-based array.
class CWTupleLot {
public:
    explicit CWTupleLot(int lotSize);
    CWTupleLot(const CWTupleLot& other);
    ~CWTupleLot();

    CWTupleLot& operator=(const CWTupleLot& other);

    // Throws "CWTupleLot::out of range!" for a slot outside 1..lotSize.
    CWTuple& GetTupleAt(int slot) const;
    CWTuple& operator[](int slot) const { return GetTupleAt(slot); }

    // Pushes t as the new head, overwriting the oldest tuple of a full lot;
    // a tuple whose genes equal the head's changes nothing.
    void InsertTuple(const CWTuple& t);
    void DeleteCurrentTuple();
    void EmptyLot();
    void ReSetLotSize(int lotSize);

    // Merge other (ring order from its head) into this lot (slots
    // 1..tupleCount), both sorted by statistic, keeping at most lotSize
    // tuples; equal gene sets from other are dropped, other ends empty.
    void AscMerge(CWTupleLot* other, CWTupleLot& scratch);
    void DecMerge(CWTupleLot* other, CWTupleLot& scratch);

    // Every distinct gene of the tuples held, ascending, after placeholders
    // for the duplicates.
    void GetGenes(CWTuple& genes);
    // The tuple of largest (smallest) statistic, the one nearer the head on
    // ties; the empty tuple when none is beyond -100.0 (100000.0).
    void GetMaximum(CWTuple& result);
    void GetMinimum(CWTuple& result);

    void IncreasePointer(int& slot) const;
    void DecreasePointer(int& slot) const;
    void IncreaseCurrentPointer() { IncreasePointer(currentPointer); }
    void DecreaseCurrentPointer() { DecreasePointer(currentPointer); }

    int GetTupleCount() const { return tupleCount; }
    int GetLotSize() const { return lotSize; }

    // Slot of the head; 1 whenever the lot is empty.
    int currentPointer;

protected:
    // Reads and writes the state a stopped run goes on from.
    friend class CWStateCodec;
    void Allocate();

private:
    void Merge(CWTupleLot* other, CWTupleLot& scratch, bool ascending);
    void FindExtreme(CWTuple& result, double start, bool largest);

    std::unique_ptr<CWTuple[]> tuples;  // slot s is tuples[s - 1]
    int tupleCount;
    int lotSize;
};

// The tuples in ring order from the head, each followed by "\r\n".
std::ostream& operator<<(std::ostream& os, const CWTupleLot& lot);

#endif
