#ifndef ORVEX_ENGINE_WODJUMPLOOP_H
#define ORVEX_ENGINE_WODJUMPLOOP_H

#include "engine/WLoop.h"
#include "engine/WODJump.h"
#include "engine/WSpeculativeMoves.h"
#include "engine/WTupleLot.h"

// One descent run: a random start and a fixed number of proposals. The lot
// holds the start set and the accepted sets, the newest at the head. Does not
// own its engine.
class CWODJumpLoop : public CWTupleLot, public IWLoop {
public:
    CWODJumpLoop(CWODJump* jump, int lotSize, int searchesPerStart);
    ~CWODJumpLoop() override = default;

    virtual void Search();
    // On return proposal is searchesPerStart + 1. Throws "CWODJumpLoop::Emergency
    // state issued at the beginning" when the engine asks to stop right after
    // its start.
    virtual void Search(int& proposal);
    void CreateNewCrossValidation() override;

    // Proposals drawn ahead and scored on moves' threads (null: one at a
    // time, the plain way); the run, its lot and the generator end as they
    // do the plain way. moves is not owned.
    void UseSpeculation(CWSpeculativeMoves* m) { moves = m; }

    // Takes other's lot and settings and keeps its own engine and speculation.
    void CopyStateFrom(const CWODJumpLoop& other);

private:
    // Reads and writes the state a stopped run goes on from.
    friend class CWStateCodec;
    void Decide(int accepted);
    // One proposal, number proposal of the run, through moves (proposal
    // moves on past the rejected ones the walk passes over).
    void ProposeAhead(int& proposal);

    int searchesPerStart;
    CWODJump* jump;
    CWSpeculativeMoves* moves = nullptr;
};

#endif
