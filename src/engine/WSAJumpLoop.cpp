/*
 * Drives an annealing engine through an initial stage and then cooling stages, keeping accepted
 * sets in the lot. RunInitialStage must come first, because its KeepInitials sets the temperature
 * that RunStages cools. Each proposal is opened, judged, settled by Decide and then added to the
 * statistics, either one at a time or through ProposeAhead when moves has helpers. Both ways take
 * these steps in the same order.
 */
#include "engine/WSAJumpLoop.h"

#include <algorithm>
#include <iostream>

#include "support/WOManip.h"
#include "support/WOutput.h"

CWSAJumpLoop::CWSAJumpLoop(CWSAJump* jump_, int initialTransitions_, int transitions_, int requiredEvents_, int stages_)
    : IWLoop(),
      CWTupleLot(std::clamp(transitions_, 0, 36)),
      jump(jump_),
      initialTransitions(initialTransitions_),
      transitions(transitions_),
      requiredEvents(requiredEvents_),
      stages(stages_)
{
}

void CWSAJumpLoop::RunInitialStage()
{
    int proposal = 0;
    RunInitialStage(proposal);
}

void CWSAJumpLoop::RunInitialStage(int& proposal)
{
    EmptyLot();
    jump->Start();
    jump->InsertCurrentToLot(this);
    if (moves && moves->HasHelpers()) {
        moves->NewRun();
        const CWSpeculativeMoves::Settling settling(*moves);
        for (proposal = 1; proposal <= initialTransitions; ++proposal) {
            StopPoint();
            ProposeAhead(true, initialTransitions - proposal + 1);
        }
        jump->KeepInitials();
        return;
    }
    for (proposal = 1; proposal <= initialTransitions; ++proposal) {
        StopPoint();
        jump->TryToJump();
        // Has to run before Decide, which on acceptance copies the proposed value over the current
        // one and would make the change zero.
        jump->UpdateInitialFalseChange();
        Decide(jump->IsJumpable_NoUpdate());
        // Runs after Decide, so a rejected proposal counts the unchanged current value once more.
        jump->UpdateStatistics();
    }
    jump->KeepInitials();
}

// Carries an accepted proposal out (the schedule's copy of the current
// statistic first), records it and asks for renewed draws; otherwise discards it.
void CWSAJumpLoop::Decide(int accepted)
{
    if (accepted) {
        jump->UpdateCurrent();
        jump->Jump();
        jump->InsertCurrentToLot(this);
        jump->IncreaseJumpCounts();
        CreateNewCrossValidation();
    } else {
        jump->Stay();
    }
}

void CWSAJumpLoop::RunStages()
{
    int stage = 0;
    int proposal = 0;
    RunStages(stage, proposal);
}

void CWSAJumpLoop::RunStages(int& stage, int& proposal)
{
    for (stage = 1; stage <= stages; ++stage) {
        Out() << "Stage # " << format(4, 0) << stage;
        // Cools from the variance and mean of the stage just ended, then resets them, so it must
        // come before the stage's first proposal.
        jump->UpdateTemperature();
        if (moves && moves->HasHelpers()) {
            // Scoped to one stage: it is destroyed at the continue as well as at the early return.
            const CWSpeculativeMoves::Settling settling(*moves);
            for (proposal = 1; proposal <= transitions; ++proposal) {
                StopPoint();
                // The count includes the open proposal: with 100 transitions, proposal 98 passes
                // 3.
                ProposeAhead(false, transitions - proposal + 1);
            }
            jump->CountConvergenceEvents();
            // Returning from inside the loop leaves stage at the converged stage; running out of
            // stages leaves it at stages + 1.
            if (IsConvergent()) return;
            continue;
        }
        for (proposal = 1; proposal <= transitions; ++proposal) {
            StopPoint();
            jump->TryToJump();
            Decide(jump->IsJumpable_Update());
            jump->UpdateStatistics();
        }
        jump->CountConvergenceEvents();
        if (IsConvergent()) return;
    }
}

// The plain steps of a proposal, with the proposal and its acceptance number
// taken from a round when one can be scored side by side; an accepted one
// gives back the numbers drawn after those it took before anything else
// draws (the renewal of the draws).
void CWSAJumpLoop::ProposeAhead(bool initial, int left)
{
    CWSpeculativeMoves::Rule rule;
    rule.kind =
        initial ? CWSpeculativeMoves::Rule::Kind::AnnealingInitial : CWSpeculativeMoves::Rule::Kind::AnnealingStage;
    // The rule is filled anew for each proposal, since an acceptance changes the current distance
    // and a stage test changes the acceptance rate.
    rule.current = jump->GetCurrentDistance();
    rule.acceptanceRate = jump->GetAcceptanceRate();
    rule.temperature = jump->GetTemperature();
    const bool ahead = moves->Next(*jump, jump->GetCrossValidation(), jump->GetData(), left, 3, rule);
    if (ahead)
        jump->TakeProposal(moves->GetLeaving(), moves->GetEntering(), moves->GetScore());
    else
        jump->TryToJump();
    if (initial) jump->UpdateInitialFalseChange();
    int accepted;
    if (!ahead)
        accepted = initial ? jump->IsJumpable_NoUpdate() : jump->IsJumpable_Update();
    else
        accepted = initial ? jump->IsJumpable_NoUpdate(moves->GetAcceptanceNumber())
                           : jump->IsJumpable_Update(moves->GetAcceptanceNumber());
    // Two numbers pick the swap and a third is used only when the proposal is worse. TestDraws
    // must be asked before Decide, while the proposed and current distances still belong to this
    // proposal.
    if (accepted) moves->Accepted(jump->TestDraws() ? 3 : 2);
    Decide(accepted);
    jump->UpdateStatistics();
}

int CWSAJumpLoop::IsConvergent() const { return jump->GetConvergenceEvents() >= requiredEvents ? 1 : 0; }

void CWSAJumpLoop::CreateNewCrossValidation() { jump->SpecialRequest(); }

void CWSAJumpLoop::CopyStateFrom(const CWSAJumpLoop& other)
{
    // The assignment would otherwise leave this loop driving other's engine and moves.
    auto* const own_jump = jump;
    auto* const own_moves = moves;
    *this = other;
    jump = own_jump;
    moves = own_moves;
}
