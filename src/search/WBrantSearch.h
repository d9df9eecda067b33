#ifndef ORVEX_SEARCH_WBRANTSEARCH_H
#define ORVEX_SEARCH_WBRANTSEARCH_H

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/WVector.h"
#include "data/WVectorArray.h"
#include "engine/WODJump.h"
#include "engine/WODJumpLoop.h"
#include "engine/WSAJump.h"
#include "engine/WSAJumpLoop.h"
#include "engine/WSpeculativeMoves.h"
#include "engine/WTuple.h"
#include "search/WBrantUserI.h"
#include "search/WSearch.h"
#include "support/WException.h"

// The two-stage search: stage 1 finds one candidate set on each of many
// random subsamples of slides, the candidates' genes are pooled, and stage 2
// finds disjoint sets on the pool, one after another.
class CWBrantSearch : public CWSearch {
public:
    CWBrantSearch();
    // A search of its own on master's data and parameters, for tasks that run
    // beside others: it shares master's matrix (read only), has its own
    // kernel, cross-validations (their rows drawing on budget), engines and
    // loops, and takes master's search state with CopySearchState.
    CWBrantSearch(CWBrantSearch& master, CWRowBudget& budget);
    // A search of its own data whose rows draw on budget.
    explicit CWBrantSearch(CWRowBudget& budget);
    ~CWBrantSearch() override;

    // Everything a search changes, as `from` has it now: both
    // cross-validations' draws and slide orders, the engines' gene pools and
    // their order, the loops' lots, the stage-2 pool and the tested sets.
    void CopySearchState(const CWBrantSearch& from);

    // The loops of this search score their upcoming proposals on the pool's
    // threads (null, or a pool of one thread: one proposal at a time). The
    // results are the same either way; the pool must outlive the search, and
    // it serves this search alone while it runs.
    void UseWorkerPool(CWWorkerPool* pool);
    // What the loops' rounds did so far (null without a pool).
    const CWSpeculativeMoves* GetSpeculation() const { return moves.get(); }

    // ReadUI takes these parameters as they are, unreported (a study reads
    // the file once for all its analyses).
    void UseParameters(const CWBrantUserI& given);
    // ReadUI takes the parameter file as the run read it (asRead empty: there
    // was none) and reports it: its warnings, its refusal, the settings, the
    // check against the data. The search opens no parameter file: one given
    // neither this nor UseParameters ends its ReadUI as a missing file does.
    void UseParameterFile(std::optional<CWBrantUserI> asRead);
    // NAME=VALUE settings (--set) that ReadUI applies, in order, after the
    // parameter file; a refused one ends the run with status 1.
    void UseSettings(std::vector<std::string> given) { settings = std::move(given); }

    void ReadUI() override;
    void CreatePointers() override;
    void SearchOriginal() override;
    void SearchPermuted(int& permutation) override;
    void SetSeeds() override;
    using CWSearch::SetSeeds;

    virtual void CreateSubSample();
    virtual void CreatePointers_OD1();
    virtual void CreatePointers_SA1();
    virtual void CreatePointers_OD2();
    virtual void CreatePointers_SA2();
    virtual void SearchOriginal_OD1();
    virtual void SearchOriginal_SA1();
    virtual void SearchPermuted_OD1();
    virtual void SearchPermuted_SA1();
    virtual void CombineSets(CWVectorArray<int>& candidates);
    virtual void SearchOriginal_OD2();
    virtual void SearchOriginal_SA2();
    virtual void SearchPermuted_OD2();
    virtual void SearchPermuted_SA2();

    // Where stage 2 ran out of candidate genes: the removal of a set's genes
    // left the pool no more than set_size genes while later sets were still
    // to be searched from it, so that those share genes with earlier ones or
    // are not found (the removal's classic report is all standard output
    // shows). A removal after the last set does not count.
    struct PoolShortage {
        int originalSet = 0;             // on the data as labelled: the first such set, 0 none
        long long permutedShort = 0;     // permuted stage-2 searches that ran short
        long long permutedSearched = 0;  // permuted stage-2 searches counted
    };
    const PoolShortage& GetPoolShortage() const { return shortage; }
    // Counts a permuted stage-2 search made by another search (a task's own).
    void CountPermutedStage2(bool ranShort);

    // A task (the search on the data as labelled, one permutation's search,
    // or in a study one simulation's analysis: all its searches) writes its
    // first kReportsWritten "Not Fatal" reports to standard output and only
    // counts the later ones: a search whose every set fails (a pool that ran
    // out, with sets or permutation_sets up to their millions) would
    // otherwise write a report per start and set without end. A real search
    // fails a few times, if at all.
    static constexpr long long kReportsWritten = 10000;
    // Whether the bound is of a whole analysis rather than of each search
    // (a simulation study's searches: a simulation is its task).
    void BoundReportsPerAnalysis(bool on) { reportsPerAnalysis = on; }
    // The process's bound in place of kReportsWritten, and whether a start
    // that cannot draw its set is reported without the engine's throw (the
    // same bytes, faster): for tests and benchmarks, between runs.
    static void SetReportsWritten(long long reports);
    static long long GetReportsWritten();
    static void SetFailedStartShortcut(bool on);
    // The reports left out since the search object was made (or
    // ForgetReportsLeftOut), and of how many searches.
    struct ReportsLeftOut {
        long long reports = 0;
        long long searches = 0;
    };
    const ReportsLeftOut& GetReportsLeftOut() const { return leftOut; }
    // Adds those of searches made by another search object (a task's own).
    void CountReportsLeftOut(const ReportsLeftOut& more);
    void ForgetReportsLeftOut() { leftOut = ReportsLeftOut(); }
    // The warning that says how many reports were left out and why; empty when none was.
    static std::string ReportsLeftOutWarning(const ReportsLeftOut& left);

