#ifndef ORVEX_API_WSTUDYRUN_H
#define ORVEX_API_WSTUDYRUN_H

#include <functional>
#include <string>

class CWBrantSearch;
class CWNormalMicroArray4;
class CWSSimulation;
class IWRunObserver;

// One simulation of a study in the single layout, for the runs on files and
// in memory alike: its number and the analysis's lines reach standard output
// when it is committed (one that a stop abandons leaves none), the data set
// is drawn and handed to readData as its 10-decimal text (which gives it to
// the search), the search runs, and the commit counts its sets and calls
// writeSummary. Throws CWStopped at a stop.
class CWStudyRun {
public:
    static void Simulation(CWBrantSearch& search, int i, CWNormalMicroArray4& generator, CWSSimulation& evaluation,
                           IWRunObserver& observer, const std::function<void(const std::string&)>& readData,
                           const std::function<void()>& writeSummary);
};

#endif
