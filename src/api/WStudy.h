#ifndef ORVEX_API_WSTUDY_H
#define ORVEX_API_WSTUDY_H

#include <string>

#include "api/WAnalysis.h"
#include "report/WResultTable.h"
#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"

// What a simulation study gives.
struct CWStudyResult {
    // TITLE_simulation.tsv: one row per simulation.
    CWResultTable simulations;
    // TITLE_report.txt as the command line writes it.
    std::string report;
    // The summary's false discovery rates after the last simulation.
    double fdr1 = 0.0;
    double fdr2 = 0.0;
    // The parameters as used.
    CWSimulationUserI simulationParams;
    CWBrantUserI searchParams;
    // The run's facts as TITLE_run.json holds them.
    std::string runJson;
};

// The simulation study (run mode 1) in memory.
class CWStudy {
public:
    // Simulates the data sets and analyses each as "orvex 1 TITLE" does
    // (each data set as read back from its 10-decimal text), with the same
    // results in both layouts at every thread count; no file is written.
    // Errors as CWAnalysis::Run.
    static CWStudyResult Run(const CWSimulationUserI& simulation, const CWBrantUserI& search,
                             const CWRunSettings& settings, CWRunContext& context);
};

#endif
