#include "engine/WODJumpLoop.h"

#include "support/WException.h"

CWODJumpLoop::CWODJumpLoop(CWODJump* jump_, int lotSize, int searchesPerStart_)
    : CWTupleLot(lotSize),
      IWLoop(),
      searchesPerStart(searchesPerStart_),
      jump(jump_)
{
}

void CWODJumpLoop::Search()
{
    int proposal = 0;
    Search(proposal);
}

void CWODJumpLoop::Search(int& proposal)
{
    EmptyLot();
    jump->Start();
    if (jump->EmergencyStopRequested()) {
        SetEmergencyStopFlag(1);
        throw CWException("CWODJumpLoop::Emergency state issued at the beginning");
    }
    jump->InsertCurrentToLot(this);
    if (moves && moves->HasHelpers()) {
        moves->NewRun();
        const CWSpeculativeMoves::Settling settling(*moves);
        for (proposal = 1; proposal <= searchesPerStart; ++proposal) {
            StopPoint();
            ProposeAhead(proposal);
        }
        return;
    }
    for (proposal = 1; proposal <= searchesPerStart; ++proposal) {
        StopPoint();
        jump->TryToJump();
        Decide(jump->IsJumpable());
    }
}

// Carries an accepted proposal out, records it and asks for renewed draws;
// otherwise discards it.
void CWODJumpLoop::Decide(int accepted)
{
    if (accepted) {
        jump->Jump();
        jump->InsertCurrentToLot(this);
        jump->IncreaseJumpCounts();
        CreateNewCrossValidation();
    } else {
        jump->Stay();
    }
}

// The plain steps of a proposal, with the proposal taken from a round when
// one can be scored side by side: its score comes from the round, and an
// accepted one gives back the numbers drawn after it before anything else
// draws (the renewal of the draws). A rejected proposal leaves nothing but
// its fields: the walk takes the last of those the rule rejects in a row,
// and proposal moves on past those it passes over.
void CWODJumpLoop::ProposeAhead(int& proposal)
{
    CWSpeculativeMoves::Rule rule;
    rule.current = jump->GetCurrentDistance();
    if (moves->Next(*jump, jump->GetCrossValidation(), jump->GetData(), searchesPerStart - proposal + 1, 2, rule)) {
        const int passed = moves->PassRejected();
        proposal += passed;
        CountProposals(passed);
        jump->TakeProposal(moves->GetLeaving(), moves->GetEntering(), moves->GetScore());
    } else
        jump->TryToJump();
    const int accepted = jump->IsJumpable();
    if (accepted) moves->Accepted(2);
    Decide(accepted);
}

void CWODJumpLoop::CreateNewCrossValidation() { jump->SpecialRequest(); }

void CWODJumpLoop::CopyStateFrom(const CWODJumpLoop& other)
{
    auto* const own_jump = jump;
    auto* const own_moves = moves;
    *this = other;
    jump = own_jump;
    moves = own_moves;
}
