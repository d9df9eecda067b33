#ifndef ORVEX_REPORT_WREPORTOBSERVERS_H
#define ORVEX_REPORT_WREPORTOBSERVERS_H

#include <memory>
#include <string>
#include <vector>

#include "report/WHtmlReport.h"
#include "report/WProgress.h"
#include "report/WRunRecord.h"
#include "report/WSimulationTable.h"
#include "search/WBrantUserI.h"
#include "search/WRunObserver.h"
#include "simulation/WSimulationUserI.h"

// The analysis's tables, page and run record: the permutations' statistics
// are kept as they are committed; after TITLE_Report.txt, TITLE_sets.tsv,
// TITLE_set_genes.tsv, TITLE_null.tsv, TITLE.html and TITLE_run.json.
class CWAnalysisRecords : public IWRunObserver {
public:
    CWAnalysisRecords(std::string title, CWRunFacts facts);
    void PermutationDone(const CWSearch& search, int permutation, double outcome) override;
    void AnalysisDone(const CWSearch& search) override;

    // The page's short list of parameters (nothing that differs between thread counts).
    static CWHtmlReport::Brief BriefOf(const CWSearch& search, const CWBrantUserI* parameters, bool perTask);

private:
    std::string title;
    bool perTask;
    CWRunRecord record;
    std::vector<double> nulls;
};

// The study's table and page, rewritten after every simulation like the
// summary, and its run record after the last one.
class CWStudyRecords : public IWRunObserver {
public:
    CWStudyRecords(std::string title, CWRunFacts facts);
    void SimulationDone(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested) override;
    void StudyDone(const CWSSimulation& evaluation) override;
    // The table's rows of the simulations before the stop, from the table
    // the stopped run wrote.
    void Resumed(long long committed) override;

private:
    std::string title;
    bool perTask;
    CWRunRecord record;
    CWSimulationTable table;
    // The parameters as the study uses them, read when it starts.
    CWSimulationUserI study;
    CWBrantUserI search;
    bool haveSearch = false;
};

// Progress lines for the permutations of an analysis or the simulations of
// a study, `tasks` of them.
class CWProgressObserver : public IWRunObserver {
public:
    CWProgressObserver(std::unique_ptr<CWProgress> progress, long long tasks);
    void OriginalDone(const CWSearch& search) override;
    void PermutationDone(const CWSearch& search, int permutation, double outcome) override;
    void SimulationDone(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested) override;

private:
    std::unique_ptr<CWProgress> progress;
};

// The observers of a run beside its classic files: the records of its mode
// and, unless quiet, progress on standard error.
void AddReportObservers(CWRunObservers& observers, const std::string& title, const CWRunFacts& facts);

#endif
