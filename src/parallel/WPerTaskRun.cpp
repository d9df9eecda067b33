#include "parallel/WPerTaskRun.h"

#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "parallel/WTaskRunner.h"
#include "parallel/WTaskSeeds.h"
#include "search/WBrantSearch.h"
#include "search/WRunObserver.h"
#include "simulation/WNormalMicroArray4.h"
#include "simulation/WSSimulation.h"
#include "simulation/WSimulationUserI.h"
#include "stats/WRNG.h"
#include "stats/WRowBudget.h"
#include "support/WAtomicFile.h"
#include "support/WOutput.h"

namespace {

CWRandomStream TaskStream(int seed1, int seed2, int seed3, int seed4, long long task)
{
    const CWTaskSeeds s = TaskSeeds(seed1, seed2, seed3, seed4, task);
    return CWRandomStream(s.i, s.j, s.k, s.l);
}

// What one permutation leaves for its commit: its lines and its outcome, or
// the failure that ended it (after the lines it wrote until then).
struct PermutationResult {
    std::string lines;
    double outcome = 0.0;
    std::exception_ptr failure;
};

// Runs body with the task's lines kept in `lines`; a failure is kept too, to
// be raised when the task's turn comes, after its lines are written.
template <class Body>
std::exception_ptr Captured(std::string& lines, Body body)
{
    std::ostringstream os;
    std::exception_ptr failure;
    {
        CWOutputScope scope(os);
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    lines = os.str();
    return failure;
}

// A row budget of its own for each worker, of the default size: a task needs
// the same rows as a one-thread run (a share of one 40 MB budget split 15
// ways made the rows thrash and cost a third of the throughput), and what it
// holds stays well below the budget on real-size data (about 25 MB of memory
// per extra thread in all, measured by the threads benchmark).
std::vector<std::unique_ptr<CWRowBudget>> Budgets(int workers)
{
    std::vector<std::unique_ptr<CWRowBudget>> budgets;
    for (int w = 0; w < workers; ++w) budgets.push_back(std::make_unique<CWRowBudget>(CWRowBudget::kDefaultLimit));
    return budgets;
}

}  // namespace

void RunAnalysisPerTask(CWBrantSearch& search, int threads)
{
    search.StartOriginal();
    RunPermutationsPerTask(search, threads);
    search.FinishSearch();
}

void RunPermutationsPerTask(CWBrantSearch& search, int threads)
{
    const CWBrantUserI& p = search.Parameters();
    const int workers = threads < 1 ? 1 : threads;
    std::vector<std::unique_ptr<CWRowBudget>> budgets = Budgets(workers);
    std::vector<std::unique_ptr<CWBrantSearch>> searches(workers);
    // Making the cross-validations draws numbers; they come from a stream of
    // their own, and CopySearchState replaces whatever they drew.
    const auto scratchSearch = [](CWBrantSearch& master, CWRowBudget& budget) {
        CWRandomStream scratch(12, 34, 56, 78);
        CWStreamScope scope(scratch);
        return std::make_unique<CWBrantSearch>(master, budget);
    };
    // The state after the search on the data as labelled, which every
    // permutation starts from; the commits change the search's own tally.
    CWRowBudget snapshotBudget(0);
    const std::unique_ptr<CWBrantSearch> snapshot = scratchSearch(search, snapshotBudget);
    snapshot->CopySearchState(search);

    CWTaskRunner<PermutationResult>::Run(
        1, search.GetPermutations(), workers,
        [&](long long task, int worker) {
            if (!searches[worker]) searches[worker] = scratchSearch(*snapshot, *budgets[worker]);
            CWBrantSearch& mine = *searches[worker];
            mine.CopySearchState(*snapshot);
            CWRandomStream stream = TaskStream(p.seed1, p.seed2, p.seed3, p.seed4, task);
            CWStreamScope streamScope(stream);
            PermutationResult result;
            result.failure = Captured(result.lines, [&] {
                int permutation = static_cast<int>(task);
                mine.SearchPermuted(permutation);
                result.outcome = mine.GetLastOutcome();
            });
            return result;
        },
        [&](long long task, PermutationResult& result) {
            std::cout << "   Permutation #  " << task << std::endl;
            std::cout << result.lines << std::flush;
            if (result.failure) std::rethrow_exception(result.failure);
            search.CountPermutation(result.outcome);
            search.OutputPermuted();
            if (IWRunObserver* observer = search.GetObserver())
                observer->PermutationDone(search, static_cast<int>(task), result.outcome);
        });
}

namespace {

// What one simulation leaves for its commit: its lines, the files its
// analysis wrote (the last text of each) and its tested sets.
struct SimulationResult {
    std::string lines;
    std::exception_ptr failure;
    std::string data;
    std::vector<std::pair<std::string, std::string>> reports;
    std::unique_ptr<CWPTestedSets> tested;
};

}  // namespace

void RunStudyPerTask(const std::string& title, const CWSimulationUserI& ui, const CWBrantUserI& parameters, int threads,
                     IWRunObserver* observer)
{
    const std::string dataName = title + ".marr";
    const std::string reportName = title + "_report.txt";
    const CWNormalMicroArray4 model(ui.mean_ctrl, ui.str_ctrl, ui.corr_ctrl, ui.mean_trt, ui.mean_diff_trt, ui.std_trt,
                                    ui.corr_trt, ui.de_sets, ui.de_set_size, ui.genes, ui.slides_ctrl, ui.slides_trt);
    CWSSimulation evaluation(ui.de_sets, ui.de_set_size);
    evaluation.Start();
    const int workers = threads < 1 ? 1 : threads;
    std::vector<std::unique_ptr<CWRowBudget>> budgets = Budgets(workers);

    CWTaskRunner<SimulationResult>::Run(
        1, ui.simulations, workers,
        [&](long long task, int worker) {
            CWRandomStream stream = TaskStream(ui.seed1, ui.seed2, ui.seed3, ui.seed4, task);
            CWStreamScope streamScope(stream);
            SimulationResult result;
            std::map<std::string, std::string> last;
            std::vector<std::string> order;
            result.failure = Captured(result.lines, [&] {
                CWNormalMicroArray4 generator(model);
                generator.Realize();
                std::ostringstream data;
                data << static_cast<CWMicroArray<double>&>(generator);
                result.data = data.str();
                CWBrantSearch search(*budgets[worker]);
                search.UseParameters(parameters);
                search.SetReportSink([&](const std::string& name, const std::string& content) {
                    if (last.emplace(name, content).second)
                        order.push_back(name);
                    else
                        last[name] = content;
                });
                std::istringstream in(result.data);
                search.ReadData(in, title.c_str(), 1);
                search.StartSearch();
                result.tested = std::make_unique<CWPTestedSets>(search.GetTestedSets());
            });
            for (const std::string& name : order) result.reports.emplace_back(name, last[name]);
            return result;
        },
        [&](long long task, SimulationResult& result) {
            std::cout << "Simulation # " << task << std::endl;
            // A failed analysis leaves its data set and the reports it wrote.
            WriteWholeFile(dataName, result.data);
            for (const auto& [name, content] : result.reports) WriteWholeFile(name, content);
            std::cout << result.lines << std::flush;
            if (result.failure) std::rethrow_exception(result.failure);
            evaluation.Update(*result.tested);
            std::ostringstream report;
            report << "Method: Brant\r\n" << evaluation;
            WriteWholeFile(reportName, report.str());
            if (observer) observer->SimulationDone(static_cast<int>(task), evaluation, *result.tested);
        },
        workers);
    if (observer) observer->StudyDone(evaluation);
}
