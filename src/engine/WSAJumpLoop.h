#ifndef ORVEX_ENGINE_WSAJUMPLOOP_H
#define ORVEX_ENGINE_WSAJUMPLOOP_H

#include "engine/WLoop.h"
#include "engine/WSAJump.h"
#include "engine/WSpeculativeMoves.h"
#include "engine/WTupleLot.h"

// One annealing run: RunInitialStage, then RunStages until the schedule has
// counted requiredEvents consecutive converged stages or the stage budget is
// spent. The lot (min(transitions, 36) slots, none for a count below 1) holds
// the start set and the accepted sets, the final current set at the head.
// Does not own its engine.
class CWSAJumpLoop : public IWLoop, public CWTupleLot {
public:
    CWSAJumpLoop(CWSAJump* jump, int initialTransitions, int transitions, int requiredEvents, int stages);
    ~CWSAJumpLoop() override = default;

    // Proposals per stage from now on; the lot keeps its size.
    void SetTransitions(int transitions_) { transitions = transitions_; }

    void RunInitialStage();
    // On return proposal is initialTransitions + 1.
    void RunInitialStage(int& proposal);
    void RunStages();
    // On return stage is the stage after which the run converged, or stages + 1;
    // proposal is transitions + 1 unless no stage ran.
    void RunStages(int& stage, int& proposal);
    int IsConvergent() const;
    void CreateNewCrossValidation() override;

    int GetTransitions() const { return transitions; }

    // Proposals drawn ahead and scored on moves' threads (null: one at a
    // time, the plain way); the run, its lot, its statistics and lines and
    // the generator end as they do the plain way. moves is not owned.
    void UseSpeculation(CWSpeculativeMoves* m) { moves = m; }

    // Takes other's lot and settings and keeps its own engine and speculation.
    void CopyStateFrom(const CWSAJumpLoop& other);

private:
    // Reads and writes the state a stopped run goes on from.
    friend class CWStateCodec;
    void Decide(int accepted);
    // One proposal of the initial stage (initial) or of a stage, through
    // moves; left counts the proposals of the stage still to come, this one included.
    void ProposeAhead(bool initial, int left);

    CWSAJump* jump;
    CWSpeculativeMoves* moves = nullptr;
    int initialTransitions;
    int transitions;
    int requiredEvents;
    int stages;
};

#endif
