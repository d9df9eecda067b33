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
    for (proposal = 1; proposal <= searchesPerStart; ++proposal) {
        jump->TryToJump();
        if (jump->IsJumpable()) {
            jump->Jump();
            jump->InsertCurrentToLot(this);
            jump->IncreaseJumpCounts();
            CreateNewCrossValidation();
        } else {
            jump->Stay();
        }
    }
}

void CWODJumpLoop::CreateNewCrossValidation() { jump->SpecialRequest(); }

void CWODJumpLoop::CopyStateFrom(const CWODJumpLoop& other)
{
    auto* const own_jump = jump;
    *this = other;
    jump = own_jump;
}
