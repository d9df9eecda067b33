/*
 * Runs a whole simulation study in memory and gathers its table, summary and run record into one
 * result. Run installs the context, checks the parameters, then either hands the study to the
 * per-task runner or loops over the simulations itself with one search, one generator and one
 * evaluation. Both ways report to the same observers, and the StudyCollector among them holds what
 * the result is filled from once the work is done.
 */
#include "api/WStudy.h"

#include <memory>
#include <sstream>

#include "api/WApiError.h"
#include "api/WRunGuard.h"
#include "api/WStudyRun.h"
#include "data/WParameterSetting.h"
#include "parallel/WPerTaskRun.h"
#include "parallel/WTaskSeeds.h"
#include "report/WReportObservers.h"
#include "report/WResultTables.h"
#include "report/WRunRecord.h"
#include "report/WSimulationTable.h"
#include "search/WBrantSearch.h"
#include "search/WRunObserver.h"
#include "simulation/WNormalMicroArray4.h"
#include "simulation/WSSimulation.h"
#include "stats/WRNG.h"
#include "stats/WRowBudget.h"
#include "support/WOutput.h"
#include "support/WStop.h"
#include "support/WWorkerPool.h"

namespace {

// The table's rows and the summary as each simulation is committed.
class StudyCollector : public IWRunObserver {
public:
    // The table grows by a row per call, while the text and the two rates are overwritten, so
    // after the last commit they describe the evaluation as it stands at the end of the study.
    void SimulationDone(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested) override
    {
        table.Add(simulation, evaluation, tested);
        std::ostringstream text;
        text << "Method: Brant\r\n" << evaluation;
        report = text.str();
        fdr1 = evaluation.GetFdr1();
        fdr2 = evaluation.GetFdr2();
    }
    CWSimulationTable table;
    std::string report;
    double fdr1 = 0.0;
    double fdr2 = 0.0;
};

// Serves as the report sink in both layouts, so the reports of the single analyses are dropped
// instead of written.
void Discard(const std::string&, const std::string&) {}

}  // namespace

