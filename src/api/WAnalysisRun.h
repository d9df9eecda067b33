#ifndef ORVEX_API_WANALYSISRUN_H
#define ORVEX_API_WANALYSISRUN_H

#include <string>
#include <vector>

#include "stats/WRNG.h"

class CWBrantSearch;
class IWRunObserver;
class IWTaskDistributor;

// Where a stopped analysis goes on from: its committed permutations'
// outcomes and, in the single layout, the generator after the last one (the
// search's objects hold their state already).
struct CWAnalysisResume {
    long long committed = 0;
    std::vector<double> outcomes;
    const CWRandomStream* stream = nullptr;
};

// The course of an analysis whose data and parameters the search holds, for
// the runs on files and in memory alike: the search on the data as labelled
// and the permutations, in the single layout (one generator, seeded by the
// caller) or the per-task one on `threads` threads (or the distributor's
// ranks, when not null, which read `data`: the data file's bytes as the
// search read them). Throws CWStopped at a stop.
class CWAnalysisRun {
public:
    static void Search(CWBrantSearch& search, bool perTask, int threads, IWRunObserver& observers,
                       const CWAnalysisResume& resume = {}, IWTaskDistributor* distributor = nullptr,
                       const std::string& data = std::string());
};

#endif
