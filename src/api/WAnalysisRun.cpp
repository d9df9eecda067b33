#include "api/WAnalysisRun.h"

#include <sstream>

#include "parallel/WPerTaskRun.h"
#include "search/WBrantSearch.h"
#include "search/WRunObserver.h"
#include "support/WOutput.h"

void CWAnalysisRun::Search(CWBrantSearch& search, bool perTask, int threads, IWRunObserver& observers,
                           const CWAnalysisResume& resume, IWTaskDistributor* distributor, const std::string& data)
{
    if (perTask) {
        if (resume.committed > 0) {
            // Standard output goes on from the first permutation not yet committed.
            std::ostringstream discarded;
            CWOutputScope scope(discarded);
            search.StartOriginal();
            // Its lines go nowhere, and so do those it left out.
            search.ForgetReportsLeftOut();
        } else {
            search.StartOriginal();
        }
        RunPermutationsPerTask(search, threads, resume.outcomes, distributor, data);
        search.FinishSearch();
        return;
    }
    if (resume.committed > 0) {
        if (resume.stream) CurrentStream() = *resume.stream;
        // Those who keep records hear of the permutations already committed.
        for (long long b = 1; b <= resume.committed && b <= static_cast<long long>(resume.outcomes.size()); ++b)
            observers.PermutationDone(search, static_cast<int>(b), resume.outcomes[b - 1]);
        // The report as the checkpoint has it, which the stopped run may
        // have failed to write (the per-task layout writes it as it counts).
        search.OutputPermuted();
        search.ContinueSearch(static_cast<int>(resume.committed) + 1);
    } else {
        search.StartSearch();
    }
}
