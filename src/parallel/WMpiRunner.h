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

    void RunPermutations(CWBrantSearch& search, CWPerTaskAnalysis& analysis, long long first, long long last,
                         int threads) override;
    void RunSimulations(const std::string& title, const CWSimulationUserI& study, const CWBrantUserI& parameters,
                        CWPerTaskStudy& simulations, long long first, long long last, int threads) override;
    int Ranks() const override { return ranks; }

    // Tells the other ranks that the run is over (at its end, also after a
    // failure); they then leave ServeTasks.
    void Release();

private:
    int ranks;
    bool released = false;
};

// The life of a rank other than 0: rebuilds and runs the tasks of each job
// rank 0 sends, on `threads` threads, until rank 0 says the run is over.
// Returns the exit status; a job that rank 0 abandons ends the process. A
// stop requested of this rank (the process's token: its caller's signal
// handlers) stops the whole run through rank 0.
int ServeTasks(int threads);

#endif
