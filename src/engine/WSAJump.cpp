/*
 * Scores gene swaps by cross-validated distance and hands each score to the annealing schedule it
 * inherits. Start seeds the schedule; TryToJump or TakeProposal then opens a proposal, and one of
 * the IsJumpable tests judges it. Distances are held both here and in the schedule, so the two
 * copies have to be updated together.
 */
#include "engine/WSAJump.h"

#include <cmath>

CWSAJump::CWSAJump(int geneCount_, int setSize_, double delta, double tolerance_, double initialAcceptanceRate_,
                   CWVectorArray<double>* data_, CWCrossValidation3* crossValidation_)
    : CWISJump(geneCount_, setSize_),
      CWSimulatedAnnealing(delta, tolerance_, initialAcceptanceRate_),
      crossValidation(crossValidation_),
      data(data_)
{
}

void CWSAJump::Start()
{
    RandomStart("CWSAJump::Start");
    currentDistance = ComputeDistance();
    // Must precede Prepare, which seeds the running mean from the schedule's current value.
    SetCurrent(currentDistance);
    Prepare();
}

void CWSAJump::TryToJump()
{
    ProposeSwap("CWSAJump::TryToJump::Too few genes!");
    crossValidation->Prefetch(proposedSet[leavingPosition]);
    // Snapping turns rounding noise into an exact tie, which is accepted without drawing a random
    // number.
    proposedDistance = Snapped(ComputeDistance(), currentDistance);
    UpdateProposed(proposedDistance);
}

void CWSAJump::SpecialRequest() { crossValidation->CreateNewCrossValidation(1, jumpCount); }

int CWSAJump::IsJumpable_NoUpdate()
{
    if (proposedDistance >= currentDistance) return 1;
    return IsAcceptable();
}

int CWSAJump::IsJumpable_Update()
{
    if (proposedDistance >= currentDistance) return 1;
    // The rate depends on this proposal's score, so it is refreshed before the test reads it.
    UpdateAcceptanceRate();
    return IsAcceptable();
}

void CWSAJump::TakeProposal(int leaving, int entering, double score)
{
    TakeSwap(leaving, entering);
    proposedDistance = Snapped(score, currentDistance);
    UpdateProposed(proposedDistance);
}

int CWSAJump::IsJumpable_NoUpdate(double u)
{
    if (proposedDistance >= currentDistance) return 1;
    return IsAcceptable(u);
}

int CWSAJump::IsJumpable_Update(double u)
{
    if (proposedDistance >= currentDistance) return 1;
    UpdateAcceptanceRate();
    return IsAcceptable(u);
}

double CWSAJump::ComputeDistance() { return crossValidation->CalculateDistance(proposedSet, *data); }

void CWSAJump::CopyStateFrom(const CWSAJump& other)
{
    // Kept aside because the assignment also copies other's pointers.
    auto* const own_crossValidation = crossValidation;
    auto* const own_data = data;
    *this = other;
    crossValidation = own_crossValidation;
    data = own_data;
}
