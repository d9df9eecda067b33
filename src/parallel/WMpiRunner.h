#ifndef ORVEX_PARALLEL_WMPIRUNNER_H
#define ORVEX_PARALLEL_WMPIRUNNER_H

#include <string>

#include "parallel/WPerTaskRun.h"

// The tasks of a per-task run spread over the ranks of an MPI job (built into
// orvex-mpi only). Rank 0 runs the program as a single process would; when it
// comes to the permutations of an analysis or the simulations of a study it
// sends the other ranks what they need to rebuild the same tasks (the data
// file's text, the parameters as used, the tested sets to check against),
// hands out task numbers on request, runs tasks on its own threads too,
// commits every result in task order and writes every file and every line of
// standard output. The other ranks write nothing: they serve in ServeTasks.
// Messages are passed on the main thread of each rank only.
class CWMpiDistributor : public IWTaskDistributor {
public:
    explicit CWMpiDistributor(int ranks) : ranks(ranks) {}
    ~CWMpiDistributor() override;

    void RunPermutations(CWBrantSearch& search, CWPerTaskAnalysis& analysis, const std::string& data, long long first,
                         long long last, int threads) override;
    void RunSimulations(const std::string& title, const CWSimulationUserI& study, const CWBrantUserI& parameters,
                        CWPerTaskStudy& simulations, long long first, long long last, int threads) override;
    int Ranks() const override { return ranks; }

    // Tells the other ranks that the run is over (at its end, also after a
    // failure or a stop): they abandon their tasks and send nothing more.
    void Release();
    // Releases them (unless released) and gives them the status that rank 0
    // ends with, so that every rank of the job ends with it: they then
    // leave ServeTasks.
    void End(int status);
    // On rank 0's main thread while it searches (its run's poll): a stop
    // asked of another rank stops the run.
    void PollStops();

private:
    int ranks;
    bool released = false;
    bool ended = false;
};

// The life of a rank other than 0: rebuilds and runs the tasks of each job
// rank 0 sends, on `threads` threads, until rank 0 says the run is over.
// Returns the exit status rank 0 gives (End). A stop requested of this rank
// (the process's token: its caller's signal handlers), while it waits, while
// it rebuilds a job or while it runs tasks, stops the whole run through
// rank 0.
int ServeTasks(int threads);

#endif
