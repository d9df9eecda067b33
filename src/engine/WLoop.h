#ifndef ORVEX_ENGINE_WLOOP_H
#define ORVEX_ENGINE_WLOOP_H

#include "support/WStop.h"

// Common interface of the search loops, with the emergency-stop flag.
class IWLoop {
public:
    IWLoop() = default;
    virtual ~IWLoop() = default;

    virtual void Run() {}
    // Loops that renew cross-validation draws override this; the default throws.
    virtual void CreateNewCrossValidation();
    virtual int EmergencyStopRequested() const { return emergencyStopFlag; }
    virtual void SetEmergencyStopFlag(int flag) { emergencyStopFlag = flag; }

    // The loops look at the run's stop request every kStopCheckEvery
    // proposals, counted over all their runs (StopIfRequested: it draws no
    // number and changes nothing of the search).
    static constexpr int kStopCheckEvery = 4096;

protected:
    // One proposal is about to be made: the check, when its turn has come.
    void StopPoint()
    {
        if (--untilStopCheck > 0) return;
        untilStopCheck = kStopCheckEvery;
        StopIfRequested();
    }
    // Proposals passed over without a step of their own count too.
    void CountProposals(int proposals) { untilStopCheck -= proposals; }

    int emergencyStopFlag = 0;
    int untilStopCheck = kStopCheckEvery;
};

#endif
