/*
 * Runs the permutations of an analysis as tasks that share nothing but a frozen starting state.
 * The constructor copies the master search's state into a snapshot, so it must run after the
 * search on the data as labelled. Work starts each task from that snapshot with a stream seeded by
 * the task number, and hands back a Result. Commit and Recount alone change the master's tally,
 * which Work does not use, so tasks may be computed while earlier ones are being committed.
 */
#include "parallel/WPerTaskAnalysis.h"

#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include "parallel/WPerTaskRun.h"
#include "search/WBrantSearch.h"
#include "search/WRunObserver.h"
#include "stats/WRNG.h"
#include "stats/WRowBudget.h"
#include "support/WTaskCapture.h"

namespace {
// Making the cross-validations draws numbers; they come from a stream of
// their own, and CopySearchState replaces whatever they drew.
std::unique_ptr<CWBrantSearch> ScratchSearch(CWBrantSearch& master, CWRowBudget& budget)
{
    CWRandomStream scratch(12, 34, 56, 78);
    CWStreamScope scope(scratch);
    return std::make_unique<CWBrantSearch>(master, budget);
}
}  // namespace

CWPerTaskAnalysis::CWPerTaskAnalysis(CWBrantSearch& master, int workers)
    : search(master),
      budgets(Budgets(workers)),
      pools(workers),
      searches(workers),
      snapshotBudget(0)
{
    // The state after the search on the data as labelled, which every
    // permutation starts from; the commits change the search's own tally.
    snapshot = ScratchSearch(search, snapshotBudget);
    snapshot->CopySearchState(search);
}

CWPerTaskAnalysis::~CWPerTaskAnalysis() = default;

CWPerTaskAnalysis::Result CWPerTaskAnalysis::Work(long long task, int worker)
{
    // Built on the worker's first task and kept for later ones. Nothing locks these slots, so two
    // threads must not call Work with the same worker number at once.
    if (!searches[worker]) {
        // Copied from the snapshot, not from the master, whose tally a commit may be changing at
        // this moment.
        searches[worker] = ScratchSearch(*snapshot, *budgets[worker]);
        pools[worker] = HelpedPool(static_cast<int>(pools.size()));
        searches[worker]->UseWorkerPool(pools[worker].get());
    }
    CWBrantSearch& mine = *searches[worker];
    const CWHelpBoard::Posting posting(board, pools[worker].get());
    // The worker's search still holds what its previous permutation left. Without this copy the
    // outcome would depend on which tasks the worker ran before.
    mine.CopySearchState(*snapshot);
    const CWBrantUserI& p = search.Parameters();
    CWRandomStream stream = TaskStream(p.seed1, p.seed2, p.seed3, p.seed4, task);
    CWStreamScope streamScope(stream);
    Result result;
    // Read after the copy, so that the differences taken below belong to this permutation alone.
    const long long short0 = mine.GetPoolShortage().permutedShort;
    const long long leftOut0 = mine.GetReportsLeftOut().reports;
    result.failure = Captured(result.lines, [&] {
        int permutation = static_cast<int>(task);
        mine.SearchPermuted(permutation);
        result.outcome = mine.GetLastOutcome();
    });
    result.poolShort = mine.GetPoolShortage().permutedShort > short0;
    result.reportsLeftOut = mine.GetReportsLeftOut().reports - leftOut0;
    return result;
}

long long CWPerTaskAnalysis::GetRoundsHelped() const
{
    long long rounds = 0;
    // A worker that never received a task has no search.
    for (const std::unique_ptr<CWBrantSearch>& s : searches)
        if (s && s->GetSpeculation()) rounds += s->GetSpeculation()->GetRounds();
    return rounds;
}

void CWPerTaskAnalysis::Commit(long long task, Result& result)
{
    // A stop is raised before anything is written or counted; another failure first writes the
    // lines it left.
    if (IsStop(result.failure)) std::rethrow_exception(result.failure);
    const std::string lines = "   Permutation #  " + std::to_string(task) + "\n" + result.lines;
    if (result.failure) {
        ClassicOut() << lines << std::flush;
        std::rethrow_exception(result.failure);
    }
    search.CountPermutedStage2(result.poolShort);
    if (result.reportsLeftOut > 0) search.CountReportsLeftOut({result.reportsLeftOut, 1});
    CommitWithLines(search.GetObserver(), task, ClassicOut(), lines, [&] { Recount(task, result.outcome); });
}

void CWPerTaskAnalysis::Recount(long long task, double outcome, bool write)
{
    // Counted first, so that the observer and the rewritten file both include this permutation.
    search.CountPermutation(outcome);
    if (IWRunObserver* observer = search.GetObserver())
        observer->PermutationDone(search, static_cast<int>(task), outcome);
    if (write) search.OutputPermuted();
}
