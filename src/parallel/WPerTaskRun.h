#ifndef ORVEX_PARALLEL_WPERTASKRUN_H
#define ORVEX_PARALLEL_WPERTASKRUN_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stats/WRNG.h"
#include "stats/WRowBudget.h"
#include "support/WWorkerPool.h"

class CWBrantSearch;
class CWSimulationUserI;
class CWBrantUserI;
class IWRunObserver;
class CWPerTaskAnalysis;
class CWPerTaskStudy;

// The per-task layout of random numbers. A task is one permutation of an
// analysis or one simulation of a study; task t draws only from its own
// generator, constructed anew from TaskSeeds(the run's four seeds, t), so its
// outcome does not depend on which other tasks ran, where or in which order.
// Tasks run side by side on `threads` workers; their lines on standard output,
// tallies and files are committed in task order, so every thread count gives
// the same bytes.

// The stream of task `task` of a run with these four seeds (TaskSeeds).
CWRandomStream TaskStream(int seed1, int seed2, int seed3, int seed4, long long task);

// A row budget of its own for each of `workers` workers.
std::vector<std::unique_ptr<CWRowBudget>> Budgets(int workers);

// The pool a task's search scores on among `workers` workers: no thread of
// its own, places for the workers that have no task left (null for one worker).
std::unique_ptr<CWWorkerPool> HelpedPool(int workers);

class IWTaskDistributor;

// An analysis: the search on the data as labelled runs as in the classic
// layout (with the generator seeded as there); every permutation then starts
// from a copy of the search state after it.
void RunAnalysisPerTask(CWBrantSearch& search, int threads);
// Its permutations alone, after search.StartOriginal(); FinishSearch follows.
// With `committed` the outcomes of permutations 1..K of a stopped run: they
// are counted again without being run, and the run goes on from K + 1.
// A distributor's other ranks read `data`, the data file's bytes as the
// search read them.
void RunPermutationsPerTask(CWBrantSearch& search, int threads, const std::vector<double>& committed = {},
                            IWTaskDistributor* distributor = nullptr, const std::string& data = std::string());

// A study: simulation s draws its data set, then analyses it as read back
// from the text written for it, permutations included, in order, from its
// own generator. The search parameters are read once, into `parameters`.
// Standard output and the files are those of the classic loop: per
// simulation its number, then the analysis's lines; TITLE.marr,
// TITLE_Original.txt and TITLE_permutation.txt of the latest simulation and
// the summary over all so far.
// With `committed` > 0, simulations 1..committed of a stopped run are done
// and resumeState holds the summary's state after them.
// With writeFile, the files go there instead (name, text).
void RunStudyPerTask(const std::string& title, const CWSimulationUserI& study, const CWBrantUserI& parameters,
                     int threads, IWRunObserver* observer = nullptr, const std::string& resumeState = std::string(),
                     long long committed = 0,
                     const std::function<void(const std::string&, const std::string&)>& writeFile = {},
                     IWTaskDistributor* distributor = nullptr);

// Carries out the tasks of a per-task run somewhere other than on this
// process's threads (the ranks of an MPI job): tasks first..last, each
// committed on the calling thread in task order, a failure raised in its turn.
class IWTaskDistributor {
public:
    virtual ~IWTaskDistributor() = default;
    // `data`: the data file's bytes as the search read them, which the
    // other ranks read in turn (they open no file).
    virtual void RunPermutations(CWBrantSearch& search, CWPerTaskAnalysis& analysis, const std::string& data,
                                 long long first, long long last, int threads) = 0;
    virtual void RunSimulations(const std::string& title, const CWSimulationUserI& study,
                                const CWBrantUserI& parameters, CWPerTaskStudy& simulations, long long first,
                                long long last, int threads) = 0;
    // The processes the tasks are spread over, this one included.
    virtual int Ranks() const = 0;
};

#endif
