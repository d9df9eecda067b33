#ifndef ORVEX_REPORT_WREPORTOBSERVERS_H
#define ORVEX_REPORT_WREPORTOBSERVERS_H

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/WGeneAnnotation.h"
#include "report/WHtmlReport.h"
#include "report/WProgress.h"
#include "report/WRunInputs.h"
#include "report/WRunRecord.h"
#include "report/WSimulationTable.h"
#include "search/WBrantUserI.h"
#include "search/WRunObserver.h"
#include "simulation/WSimulationUserI.h"

// The analysis's tables, page and run record: the permutations' statistics
// are kept as they are committed; after TITLE_Report.txt, TITLE_sets.tsv,
// TITLE_set_genes.tsv, TITLE_null.tsv, TITLE.html and TITLE_run.json. A
// stopped run writes them (not the report) for the permutations committed,
// the page and the run record saying that they are partial.
class CWAnalysisRecords : public IWRunObserver {
public:
    CWAnalysisRecords(std::string title, CWRunFacts facts, const CWRunInputs& inputs);
    void OriginalDone(const CWSearch& search) override;
    void PermutationDone(const CWSearch& search, int permutation, double outcome) override;
    void AnalysisDone(const CWSearch& search) override;
    void Stopped(long long committed, const CWSearch* search) override;

    // The warnings an analysis gives before its search, given once: why the
    // title's TITLE.genes.tsv or TITLE.import.json is not used, and what a small design makes
    // the search do (the slides drawn per group shrink, or a stage does no
    // cross-validation), naming the field and the group sizes.
    static std::vector<std::string> DataWarnings(const CWSearch& search, const CWBrantUserI& parameters,
                                                 const CWRunInputs& inputs);
    // The design's part of them, the groups named by their labels ("A" and
    // "B" when they have none).
    static std::vector<std::string> DesignWarnings(const CWSearch& search, const CWBrantUserI& parameters,
                                                   const std::string& labelA, const std::string& labelB);
    // The warnings of data without variation, after `where`: every gene
    // constant over the slides (every set scores 0), or else each group of
    // two or more slides whose slides are all equal on every gene.
    static std::vector<std::string> ConstantWarnings(const CWSearch& search, const std::string& where,
                                                     const std::string& labelA, const std::string& labelB);
    // The warnings of a finished search, each given once for the run: the
    // sets that stage 2 did not find or that share genes with an earlier set
    // (CWResultTables::Marks: its pool of candidate genes ran short on the
    // data as labelled), and the permutations whose stage 2 ran short
    // (CWBrantSearch::PoolShortage), with what to change.
    static std::vector<std::string> SearchWarnings(const CWSearch& search);
    // Empty, or the warning that the data's values look unlogged (the log-scale
    // rule of the import), after `where` and naming `remedy`.
    static std::string ScaleWarning(const CWSearch& search, const std::string& where, const std::string& remedy);
    // The gene symbols of TITLE.genes.tsv when it matches the search's data
    // (empty otherwise), with the warning why not.
    static CWGeneAnnotation::Result GeneSymbols(const CWSearch& search, const CWInputText& genes);
    // The groups' labels in TITLE.samples.tsv (CWSampleNames::GroupLabels; "A" and "B" without it).
    static std::pair<std::string, std::string> GroupLabels(const CWSearch& search, const CWInputText& samples);

    // The page's short list of parameters (nothing that differs between thread counts).
    static CWHtmlReport::Brief BriefOf(const CWSearch& search, const CWBrantUserI* parameters, bool perTask);

private:
    void Write(const CWSearch& search, const std::string& partial, const CWRunExtent& extent);

    std::string title;
    bool perTask;
    CWRunRecord record;
    CWInputText samples;                   // TITLE.samples.tsv
    CWInputText genes;                     // TITLE.genes.tsv
    std::optional<CWImportRecord> import;  // TITLE.import.json when it is of this data
    std::vector<double> nulls;
    // The search holds the sets of the data as labelled (its own search, or
    // the state of a stopped run's permutations).
    bool haveSets = false;
};

// The study's table and page, rewritten after every simulation like the
// summary (the page says it is partial until the last one), and its run
// record after the last one or at a stop.
class CWStudyRecords : public IWRunObserver {
public:
    CWStudyRecords(std::string title, CWRunFacts facts, const CWRunInputs& inputs);
    void SimulationDone(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested) override;
    void StudyDone(const CWSSimulation& evaluation) override;
    void Stopped(long long committed, const CWSearch* search) override;
    // The table's rows of the simulations before the stop, from the table
    // the stopped run wrote.
    void Resumed(long long committed) override;

private:
    std::string title;
    bool perTask;
    CWRunRecord record;
    CWSimulationTable table;
    // The parameters as the study uses them, as read when it starts.
    CWSimulationUserI study;
    CWBrantUserI search;
    bool haveSearch = false;
};

// Progress lines: an analysis's search on the data as labelled and its
// permutations, or a study's simulations.
class CWProgressObserver : public IWRunObserver {
public:
    explicit CWProgressObserver(std::unique_ptr<CWProgress> progress);
    void OriginalStep(const CWSearch& search, int stage, int step, int steps) override;
    void OriginalDone(const CWSearch& search) override;
    void PermutationDone(const CWSearch& search, int permutation, double outcome) override;
    void SimulationDone(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested) override;
    void Resumed(long long committed) override;
    // The stop message starts on a line of its own.
    void Stopped(long long committed, const CWSearch* search) override;

private:
    std::unique_ptr<CWProgress> progress;
};

// The observers of a run beside its classic files: unless quiet, progress on
// standard error (first, so that a line it left open is ended before
// anything else is said), then the records of its mode.
// Their inputs are the run's, as read when it started.
void AddReportObservers(CWRunObservers& observers, const std::string& title, const CWRunFacts& facts,
                        const CWRunInputs& inputs);

#endif
