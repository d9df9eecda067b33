#ifndef ORVEX_ENGINE_WODJUMP_H
#define ORVEX_ENGINE_WODJUMP_H

#include "data/WVectorArray.h"
#include "engine/WISJump.h"
#include "stats/WCrossValidation3.h"

// Descent engine: random start, random single-gene swaps, each proposed set
// scored by the cross-validated distance; a swap is taken when it improves
// the statistic by at least one percent. Owns neither the data nor the
// cross-validation object.
class CWODJump : public CWISJump {
public:
    CWODJump(int geneCount, int setSize, CWVectorArray<double>* data, CWCrossValidation3* crossValidation);
    ~CWODJump() override = default;

    // Throws CWNotStartedException "CWODJump::Start" when fewer than k genes are free.
    void Start() override;
    // Throws "CWODJump::TryToJump::Too few genes!" when no gene outside the set is free.
    void TryToJump() override;
    // Renewal of the draws at level 1 with the jumps of the run so far.
    void SpecialRequest() override;

    double ComputeDistance();

    // A proposal drawn ahead and scored elsewhere made the open one, as
    // TryToJump leaves it.
    void TakeProposal(int leaving, int entering, double score)
    {
        TakeSwap(leaving, entering);
        proposedDistance = score;
    }
    CWCrossValidation3& GetCrossValidation() const { return *crossValidation; }
    const CWVectorArray<double>& GetData() const { return *data; }

    // Takes other's state (gene pool and its order, sets, distances, counts)
    // and keeps its own cross-validation and matrix.
    void CopyStateFrom(const CWODJump& other);

protected:
    CWCrossValidation3* crossValidation;
    CWVectorArray<double>* data;
};

#endif
