/*
 * Computes the results of one range of tasks and stores them in a shard instead of writing the
 * files of a full run. Both kinds of run hand their tasks to the task runner, whose second
 * callback appends one result per task. An analysis first runs the search on the original
 * labelling, because its tested sets go into the shard too. The echo helpers turn a parameter
 * record into lines to keep and a hash to compare.
 */
#include "parallel/WShardRun.h"

#include <exception>
#include <sstream>

#include "parallel/WPerTaskAnalysis.h"
#include "parallel/WPerTaskStudy.h"
#include "parallel/WTaskRunner.h"
#include "search/WBrantSearch.h"
#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"
#include "support/WOutput.h"
#include "support/WSha256.h"

template <class Record>
std::vector<std::string> EchoLines(const Record& record)
{
    std::ostringstream os;
    os << record;
    std::vector<std::string> lines;
    std::istringstream in(os.str());
    for (std::string line; std::getline(in, line);) {
        // getline splits at the line feed only, so the carriage return of a line ended by both is
        // taken off here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The template bodies are in this source file, so a further record type used elsewhere needs its
// own instantiation here.
template std::vector<std::string> EchoLines(const CWBrantUserI&);
template std::vector<std::string> EchoLines(const CWSimulationUserI&);

template <class Record>
std::string EchoHash(const Record& record)
{
    // The hash is of the echo as printed, line endings included, so hashing the lines of EchoLines
    // joined again may give another value.
    std::ostringstream os;
    os << record;
    return Sha256Hex(os.str());
}

template std::string EchoHash(const CWBrantUserI&);
template std::string EchoHash(const CWSimulationUserI&);

void RunAnalysisShard(CWBrantSearch& search, int threads, CWShard& shard)
{
    const int workers = threads < 1 ? 1 : threads;
    search.SetReportSink([](const std::string&, const std::string&) {});
    std::ostringstream discarded;
    CWOutputScope scope(discarded);
    search.StartOriginal();
    const CWPTestedSets& tested = search.GetTestedSets();
    shard.setSize = tested.GetVectorLength();
    // Sets and genes are numbered from 1 here, while the shard's vectors start at 0.
    for (int k = 1; k <= tested.GetVectors(); ++k) {
        std::vector<int> genes;
        for (int j = 1; j <= shard.setSize; ++j) genes.push_back(tested(k, j));
        shard.genes.push_back(genes);
        shard.statistics.push_back(tested.GetStatisticAt(k));
    }
    CWPerTaskAnalysis analysis(search, workers);
    CWTaskRunner<CWPerTaskAnalysis::Result>::Run(
        shard.first, shard.last, workers, [&](long long task, int worker) { return analysis.Work(task, worker); },
        [&](long long, CWPerTaskAnalysis::Result& result) {
            // The failure is passed on before an outcome is stored. Outcomes carry no task number,
            // so they must arrive in task order for the rows to be numbered rightly.
            if (result.failure) std::rethrow_exception(result.failure);
            shard.outcomes.push_back(result.outcome);
        },
        0, [&](int) { analysis.Help(); });
}

void RunStudyShard(const std::string& title, const CWSimulationUserI& ui, const CWBrantUserI& parameters, int threads,
                   CWShard& shard)
{
    const int workers = threads < 1 ? 1 : threads;
    // Only Work is used, never Commit, so no data set or report is written and no observer is
    // needed; the summary object serves just to score the tested sets.
    CWPerTaskStudy study(title, ui, parameters, workers, nullptr);
    shard.plantedSets = ui.de_sets;
    shard.plantedSetSize = ui.de_set_size;
    std::ostringstream discarded;
    CWOutputScope scope(discarded);
    CWTaskRunner<CWPerTaskStudy::Result>::Run(
        shard.first, shard.last, workers, [&](long long task, int worker) { return study.Work(task, worker); },
        [&](long long, CWPerTaskStudy::Result& result) {
            // This must come before the score, since tested is null when the simulation failed
            // early.
            if (result.failure) std::rethrow_exception(result.failure);
            shard.scores.push_back(study.Evaluation().ScoreOf(*result.tested));
        },
        workers, [&](int) { study.Help(); });
}
