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
    for (proposal = 1; proposal <= initialTransitions; ++proposal) {
        jump->TryToJump();
        jump->UpdateInitialFalseChange();
        Decide(jump->IsJumpable_NoUpdate());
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
        jump->UpdateTemperature();
        for (proposal = 1; proposal <= transitions; ++proposal) {
            jump->TryToJump();
            Decide(jump->IsJumpable_Update());
            jump->UpdateStatistics();
        }
        jump->CountConvergenceEvents();
        if (IsConvergent()) return;
    }
}

int CWSAJumpLoop::IsConvergent() const { return jump->GetConvergenceEvents() >= requiredEvents ? 1 : 0; }

void CWSAJumpLoop::CreateNewCrossValidation() { jump->SpecialRequest(); }

void CWSAJumpLoop::CopyStateFrom(const CWSAJumpLoop& other)
{
    auto* const own_jump = jump;
    *this = other;
    jump = own_jump;
}
