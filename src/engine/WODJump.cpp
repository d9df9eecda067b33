/*
 * Scores a random gene set, then single-gene swaps of it, by cross-validated distance; Start has
 * to run first, as it sets the distance that proposals are judged against.
 */
#include "engine/WODJump.h"

CWODJump::CWODJump(int geneCount_, int setSize_, CWVectorArray<double>* data_, CWCrossValidation3* crossValidation_)
    : CWISJump(geneCount_, setSize_),
      crossValidation(crossValidation_),
      data(data_)
{
}

void CWODJump::Start()
{
    RandomStart("CWODJump::Start");
    currentDistance = ComputeDistance();
}

void CWODJump::TryToJump()
{
    ProposeSwap("CWODJump::TryToJump::Too few genes!");
    // The swap is already applied, so this position holds the entering gene.
    crossValidation->Prefetch(proposedSet[leavingPosition]);
    proposedDistance = ComputeDistance();
}

void CWODJump::SpecialRequest() { crossValidation->CreateNewCrossValidation(1, jumpCount); }

double CWODJump::ComputeDistance() { return crossValidation->CalculateDistance(proposedSet, *data); }

void CWODJump::CopyStateFrom(const CWODJump& other)
{
    // The whole-object assignment overwrites both borrowed pointers, so they are saved first.
    auto* const own_crossValidation = crossValidation;
    auto* const own_data = data;
    *this = other;
    crossValidation = own_crossValidation;
    data = own_data;
}
