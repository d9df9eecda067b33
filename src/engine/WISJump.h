#ifndef ORVEX_ENGINE_WISJUMP_H
#define ORVEX_ENGINE_WISJUMP_H

#include "data/WVector.h"
#include "engine/WTuple.h"
#include "engine/WTupleLot.h"

// What a search loop drives: one run is Start, then any number of TryToJump
// each followed by exactly one of Jump or Stay. Every operation has a neutral
// default.
class IWJump {
public:
    virtual ~IWJump() = default;

    virtual void Start() {}
    virtual void TryToJump() {}
    virtual int IsJumpable() { return 1; }
    virtual void Jump() {}
    virtual void Stay() {}
    virtual void SpecialRequest() {}
    virtual int EmergencyStopRequested() { return 0; }
    virtual void RequestEmergencyStop() {}
};

// The gene-swap moves shared by the engines. During a run the gene pool is
// arranged in regions: positions 1..k hold the current set, k+1..k+freeCount
// the free genes that may enter, and the last removedCount positions the genes
// removed from the search. Outside a run freeCount counts every gene not
// removed, positions 1..freeCount. Between proposals proposedSet equals pool
// positions 1..k.
class CWISJump : public IWJump {
public:
    CWISJump(int geneCount, int setSize);
    ~CWISJump() override = default;

    // Pushes the current set, sorted ascending and carrying currentDistance.
    void InsertCurrentToLot(CWTupleLot* lot);
    // Moves the genes of a found set to the removed region. Throws
    // "CWISJump::RemoveGenes::Too few genes!" as soon as k or fewer genes stay
    // free; the gene just found stays removed.
    void RemoveGenes(const CWTuple& genes);
    // The removed genes are free again from the next start on.
    void GetBackRemovedGenes() { removedCount = 0; }
    void ReSetGenes(const CWVector<int>& genes);
    void IncreaseJumpCounts() { ++jumpCount; }
    void SwapGenes(int i, int j);

    // Accepts an improvement of at least one percent of the current value.
    int IsJumpable() override;
    void Jump() override;
    void Stay() override;
    int EmergencyStopRequested() override { return emergencyStop; }
    void RequestEmergencyStop() override { emergencyStop = 1; }

    // Proposals drawn ahead (CWSpeculativeMoves). Whether TryToJump can
    // propose a swap rather than throw; the set position and the pool position
    // that a proposal's first and second numbers give, as TryToJump takes
    // them; and a swap so drawn made the open proposal.
    bool CanPropose() const { return freeCount >= 1 && setSize >= 1; }
    int LeavingFor(double u) const { return LeavingFor(u, setSize); }
    int EnteringFor(double u) const { return EnteringFor(u, setSize, freeCount); }
    // The same for a set of setSize genes and a pool of freeCount more, on any thread.
    static int LeavingFor(double u, int setSize) { return static_cast<int>(u * setSize + 1.0); }
    static int EnteringFor(double u, int setSize, int freeCount)
    {
        return static_cast<int>(u * freeCount + setSize + 1.0);
    }
    void TakeSwap(int leaving, int entering)
    {
        leavingPosition = leaving;
        enteringPosition = entering;
        proposedSet[leavingPosition] = genePool[enteringPosition];
    }
    // The descent rule of IsJumpable for these values.
    static bool Improves(double proposed, double current) { return proposed - current >= 0.01 * current; }

    int GetGeneCount() const { return geneCount; }
    const CWVector<int>& GetGenePool() const { return genePool; }
    int GetSetSize() const { return setSize; }
    int GetRemovedCount() const { return removedCount; }
    int GetFreeCount() const { return freeCount; }
    int GetLeavingPosition() const { return leavingPosition; }
    int GetEnteringPosition() const { return enteringPosition; }
    double GetCurrentDistance() const { return currentDistance; }
    double GetProposedDistance() const { return proposedDistance; }
    const CWVector<int>& GetProposedSet() const { return proposedSet; }
    int GetJumpCount() const { return jumpCount; }

    // What every start does first: the genes not removed are all free again.
    // False when fewer than k of them are (or k is below 1): a start fails
    // right there (RandomStart), before it draws a number or changes anything else.
    bool FreeGenesForStart();

protected:
    // Reads and writes the state a stopped run goes on from.
    friend class CWStateCodec;
    // Draws k distinct free genes into positions 1..k (a partial shuffle of
    // the free region) and copies them into proposedSet; throws
    // CWNotStartedException with message when fewer than k genes are free
    // or k is below 1.
    void RandomStart(const char* message);
    // Draws the leaving set position, then the entering pool position, and
    // applies the swap to proposedSet; throws CWException with message when
    // no gene outside the set is free (or k is below 1).
    void ProposeSwap(const char* message);

    int geneCount;
    CWVector<int> genePool;
    int setSize;
    int removedCount;
    int freeCount;
    int leavingPosition;
    int enteringPosition;
    double currentDistance;
    double proposedDistance;
    CWVector<int> proposedSet;
    CWTuple lotTuple;
    int jumpCount;
    int emergencyStop;
};

#endif