CWStudyResult CWStudy::Run(const CWSimulationUserI& ui, const CWBrantUserI& parameters, const CWRunSettings& settings,
                           CWRunContext& context)
{
    // Must come before Messages() and Out() are used, because they reach the context's sinks only
    // while the guard is installed. It also refuses a second run before this one has touched the
    // random stream.
    CWRunGuard guard(context);
    std::ostream& messages = Messages();
    const bool perTask = settings.Layout() == CWLayout::PerTask;
    const int threads = settings.Threads();

    // The checks of the command line's study, in its order.
    const CWValueCheck check = ui.Check(!perTask);
    // A refusal ends the run only when there is something to simulate. With 0 simulations the
    // study goes on and returns an empty table, though the count of planted genes below is still
    // checked.
    if (!check.refusal.empty() && ui.simulations > 0)
        throw CWApiError("orvex: simulation parameters " + JoinedNames(check.fields) + ": " + check.refusal);
    for (const std::string& warning : check.warnings) messages << "orvex: simulation parameters: " << warning << '\n';
    // Widened before the multiplication: 50,000 sets of 50,000 genes make 2,500,000,000, which a
    // 32-bit int cannot hold.
    const long long planted = static_cast<long long>(ui.de_sets) * ui.de_set_size;
    if (planted > ui.genes)
        throw CWApiError("orvex: simulation parameters: the planted genes (#de_sets x de_set_size = " +
                         std::to_string(planted) + ") outnumber the genes (" + std::to_string(ui.genes) + ")");
    // Only the per-task layout needs this limit, since the single layout seeds once and draws on
    // from there.
    if (perTask && ui.simulations > kDistinctTaskSeeds)
        throw CWApiError("orvex: simulation parameters simulations: " + std::to_string(ui.simulations) +
                         ", above the " + std::to_string(kDistinctTaskSeeds) +
                         " simulations to which the per-task layout gives seeds of their own: run at most that "
                         "many, or use the single layout");
    const CWValueCheck searchCheck = parameters.Check(ui.genes, false);
    if (!searchCheck.refusal.empty() && ui.simulations > 0)
        throw CWApiError("orvex: parameters " + JoinedNames(searchCheck.fields) + ": " + searchCheck.refusal);

    CWStudyResult result;
    result.simulationParams = ui;
    result.searchParams = parameters;
    CWRunFacts facts;
    facts.mode = 1;
    facts.perTask = perTask;
    facts.threads = threads;
    CWRunRecord record("", facts);
    CWRunObservers observers;
    auto owned = std::make_unique<StudyCollector>();
    // The observers take ownership below; this reference stays valid as long as they live, which
    // is to the end of Run.
    StudyCollector& collector = *owned;
    if (context.progress)
        observers.Add(
            std::make_unique<CWProgressObserver>(std::make_unique<CWProgress>("simulation", ui.simulations, false)));
    observers.Add(std::move(owned));

    CWRandomStream stream(12, 34, 56, 78);
    CWStreamScope streamScope(stream);
    {
        Out() << "Simulating .... " << std::endl;
        try {
            if (ui.simulations > 0 && perTask) {
                RunStudyPerTask("memory", ui, parameters, threads, &observers, std::string(), 0, Discard);
            } else if (ui.simulations > 0) {
                // The pool and the budget are declared before the search that refers to them, so
                // they are destroyed after it.
                const std::unique_ptr<CWWorkerPool> pool = CWRunSettings::PoolFor(threads);
                CWRowBudget budget(CWRowBudget::Sizing::BySearch);  // the run's own, sized by its searches
                auto search = std::make_unique<CWBrantSearch>(budget);
                search->UseWorkerPool(pool.get());
                search->UseParameters(parameters);
                search->SetReportSink(Discard);
                CWNormalMicroArray4 generator(ui.mean_ctrl, ui.str_ctrl, ui.corr_ctrl, ui.mean_trt, ui.mean_diff_trt,
                                              ui.std_trt, ui.corr_trt, ui.de_sets, ui.de_set_size, ui.genes,
                                              ui.slides_ctrl, ui.slides_trt);
                CWSSimulation evaluation(ui.de_sets, ui.de_set_size);
                // Seeded once, ahead of the loop: each simulation draws on from where the one
                // before it stopped, so simulation 5 depends on 1 to 4 having run in order.
                // Seeding inside the loop would repeat the same data set.
                Srand(ui.seed1, ui.seed2, ui.seed3, ui.seed4);
                evaluation.Start();
                for (int i = 1; i <= ui.simulations; ++i)
                    CWStudyRun::Simulation(
                        *search, i, generator, evaluation, observers,
                        [&](const std::string& data) {
                            std::istringstream in(data);
                            search->ReadData(in, "memory", 1);
                        },
                        [] {});
                const std::string leftOut = CWBrantSearch::ReportsLeftOutWarning(search->GetReportsLeftOut());
                if (!leftOut.empty()) messages << leftOut << '\n';
                observers.StudyDone(evaluation);
            }
        } catch (...) {
            // Whatever ends the study early, a stop included, leaves through here as an API error,
            // so the result below is only filled after a study that ran to its end.
            CWApiError::RethrowFromCore("study");
        }
    }
    result.simulations = CWResultTables::Simulations(collector.table.Rows());
    result.report = collector.report;
    result.fdr1 = collector.fdr1;
    result.fdr2 = collector.fdr2;
    CWRunExtent extent;
    extent.tasks = "simulations";
    extent.committed = static_cast<long long>(collector.table.Rows().size());
    // A negative count is recorded as 0 planned, which agrees with the 0 rows committed.
    extent.planned = ui.simulations > 0 ? ui.simulations : 0;
    result.runJson = record.Json(&parameters, &ui, extent);
    return result;
}