    int GetTransitions_SA1();
    int GetTransitions_SA2(int set);

    CWBrantUserI& Parameters() { return parameters; }
    const CWBrantUserI& Parameters() const { return parameters; }
    const CWVector<int>& GetCombinedGenes() const { return combinedGenes; }
    CWCrossValidation3* GetCrossValidation1() const { return crossValidation1; }
    CWCrossValidation3* GetCrossValidation2() const { return crossValidation; }
    CWODJump* GetJumpOD1() const { return jumpOD1; }
    CWODJump* GetJumpOD2() const { return jumpOD2; }
    CWSAJump* GetJumpSA1() const { return jumpSA1; }
    CWSAJump* GetJumpSA2() const { return jumpSA2; }
    CWODJumpLoop* GetLoopOD1() const { return loopOD1; }
    CWODJumpLoop* GetLoopOD2() const { return loopOD2; }
    CWSAJumpLoop* GetLoopSA1() const { return loopSA1; }
    CWSAJumpLoop* GetLoopSA2() const { return loopSA2; }

protected:
    // Reads and writes the state a stopped run goes on from.
    friend class CWStateCodec;
    // The result of a loop run, normalised to a set of set_size genes: a run
    // that failed at its start (or a lot without slots) gives placeholders.
    CWTuple HeadOf(const CWTupleLot& loop) const;
    void StoreCandidate(CWVectorArray<int>& candidates, int i, const CWTuple& set) const;
    // The sets found on the data as labelled, in order, each run of equal
    // ones (the sets not found once the pool ran out) kept once with its
    // length: they take room as they are found, none for those never searched.
    struct FoundSets {
        struct Run {
            CWTuple set;
            int count;
        };
        std::vector<Run> runs;
        int count = 0;
        void Add(const CWTuple& set);
    };
    void FillTestedSets(const FoundSets& found);
    bool DescentInStage1() const;
    bool DescentInStage2() const;
    void SearchStage1Descent(bool original);
    void SearchStage1Annealing(bool original);
    void SearchStage2(bool original, bool descent);
    void PrepareStage2Annealing(double increment, int set);
    CWTuple FindStage2Set(const char* operation, bool descent, int set, int renewalCount, const std::string& where);
    // False when the removal failed for want of genes (after its report).
    bool RemoveFromPool(CWISJump& jump, const CWTuple& set, const char* operation, int set_number);
    // Runs step; a CWException it throws is reported as "Not Fatal" (where()
    // names the step) and the search goes on, except a CWNotStartedException
    // where notStartedIsFatal: its "Fatal" report ends the run.
    template <class Step, class Where>
    void Guarded(const char* operation, bool notStartedIsFatal, Where where, Step step);
    // A "Not Fatal" report of this search: written while the search has
    // written fewer than kReportsWritten, else counted.
    template <class Where>
    void NotFatal(const char* operation, Where where, const CWException& e);
    // A search (on the data as labelled, or of a permutation) starts writing
    // its reports, a new task's when newTask; EndReports counts those it left out.
    void StartReports(bool newTask);
    void EndReports();

    // Slots of the descent loops' tuple lots.
    static constexpr int kDescentLotSlots = 36;
    // Transitions per stage of the stage-2 annealing loop until the first
    // stage-2 search sets its own (and so also its lot's slots).
    static constexpr int kStage2TransitionsBeforeFirstSet = 36;

    CWBrantUserI parameters;
    CWCrossValidation3* crossValidation1;
    CWVector<int> combinedGenes;
    CWSAJump* jumpSA1;
    CWSAJump* jumpSA2;
    CWODJump* jumpOD1;
    CWODJump* jumpOD2;
    CWSAJumpLoop* loopSA1;
    CWSAJumpLoop* loopSA2;
    CWODJumpLoop* loopOD1;
    CWODJumpLoop* loopOD2;

private:
    void ReleasePointers();
    // The loops take moves (or none).
    void AttachSpeculation();

    CWRowBudget* rowBudget = nullptr;  // null: the process's default budget
    const CWBrantUserI* givenParameters = nullptr;
    std::optional<CWBrantUserI> parameterFile;
    std::vector<std::string> settings;
    PoolShortage shortage;
    // The "Not Fatal" reports of the task under way, and those it had left
    // out when its search under way began.
    struct FailureReports {
        long long written = 0;
        long long leftOut = 0;
        long long leftOutBefore = 0;
    };
    FailureReports reports;
    ReportsLeftOut leftOut;
    bool reportsPerAnalysis = false;

    std::unique_ptr<CWCrossValidation3> crossValidation1Store;
    std::unique_ptr<CWSAJump> jumpSA1Store;
    std::unique_ptr<CWSAJump> jumpSA2Store;
    std::unique_ptr<CWODJump> jumpOD1Store;
    std::unique_ptr<CWODJump> jumpOD2Store;
    std::unique_ptr<CWSAJumpLoop> loopSA1Store;
    std::unique_ptr<CWSAJumpLoop> loopSA2Store;
    std::unique_ptr<CWODJumpLoop> loopOD1Store;
    std::unique_ptr<CWODJumpLoop> loopOD2Store;
    std::unique_ptr<CWSpeculativeMoves> moves;
};

#endif
