#ifndef ORVEX_PARALLEL_WPERTASKANALYSIS_H
#define ORVEX_PARALLEL_WPERTASKANALYSIS_H

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "parallel/WHelpBoard.h"
#include "search/WBrantSearch.h"
#include "stats/WRowBudget.h"
#include "support/WWorkerPool.h"

// The permutations of an analysis in the per-task layout, as tasks that any
// runner (threads, ranks, a shard) can carry out: Work computes permutation
// `task` on a worker of its own, from a copy of the search state after the
// search on the data as labelled and with its own generator; Commit, on the
// committing thread and in task order, writes its lines, counts it, rewrites
// TITLE_permutation.txt and tells the observer.
class CWPerTaskAnalysis {
public:
    // What one permutation leaves for its commit: its lines and its outcome,
    // or the failure that ended it (after the lines it wrote until then).
    struct Result {
        std::string lines;
        double outcome = 0.0;
        std::exception_ptr failure;
        // Its stage 2 ran out of candidate genes (CWBrantSearch::PoolShortage).
        bool poolShort = false;
        // The "Not Fatal" reports its lines leave out (CWBrantSearch::kReportsWritten).
        long long reportsLeftOut = 0;
    };

    // After search.StartOriginal(); `workers` workers may call Work at once.
    CWPerTaskAnalysis(CWBrantSearch& search, int workers);
    ~CWPerTaskAnalysis();

    Result Work(long long task, int worker);
    void Commit(long long task, Result& result);
    // A permutation counted without being run again (its outcome known, as on
    // a resume): the tally and TITLE_permutation.txt, no line on standard output.
    // With write false TITLE_permutation.txt is left for a later count.
    void Recount(long long task, double outcome, bool write = true);

    long long Tasks() const { return search.GetPermutations(); }
    // What a worker with no task left does: it helps the permutations still running.
    void Help() { board.Help(); }
    // Rounds of proposals the permutations scored beside their own thread.
    long long GetRoundsHelped() const;

private:
    CWBrantSearch& search;
    std::vector<std::unique_ptr<CWRowBudget>> budgets;
    // Per worker: the pool its permutations' searches score on, with the
    // threads of the workers that have no task left.
    std::vector<std::unique_ptr<CWWorkerPool>> pools;
    CWHelpBoard board;
    std::vector<std::unique_ptr<CWBrantSearch>> searches;
    CWRowBudget snapshotBudget;
    std::unique_ptr<CWBrantSearch> snapshot;
};

#endif
