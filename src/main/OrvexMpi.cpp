// Entry of orvex-mpi: the command line of orvex, with the tasks of the
// per-task layout spread over the ranks of an MPI job. Rank 0 is the program
// as one process runs it; the other ranks only compute tasks for it.
#include <mpi.h>

#include <iostream>

#include "cli/WCommandLine.h"
#include "cli/WRunModes.h"
#include "cli/WSubcommands.h"
#include "parallel/WMpiRunner.h"
#include "parallel/WPerTaskRun.h"

namespace {

// Rank 0: what orvex does, with the other ranks as the per-task runner.
int Root(const CWRunOptions& options, int ranks)
{
    if (options.action != CWRunOptions::Action::Run) return RunOtherThanARun(options);
    if (options.run.layout != CWLayout::PerTask) {
        std::cerr << "orvex: orvex-mpi spreads permutations (and simulations) over its ranks, and only "
                     "--streams per-task gives each its own generator; the classic layout draws one sequence "
                     "that cannot be split: give --streams per-task, or run orvex\n"
                  << UsageText();
        return 2;
    }

    CWMpiDistributor distributor(ranks);
    if (ranks > 1) SetRunPoll([&distributor] { distributor.PollStops(); });
    const int status = RunFromCommandLine(options, ranks > 1 ? &distributor : nullptr);
    SetRunPoll(nullptr);
    // The other ranks end with rank 0's status.
    distributor.End(status);
    return status;
}

}  // namespace

int main(int argc, char* argv[])
{
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    int rank = 0;
    int ranks = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    if (provided < MPI_THREAD_FUNNELED) {
        if (rank == 0)
            std::cerr << "orvex: this MPI library does not let one thread of a rank pass messages "
                         "while others compute"
                      << std::endl;
        MPI_Finalize();
        return 1;
    }

    const CWRunOptions options = ParseCommandLine(argc, argv);
    int status = 0;
    if (rank == 0) {
        status = Root(options, ranks);
    } else if (options.action == CWRunOptions::Action::Run && options.run.layout == CWLayout::PerTask) {
        InstallStopHandlers();
        status = ServeTasks(options.run.threads);
    } else if (options.action == CWRunOptions::Action::Refused || options.action == CWRunOptions::Action::Run) {
        status = 2;  // rank 0 says why
    }
    MPI_Finalize();
    return status;
}
