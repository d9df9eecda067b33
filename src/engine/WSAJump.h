#ifndef ORVEX_ENGINE_WSAJUMP_H
#define ORVEX_ENGINE_WSAJUMP_H

#include <cmath>

#include "data/WVectorArray.h"
#include "engine/WISJump.h"
#include "engine/WSimulatedAnnealing.h"
#include "stats/WCrossValidation3.h"

// Annealing engine: the moves of the descent engine judged by the annealing
// rule. A proposal at least as good as the current set is always taken; a
// worse one with the schedule's acceptance probability. The engine is its own
// schedule; currentDistance and the schedule's current (likewise the proposed
// values) agree between proposals. Owns neither the data nor the
// cross-validation object.
class CWSAJump : public CWISJump, public CWSimulatedAnnealing {
public:
    CWSAJump(int geneCount, int setSize, double delta, double tolerance, double initialAcceptanceRate,
             CWVectorArray<double>* data, CWCrossValidation3* crossValidation);
    ~CWSAJump() override = default;

    // Random start, its score, then the schedule prepared for a run. Throws
    // CWNotStartedException "CWSAJump::Start" when fewer than k genes are free.
    void Start() override;
    // Swap proposal and its score; a score within 1e-10 of the current one
    // counts as equal. Throws "CWSAJump::TryToJump::Too few genes!" when no
    // gene outside the set is free.
    void TryToJump() override;
    void SpecialRequest() override;

    // Initial stage: a worse proposal is taken at the present acceptance rate.
    virtual int IsJumpable_NoUpdate();
    // Stages: a worse proposal is taken at its Metropolis probability.
    virtual int IsJumpable_Update();

    double ComputeDistance();

    // Proposals drawn ahead and scored elsewhere. TakeProposal makes one the
    // open proposal as TryToJump leaves it (the tolerance, the schedule's
    // count); the two tests are IsJumpable_NoUpdate and IsJumpable_Update
    // with u, drawn ahead, as the number of the acceptance test, which
    // TestDraws says they take.
    void TakeProposal(int leaving, int entering, double score);
    int IsJumpable_NoUpdate(double u);
    int IsJumpable_Update(double u);
    bool TestDraws() const { return !(proposedDistance >= currentDistance); }
    // The statistic a proposal of this score counts with: within 1e-10 of
    // the current one it is the current one.
    static double Snapped(double score, double current)
    {
        return std::fabs(score - current) <= 1e-10 ? current : score;
    }
    CWCrossValidation3& GetCrossValidation() const { return *crossValidation; }
    const CWVectorArray<double>& GetData() const { return *data; }

    // Takes other's state (gene pool and its order, sets, distances, counts,
    // the schedule) and keeps its own cross-validation and matrix.
    void CopyStateFrom(const CWSAJump& other);

protected:
    CWCrossValidation3* crossValidation;
    CWVectorArray<double>* data;
};

#endif
