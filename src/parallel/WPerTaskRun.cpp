#include "parallel/WPerTaskRun.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <vector>

#include "parallel/WPerTaskAnalysis.h"
#include "parallel/WPerTaskStudy.h"
#include "parallel/WStateCodec.h"
#include "parallel/WTaskRunner.h"
#include "parallel/WTaskSeeds.h"
#include "search/WBrantSearch.h"
#include "search/WRunObserver.h"
#include "stats/WRNG.h"
#include "support/WException.h"

namespace {
}  // namespace

CWRandomStream TaskStream(int seed1, int seed2, int seed3, int seed4, long long task)
{
    const CWTaskSeeds s = TaskSeeds(seed1, seed2, seed3, seed4, task);
    return CWRandomStream(s.i, s.j, s.k, s.l);
}

// A row budget of its own for each worker. Alone, a worker's is sized by its
// search like a one-thread run's; beside others it is a fixed 14 MB, so that
// every extra thread costs at most about 32 MB of memory (the threads
// benchmark measures 27.5 MB on real-size data with the default parameters,
// at the same throughput as independent processes). A share of one budget
// split many ways instead made the rows thrash.
constexpr std::size_t kWorkerRowBytes = std::size_t(14) << 20;

std::vector<std::unique_ptr<CWRowBudget>> Budgets(int workers)
{
    std::vector<std::unique_ptr<CWRowBudget>> budgets;
    for (int w = 0; w < workers; ++w)
        budgets.push_back(workers == 1 ? std::make_unique<CWRowBudget>(CWRowBudget::Sizing::BySearch)
                                       : std::make_unique<CWRowBudget>(kWorkerRowBytes));
    return budgets;
}

std::unique_ptr<CWWorkerPool> HelpedPool(int workers)
{
    if (workers < 2) return nullptr;
    return std::make_unique<CWWorkerPool>(workers, std::chrono::microseconds(2000), 0);
}

void RunAnalysisPerTask(CWBrantSearch& search, int threads)
{
    search.StartOriginal();
    RunPermutationsPerTask(search, threads);
    search.FinishSearch();
}

void RunPermutationsPerTask(CWBrantSearch& search, int threads, const std::vector<double>& committed,
                            IWTaskDistributor* distributor, const std::string& data)
{
    const int workers = threads < 1 ? 1 : threads;
    CWPerTaskAnalysis analysis(search, workers);
    // A resumed run counts what it has, silently, and goes on after it.
    const long long done = static_cast<long long>(committed.size());
    for (long long b = 1; b <= done; ++b) analysis.Recount(b, committed[b - 1], b == done);
    if (distributor) return distributor->RunPermutations(search, analysis, data, done + 1, analysis.Tasks(), workers);
    CWTaskRunner<CWPerTaskAnalysis::Result>::Run(
        done + 1, analysis.Tasks(), workers, [&](long long task, int worker) { return analysis.Work(task, worker); },
        [&](long long task, CWPerTaskAnalysis::Result& result) { analysis.Commit(task, result); }, 0,
        [&](int) { analysis.Help(); });
}

void RunStudyPerTask(const std::string& title, const CWSimulationUserI& ui, const CWBrantUserI& parameters, int threads,
                     IWRunObserver* observer, const std::string& resumeState, long long committed,
                     const std::function<void(const std::string&, const std::string&)>& writeFile,
                     IWTaskDistributor* distributor)
{
    const int workers = threads < 1 ? 1 : threads;
    CWPerTaskStudy study(title, ui, parameters, workers, observer);
    study.writeFile = writeFile;
    if (committed > 0) {
        CWStateCodec::Input in(resumeState);
        if (!CWStateCodec::Read(in, study.Evaluation(), committed))
            throw CWException(("CWCheckpoint::the summary's state cannot be read: " + in.Error()).c_str());
        // The summary as the checkpoint has it, which the stopped run may have failed to write.
        study.WriteSummary();
    }
    if (distributor)
        distributor->RunSimulations(title, ui, parameters, study, committed + 1, study.Tasks(), workers);
    else
        CWTaskRunner<CWPerTaskStudy::Result>::Run(
            committed + 1, study.Tasks(), workers, [&](long long task, int worker) { return study.Work(task, worker); },
            [&](long long task, CWPerTaskStudy::Result& result) { study.Commit(task, result); }, workers,
            [&](int) { study.Help(); });
    study.Finish();
}
