// Checkpoint benchmark: what a committed permutation costs the checkpoint
// (its record appended to TITLE_checkpoint.outcomes and flushed, then the
// checkpoint rewritten and flushed, then its lines' flag set in place and
// flushed) when the run has already committed 10^2,
// 10^4 and 10^6 permutations. Each state is built directly: a log that holds
// that many records and the checkpoint that counts them, read back by Load
// as --resume reads it; then the next permutations are committed and timed.
// The rounds of the three sizes take turns, and each figure is the median of
// the rounds, beside the target: the cost at 10^6 within 1.5 times that at
// 10^2. For comparison, the cost of rewriting those outcomes whole after
// every task, as a checkpoint that holds them itself must.
//
//   orvex_bench_checkpoint [TASKS_PER_ROUND [ROUNDS]]
// TASKS_PER_ROUND defaults to 200, ROUNDS to 7. The files go to the
// temporary folder (TMPDIR), whose device the figures are of.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "parallel/WCheckpoint.h"
#include "search/WBrantSearch.h"
#include "support/WAtomicFile.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

CWRunIdentity Identity() { return {"analysis 0", "per-task", std::string(64, 'a'), std::string(64, 'b'), 2000000000}; }

double Outcome(long long task) { return 1.0 + static_cast<double>(task % 1000) * 1e-3; }

struct Size {
    long long committed;
    fs::path checkpoint;
    std::unique_ptr<CWCheckpoint> running;
    long long next = 0;  // the next permutation to commit
    std::vector<double> perTask;
    std::vector<double> wholePerTask;
};

// A stopped run of `committed` permutations: its log and its checkpoint.
bool Build(Size& size, const fs::path& folder)
{
    fs::create_directories(folder);
    size.checkpoint = folder / "t_checkpoint";
    const std::string name = size.checkpoint.string();
    // In the earliest form (the outcomes in the checkpoint): taken over, it
    // is written again in this form with its log, as a resume writes it.
    CWCheckpoint::Saved saved;
    saved.form = 1;
    saved.committed = size.committed;
    for (long long k = 1; k <= size.committed; ++k) saved.outcomes.push_back(Outcome(k));
    {
        CWCheckpoint writer(name, Identity());
        writer.Continue(saved);
    }
    // Taken as a resume takes it.
    CWCheckpoint::Saved loaded;
    std::string error;
    if (!CWCheckpoint::Load(name, Identity(), loaded, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    size.running = std::make_unique<CWCheckpoint>(name, Identity());
    size.running->Continue(loaded);
    size.next = size.committed + 1;
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int tasks = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    if (tasks < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: orvex_bench_checkpoint [TASKS_PER_ROUND [ROUNDS]]\n");
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("orvex-bench-checkpoint-" + std::to_string(::getpid()));
    std::vector<Size> sizes;
    for (const long long committed : {100LL, 10000LL, 1000000LL}) sizes.push_back({committed, {}, {}, 0, {}, {}});
    for (Size& size : sizes)
        if (!Build(size, root / std::to_string(size.committed))) {
            std::printf("the state of %lld committed permutations cannot be built\n", size.committed);
            fs::remove_all(root);
            return 1;
        }
    std::printf("a per-task analysis; %d permutations committed per round, %d rounds, in %s\n", tasks, rounds,
                root.c_str());
    std::fflush(stdout);

    CWBrantSearch search;
    for (int round = 0; round < rounds; ++round)
        for (Size& size : sizes) {
            const Clock::time_point start = Clock::now();
            for (int k = 0; k < tasks; ++k, ++size.next) {
                // As a run commits: the lines kept, the commit, the lines written.
                size.running->LinesPending(size.next, "   Permutation #  " + std::to_string(size.next) + "\n");
                size.running->PermutationDone(search, static_cast<int>(size.next), Outcome(size.next));
                size.running->LinesWritten(size.next);
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            size.perTask.push_back(seconds / tasks * 1e6);
            // The same outcomes written whole, as one file replaced (a few times: it is slow).
            const std::string record = CWCheckpoint::Record(std::string(16, '0'), 1, 1.0);
            const std::string whole = CWCheckpoint::LogHeader(Identity(), std::string(16, '0')) +
                                      std::string(record.size() * static_cast<std::size_t>(size.next), '0');
            const int wholeTasks = size.committed >= 1000000 ? 2 : 20;
            const Clock::time_point wholeStart = Clock::now();
            for (int k = 0; k < wholeTasks; ++k)
                if (!TryWriteWholeFile((root / ("whole_" + std::to_string(size.committed))).string(), whole)) {
                    std::printf("a whole rewrite failed\n");
                    fs::remove_all(root);
                    return 1;
                }
            size.wholePerTask.push_back(std::chrono::duration<double>(Clock::now() - wholeStart).count() / wholeTasks *
                                        1e6);
        }
    fs::remove_all(root);

    std::printf("\n%-12s %26s %30s\n", "committed", "checkpoint per task (us)",
                "outcomes rewritten whole (us a write)");
    for (const Size& size : sizes)
        std::printf("%-12lld %26.1f %30.1f\n", size.committed, Median(size.perTask), Median(size.wholePerTask));
    const double ratio = Median(sizes.back().perTask) / Median(sizes.front().perTask);
    std::printf("\n%-36s %10.2f  (target <= 1.5)%s\n", "10^6 committed / 10^2 committed", ratio,
                ratio <= 1.5 ? "" : "  (NOT MET)");
    return 0;
}
