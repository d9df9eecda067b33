/*
 * Runs the simulations of a study as tasks, from drawing the data set to updating the summary.
 * Work does everything inside one random stream and keeps the data set, the report files and the
 * tested sets in memory, so that nothing is written out of turn. Commit writes them and feeds the
 * tested sets to the shared evaluation, from which WriteSummary and Finish report. Commit must be
 * called in task order, on one thread at a time, because the evaluation and the totals have no
 * lock.
 */
#include "parallel/WPerTaskStudy.h"

#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "parallel/WPerTaskRun.h"
#include "search/WBrantSearch.h"
#include "search/WRunObserver.h"
#include "stats/WRNG.h"
#include "support/WAtomicFile.h"
#include "support/WOutput.h"
#include "support/WTaskCapture.h"

CWPerTaskStudy::CWPerTaskStudy(const std::string& title_, const CWSimulationUserI& ui, const CWBrantUserI& parameters_,
                               int workers, IWRunObserver* observer_)
    : title(title_),
      study(ui),
      parameters(parameters_),
      observer(observer_),
      model(ui.mean_ctrl, ui.str_ctrl, ui.corr_ctrl, ui.mean_trt, ui.mean_diff_trt, ui.std_trt, ui.corr_trt, ui.de_sets,
            ui.de_set_size, ui.genes, ui.slides_ctrl, ui.slides_trt),
      evaluation(ui.de_sets, ui.de_set_size),
      budgets(Budgets(workers))
{
    for (int w = 0; w < workers; ++w) pools.push_back(HelpedPool(workers));
    evaluation.Start();
}

CWPerTaskStudy::Result CWPerTaskStudy::Work(long long task, int worker)
{
    // Seeded from the study's seeds, not from those in the search parameters. The stream stays in
    // force until Work returns, so the analysis goes on drawing where the data set stopped.
    CWRandomStream stream = TaskStream(study.seed1, study.seed2, study.seed3, study.seed4, task);
    CWStreamScope streamScope(stream);
    Result result;
    std::map<std::string, std::string> last;
    std::vector<std::string> order;
    result.failure = Captured(result.lines, [&] {
        // A copy, since other workers may be drawing from the same model at this time.
        CWNormalMicroArray4 generator(model);
        generator.Realize();
        std::ostringstream data;
        data << static_cast<CWMicroArray<double>&>(generator);
        // Kept before the search starts, so that an analysis that fails still leaves its data set
        // for Commit.
        result.data = data.str();
        CWBrantSearch search(*budgets[worker]);
        search.BoundReportsPerAnalysis(true);
        search.UseWorkerPool(pools[worker].get());
        const CWHelpBoard::Posting posting(board, pools[worker].get());
        search.UseParameters(parameters);
        // A file written again replaces its text but keeps its place: A, B, then A again gives the
        // new A followed by B.
        search.SetReportSink([&](const std::string& name, const std::string& content) {
            if (last.emplace(name, content).second)
                order.push_back(name);
            else
                last[name] = content;
        });
        std::istringstream in(result.data);
        search.ReadData(in, title.c_str(), 1);
        search.StartSearch();
        // Copied out, because the search ends with this block.
        result.tested = std::make_unique<CWPTestedSets>(search.GetTestedSets());
        result.reportsLeftOut = search.GetReportsLeftOut();
    });
    // Done outside the captured block, so that the reports written before a failure are kept too.
    for (const std::string& name : order) result.reports.emplace_back(name, last[name]);
    return result;
}

void CWPerTaskStudy::Commit(long long task, Result& result)
{
    // A stopped simulation leaves no file and no line, unlike a failed one.
    if (IsStop(result.failure)) std::rethrow_exception(result.failure);
    const std::string lines = "Simulation # " + std::to_string(task) + "\n" + result.lines;
    // A failed analysis leaves its data set and the reports it wrote.
    const auto write = [this](const std::string& name, const std::string& content) {
        if (writeFile)
            writeFile(name, content);
        else
            WriteWholeFile(name, content);
    };
    write(title + ".marr", result.data);
    for (const auto& [name, content] : result.reports) write(name, content);
    if (result.failure) {
        ClassicOut() << lines << std::flush;
        std::rethrow_exception(result.failure);
    }
    // Summed over the study for the single warning that Finish gives.
    leftOut.reports += result.reportsLeftOut.reports;
    leftOut.searches += result.reportsLeftOut.searches;
    CommitWithLines(observer, task, ClassicOut(), lines, [&] {
        evaluation.Update(*result.tested);
        if (observer) observer->SimulationDone(static_cast<int>(task), evaluation, *result.tested);
        WriteSummary();
    });
}

void CWPerTaskStudy::WriteSummary()
{
    if (writeFile) {
        std::ostringstream report;
        report << "Method: Brant\r\n" << evaluation;
        writeFile(title + "_report.txt", report.str());
    } else {
        WriteStudyReport(title + "_report.txt", evaluation);
    }
}

void CWPerTaskStudy::Finish()
{
    const std::string warning = CWBrantSearch::ReportsLeftOutWarning(leftOut);
    if (!warning.empty()) Messages() << warning << std::endl;
    if (observer) observer->StudyDone(evaluation);
}
