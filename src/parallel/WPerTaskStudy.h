#ifndef ORVEX_PARALLEL_WPERTASKSTUDY_H
#define ORVEX_PARALLEL_WPERTASKSTUDY_H

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parallel/WHelpBoard.h"
#include "search/WBrantSearch.h"
#include "search/WBrantUserI.h"
#include "simulation/WNormalMicroArray4.h"
#include "simulation/WPTestedSets.h"
#include "simulation/WSSimulation.h"
#include "simulation/WSimulationUserI.h"
#include "stats/WRowBudget.h"
#include "support/WWorkerPool.h"

class IWRunObserver;

// The simulations of a study in the per-task layout, as tasks: Work draws
// simulation `task`'s data set from the task's own generator and analyses it
// as read back from its text, permutations included, in order; Commit, in
// task order, writes its lines, its data set and reports, updates the
// summary and tells the observer.
class CWPerTaskStudy {
public:
    struct Result {
        std::string lines;
        std::exception_ptr failure;
        std::string data;
        std::vector<std::pair<std::string, std::string>> reports;  // the last text of each file
        std::unique_ptr<CWPTestedSets> tested;
        // The "Not Fatal" reports its lines leave out, and of how many searches.
        CWBrantSearch::ReportsLeftOut reportsLeftOut;
    };

    CWPerTaskStudy(const std::string& title, const CWSimulationUserI& study, const CWBrantUserI& parameters,
                   int workers, IWRunObserver* observer);

    Result Work(long long task, int worker);
    void Commit(long long task, Result& result);
    // The warning of the reports left out (CWBrantSearch::ReportsLeftOutWarning), then the observer's StudyDone.
    void Finish();
    // TITLE_report.txt, the summary of the simulations committed so far.
    void WriteSummary();

    // Where Commit writes the data set, the analysis's reports and the
    // summary (name, text); unset: to the files of those names.
    std::function<void(const std::string&, const std::string&)> writeFile;

    long long Tasks() const { return study.simulations; }
    CWSSimulation& Evaluation() { return evaluation; }
    // What a worker with no task left does: it helps the simulations still running.
    void Help() { board.Help(); }

private:
    std::string title;
    const CWSimulationUserI& study;
    const CWBrantUserI& parameters;
    IWRunObserver* observer;
    CWNormalMicroArray4 model;
    CWSSimulation evaluation;
    std::vector<std::unique_ptr<CWRowBudget>> budgets;
    // Per worker: the pool its analyses' searches score on, with the threads
    // of the workers that have no task left.
    std::vector<std::unique_ptr<CWWorkerPool>> pools;
    CWHelpBoard board;
    CWBrantSearch::ReportsLeftOut leftOut;
};

#endif
