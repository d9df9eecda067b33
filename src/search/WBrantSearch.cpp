#include "search/WBrantSearch.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "data/WParameterSetting.h"
#include "stats/WRNG.h"
#include "support/WException.h"
#include "support/WNotStartedException.h"
#include "support/WOutput.h"
#include "support/WStop.h"

CWBrantSearch::CWBrantSearch()
    : crossValidation1(nullptr),
      combinedGenes(1),
      jumpSA1(nullptr),
      jumpSA2(nullptr),
      jumpOD1(nullptr),
      jumpOD2(nullptr),
      loopSA1(nullptr),
      loopSA2(nullptr),
      loopOD1(nullptr),
      loopOD2(nullptr)
{
}

CWBrantSearch::~CWBrantSearch() = default;

CWBrantSearch::CWBrantSearch(CWBrantSearch& master, CWRowBudget& budget) : CWBrantSearch()
{
    parameters = master.parameters;
    title = master.title;
    uiFileName = master.uiFileName;
    mode = master.mode;
    genes = master.genes;
    slidesA = master.slidesA;
    slidesB = master.slidesB;
    permutations = master.permutations;
    ShareData(master.Matrix());
    rowBudget = &budget;
    CreatePointers();
}

CWBrantSearch::CWBrantSearch(CWRowBudget& budget) : CWBrantSearch() { rowBudget = &budget; }

void CWBrantSearch::UseParameters(const CWBrantUserI& given) { givenParameters = &given; }

void CWBrantSearch::UseParameterFile(std::optional<CWBrantUserI> asRead) { parameterFile = std::move(asRead); }

void CWBrantSearch::UseWorkerPool(CWWorkerPool* pool)
{
    moves = pool && pool->GetThreads() > 1 ? std::make_unique<CWSpeculativeMoves>(*pool) : nullptr;
    AttachSpeculation();
}

void CWBrantSearch::AttachSpeculation()
{
    for (CWODJumpLoop* loop : {loopOD1, loopOD2})
        if (loop) loop->UseSpeculation(moves.get());
    for (CWSAJumpLoop* loop : {loopSA1, loopSA2})
        if (loop) loop->UseSpeculation(moves.get());
}

void CWBrantSearch::CopySearchState(const CWBrantSearch& from)
{
    crossValidation1->CopyDrawsFrom(*from.crossValidation1);
    crossValidation->CopyDrawsFrom(*from.crossValidation);
    if (jumpOD1 && from.jumpOD1) jumpOD1->CopyStateFrom(*from.jumpOD1);
    if (jumpOD2 && from.jumpOD2) jumpOD2->CopyStateFrom(*from.jumpOD2);
    if (jumpSA1 && from.jumpSA1) jumpSA1->CopyStateFrom(*from.jumpSA1);
    if (jumpSA2 && from.jumpSA2) jumpSA2->CopyStateFrom(*from.jumpSA2);
    if (loopOD1 && from.loopOD1) loopOD1->CopyStateFrom(*from.loopOD1);
    if (loopOD2 && from.loopOD2) loopOD2->CopyStateFrom(*from.loopOD2);
    if (loopSA1 && from.loopSA1) loopSA1->CopyStateFrom(*from.loopSA1);
    if (loopSA2 && from.loopSA2) loopSA2->CopyStateFrom(*from.loopSA2);
    combinedGenes = from.combinedGenes;
    testedSets = from.testedSets;
    permutation = from.permutation;
}

void CWBrantSearch::ReadUI()
{
    if (givenParameters) {
        parameters = *givenParameters;
        permutations = parameters.permutations;
        return;
    }
    if (!parameterFile) {
        Out() << "No such file: " << uiFileName << std::endl;
        FatalStop(MissingSearchParametersLine(title));
    }
    parameters = *parameterFile;
    const std::string prefix = "orvex: " + uiFileName + ": ";
    for (const std::string& warning : parameters.Warnings()) Messages() << prefix << warning << '\n';
    if (!parameters.Refusal().empty()) FatalStop(prefix + parameters.Refusal());
    const std::string refused = ApplySettings(parameters, settings, "--set");
    if (!refused.empty()) FatalStop("orvex: " + refused);
    // An analysis seeds the generator with these seeds; a study, whose
    // analyses read this file too, with those of its own file.
    const CWValueCheck check = parameters.Check(genes, mode != 1);
    if (!check.refusal.empty())
        FatalStop("orvex: " + SourceOf(check.fields, settings, "--set", uiFileName) + ": " + check.refusal);
    // The run goes on as it would have: some of these values fail where the search uses them.
    for (const std::string& warning : check.warnings) Messages() << prefix << warning << '\n';
    permutations = parameters.permutations;
}

void CWBrantSearch::SetSeeds() { Srand(parameters.seed1, parameters.seed2, parameters.seed3, parameters.seed4); }

void CWBrantSearch::CreateSubSample() { crossValidation1->CreateNewCrossValidation(); }

void CWBrantSearch::ReleasePointers()
{
    loopSA1Store.reset();
    loopSA2Store.reset();
    loopOD1Store.reset();
    loopOD2Store.reset();
    jumpSA1Store.reset();
    jumpSA2Store.reset();
    jumpOD1Store.reset();
    jumpOD2Store.reset();
    loopSA1 = loopSA2 = nullptr;
    loopOD1 = loopOD2 = nullptr;
    jumpSA1 = jumpSA2 = nullptr;
    jumpOD1 = jumpOD2 = nullptr;
}

void CWBrantSearch::CreatePointers()
{
    // Everything of the previous search goes; the engines of the method not
    // chosen are not kept either, since their cross-validations go with it.
    ReleasePointers();

    kernelStore = std::make_unique<CWKernel2>(parameters.exponent);
    kernel = kernelStore.get();

    CWRowBudget& budget = rowBudget ? *rowBudget : CWRowBudget::Default();
    crossValidation1Store = std::make_unique<CWCrossValidation3>(slidesA, slidesB, parameters.used_slides_A,
                                                                 parameters.used_slides_B, 1, budget);
    crossValidation1 = crossValidation1Store.get();
    crossValidation1->SetCVLevel(0);
    crossValidation1->SetKernel(kernel);

    crossValidationStore =
        std::make_unique<CWCrossValidation3>(slidesA, slidesB, parameters.chosen_slides_from_A,
                                             parameters.chosen_slides_from_B, parameters.cross_validations, budget);
    crossValidation = crossValidationStore.get();
    crossValidation->SetKernel(kernel);
    crossValidation->SetCVLevel(parameters.cross_validation_level);
    crossValidation->SetCVFreq(parameters.cross_frequency);

    // Stage 1 scores all genes, stage 2 the pool (at most a set per
    // subsample); the stages take turns with the budget.
    const long long pool = std::min<long long>(
        genes, static_cast<long long>(std::max(parameters.subsamples, 0)) * std::max(parameters.set_size, 0));
    budget.SizeFor(crossValidation1->RowBytesFor(genes), crossValidation->RowBytesFor(static_cast<int>(pool)));

    if (DescentInStage1())
        CreatePointers_OD1();
    else
        CreatePointers_SA1();
    if (DescentInStage2())
        CreatePointers_OD2();
    else
        CreatePointers_SA2();
    AttachSpeculation();
}

bool CWBrantSearch::DescentInStage1() const { return parameters.DescentInStage1(); }

bool CWBrantSearch::DescentInStage2() const { return parameters.DescentInStage2(); }

void CWBrantSearch::CreatePointers_OD1()
{
    jumpOD1Store = std::make_unique<CWODJump>(genes, parameters.set_size, Matrix(), crossValidation1);
    jumpOD1 = jumpOD1Store.get();
    loopOD1Store = std::make_unique<CWODJumpLoop>(jumpOD1, kDescentLotSlots, parameters.stage1_searches_per_start);
    loopOD1 = loopOD1Store.get();
}

void CWBrantSearch::CreatePointers_SA1()
{
    jumpSA1Store =
        std::make_unique<CWSAJump>(genes, parameters.set_size, parameters.stage1_increment, parameters.stage1_tolerance,
                                   parameters.stage1_initial_rate, Matrix(), crossValidation1);
    jumpSA1 = jumpSA1Store.get();
    loopSA1Store = std::make_unique<CWSAJumpLoop>(jumpSA1, parameters.stage1_IniTransitions, GetTransitions_SA1(),
                                                  parameters.stage1_con_events, parameters.stage1_stages);
    loopSA1 = loopSA1Store.get();
}

void CWBrantSearch::CreatePointers_OD2()
{
    jumpOD2Store = std::make_unique<CWODJump>(genes, parameters.set_size, Matrix(), crossValidation);
    jumpOD2 = jumpOD2Store.get();
    loopOD2Store = std::make_unique<CWODJumpLoop>(jumpOD2, kDescentLotSlots, parameters.stage2_searches_per_start);
    loopOD2 = loopOD2Store.get();
}

void CWBrantSearch::CreatePointers_SA2()
{
    // With no stage-2 sets there is no first increment; the value is never
    // used then, since every stage-2 annealing search sets its own first.
    const CWVector<double>& increments = parameters.stage2_increments;
    const double delta = increments.GetSize() >= 1 ? increments[1] : CWBrantUserI::kDefaultIncrement;
    jumpSA2Store = std::make_unique<CWSAJump>(genes, parameters.set_size, delta, parameters.stage2_tolerance,
                                              parameters.stage2_initial_rate, Matrix(), crossValidation);
    jumpSA2 = jumpSA2Store.get();
    loopSA2Store =
        std::make_unique<CWSAJumpLoop>(jumpSA2, parameters.stage2_IniTransitions, kStage2TransitionsBeforeFirstSet,
                                       parameters.stage2_con_events, parameters.stage2_stages);
    loopSA2 = loopSA2Store.get();
}

namespace {
// The swaps times the factor, truncated toward zero. The counts are used as
// read, so the swaps are counted in long long; a result that is no int
// (or no number) is refused. Where the int arithmetic fits, the value is the same.
int Transitions(long long swaps, double factor, const char* failure)
{
    const double t = static_cast<double>(swaps) * factor;
    if (!(t > -2147483649.0 && t < 2147483648.0)) throw CWException(failure);
    return static_cast<int>(t);
}
}  // namespace

int CWBrantSearch::GetTransitions_SA1()
{
    const long long size = parameters.set_size;
    return Transitions((genes - size) * size, parameters.stage1_size_factor,
                       "CWBrantSearch::GetTransitions_SA1::Transitions out of range!");
}

int CWBrantSearch::GetTransitions_SA2(int set)
{
    const long long size = parameters.set_size;
    const long long pool = combinedGenes.GetSize();
    return Transitions((pool - set * size) * size, parameters.stage2_size_factor,
                       "CWBrantSearch::GetTransitions_SA2::Transitions out of range!");
}

void CWBrantSearch::SearchOriginal()
{
    StartReports(true);
    if (DescentInStage1())
        SearchOriginal_OD1();
    else
        SearchOriginal_SA1();
    if (DescentInStage2())
        SearchOriginal_OD2();
    else
        SearchOriginal_SA2();
    EndReports();
}

void CWBrantSearch::SearchPermuted(int& permutationNumber)
{
    (void)permutationNumber;
    StartReports(!reportsPerAnalysis);
    if (DescentInStage1())
        SearchPermuted_OD1();
    else
        SearchPermuted_SA1();
    if (DescentInStage2())
        SearchPermuted_OD2();
    else
        SearchPermuted_SA2();
    EndReports();
}

namespace {
std::atomic<long long> g_reportsWritten{CWBrantSearch::kReportsWritten};
std::atomic<bool> g_failedStartShortcut{true};
}  // namespace

void CWBrantSearch::SetReportsWritten(long long reports) { g_reportsWritten = reports; }
long long CWBrantSearch::GetReportsWritten() { return g_reportsWritten; }
void CWBrantSearch::SetFailedStartShortcut(bool on) { g_failedStartShortcut = on; }

void CWBrantSearch::StartReports(bool newTask)
{
    if (newTask) reports = FailureReports();
    reports.leftOutBefore = reports.leftOut;
}

void CWBrantSearch::EndReports()
{
    const long long left = reports.leftOut - reports.leftOutBefore;
    if (left > 0) CountReportsLeftOut({left, 1});
}

void CWBrantSearch::CountReportsLeftOut(const ReportsLeftOut& more)
{
    leftOut.reports += more.reports;
    leftOut.searches += more.searches;
}

std::string CWBrantSearch::ReportsLeftOutWarning(const ReportsLeftOut& left)
{
    if (left.reports <= 0) return std::string();
    const std::string n = std::to_string(GetReportsWritten());
    return "orvex: warning: standard output leaves out " + std::to_string(left.reports) +
           " \"Not Fatal\" failure reports of " + std::to_string(left.searches) +
           (left.searches == 1 ? " search" : " searches") +
           ": the search on the data as labelled and each permutation's (in a study, each simulation's "
           "analysis) write their first " +
           n +
           " and count the rest, since so many come from a search whose every set fails (its pool of candidate "
           "genes ran out, say, with far more sets than the pool holds) and would fill the disk";
}

CWTuple CWBrantSearch::HeadOf(const CWTupleLot& loop) const
{
    const int setSize = parameters.set_size;
    CWTuple empty(setSize);
    if (loop.GetLotSize() < 1) return empty;
    const CWTuple& head = loop.GetTupleAt(loop.currentPointer);
    if (head.GetSize() != setSize) return empty;
    for (int p = 1; p <= setSize; ++p)
        if (head[p] < 1) return empty;
    return head;
}

void CWBrantSearch::StoreCandidate(CWVectorArray<int>& candidates, int i, const CWTuple& set) const
{
    // The set always has set_size positions (a best set starts as, and a head
    // is normalised to, set_size placeholders); a subsample without a real
    // set thus contributes placeholders, which the pool leaves out.
    for (int p = 1; p <= parameters.set_size; ++p) candidates(i, p) = set[p];
}

// A failure report: the operation, "Fatal" or "Not Fatal", where it happened
// (ending in "\r\n", or empty), then the exception in the printed form of the
// type it was caught as.
template <class E>
static void Report(const char* operation, const char* kind, const std::string& where, const E& e)
{
    Out() << "CWBrantSearch::" << operation << "::" << kind << "\r\n" << where << e << std::endl;
}

template <class Where>
void CWBrantSearch::NotFatal(const char* operation, Where where, const CWException& e)
{
    if (reports.written >= GetReportsWritten()) {
        ++reports.leftOut;
        return;
    }
    ++reports.written;
    Report(operation, "Not Fatal", where(), e);
}

// The stage searches' failure rule, for one step: a failure is reported as
// "Not Fatal" and the search goes on; only an engine that cannot start where
// that is fatal (stage 1 on the data as labelled) gets the "Fatal" report in
// its own printed form and ends the program. where() names the step.
template <class Step, class Where>
void CWBrantSearch::Guarded(const char* operation, bool notStartedIsFatal, Where where, Step step)
{
    try {
        step();
    } catch (const CWNotStartedException& e) {
        if (!notStartedIsFatal) {
            NotFatal(operation, where, e);
        } else {
            Report(operation, "Fatal", where(), e);
            throw CWFatalStop(std::string("CWBrantSearch::") + operation + "::Fatal: " + e.GetMessage(), 1);
        }
    } catch (const CWException& e) {
        NotFatal(operation, where, e);
    }
}

// ---------------------------------------------------------------- stage 1

void CWBrantSearch::SearchOriginal_OD1() { SearchStage1Descent(true); }
void CWBrantSearch::SearchOriginal_SA1() { SearchStage1Annealing(true); }
void CWBrantSearch::SearchPermuted_OD1()
{
    crossValidation1->PermuteSlides();
    SearchStage1Descent(false);
}

void CWBrantSearch::SearchPermuted_SA1()
{
    jumpSA1->SetIncrement(parameters.stage1_increment * parameters.permutation_increment);
    crossValidation1->PermuteSlides();
    SearchStage1Annealing(false);
}

// One candidate per subsample: the best of stage1_starts descent runs
// (strictly greater wins, so ties keep the earlier start). On the data as
// labelled an engine that cannot start ends the program.
void CWBrantSearch::SearchStage1Descent(bool original)
{
    const char* operation = original ? "SearchOriginal_OD1" : "SearchPermuted_OD1";
    const int subsamples = parameters.subsamples;
    const int setSize = parameters.set_size;
    CWVectorArray<int> candidates(subsamples, setSize);
    for (int i = 1; i <= subsamples; ++i) {
        StopIfRequested();
        if (original && observer) observer->OriginalStep(*this, 1, i, subsamples);
        Out() << (original ? "Original" : "Permuted") << "::Stage 1::Subsample # " << i << std::endl;
        CreateSubSample();
        CWTuple best(setSize);
        for (int j = 1; j <= parameters.stage1_starts; ++j) {
            Guarded(
                operation, original,
                [&] { return "Sample #: " + std::to_string(i) + " start # " + std::to_string(j) + "\r\n"; },
                [&] { loopOD1->Search(); });
            const CWTuple& head = loopOD1->GetTupleAt(loopOD1->currentPointer);
            if (head.statistic > best.statistic) best = head;
        }
        StoreCandidate(candidates, i, best);
    }
    CombineSets(candidates);
}

// One candidate per subsample: the head of one annealing run.
void CWBrantSearch::SearchStage1Annealing(bool original)
{
    const char* operation = original ? "SearchOriginal_SA1" : "SearchPermuted_SA1";
    const int subsamples = parameters.subsamples;
    CWVectorArray<int> candidates(subsamples, parameters.set_size);
    for (int i = 1; i <= subsamples; ++i) {
        StopIfRequested();
        if (original && observer) observer->OriginalStep(*this, 1, i, subsamples);
        Out() << (original ? "Original" : "Permuted") << "::Stage 1::Subsample # " << i << std::endl;
        CreateSubSample();
        Guarded(
            operation, original, [&] { return "Sample #: " + std::to_string(i) + "\r\n"; },
            [&] {
                loopSA1->RunInitialStage();
                loopSA1->RunStages();
            });
        StoreCandidate(candidates, i, HeadOf(*loopSA1));
    }
    CombineSets(candidates);
}

// ---------------------------------------------------------------- pooling

void CWBrantSearch::CombineSets(CWVectorArray<int>& candidates)
{
    // Every gene of the candidates once, ascending; placeholders (no gene) are
    // left out so that only real genes reach the stage-2 engine.
    const int vectors = candidates.GetVectors();
    const int length = candidates.GetVectorLength();
    std::vector<int> pool;
    pool.reserve(static_cast<size_t>(vectors) * static_cast<size_t>(length > 0 ? length : 0));
    for (int i = 1; i <= vectors; ++i)
        for (int j = 1; j <= length; ++j)
            if (candidates(i, j) > 0) pool.push_back(candidates(i, j));
    std::sort(pool.begin(), pool.end());
    pool.erase(std::unique(pool.begin(), pool.end()), pool.end());
    combinedGenes.ReSetSize(static_cast<int>(pool.size()));
    for (size_t p = 0; p < pool.size(); ++p) combinedGenes[static_cast<int>(p) + 1] = pool[p];
}

// ---------------------------------------------------------------- stage 2

void CWBrantSearch::SearchOriginal_OD2() { SearchStage2(true, true); }
void CWBrantSearch::SearchOriginal_SA2() { SearchStage2(true, false); }
void CWBrantSearch::SearchPermuted_OD2() { SearchStage2(false, true); }
void CWBrantSearch::SearchPermuted_SA2() { SearchStage2(false, false); }

// Stage 2 in named steps; the variant (data as labelled or permuted, descent
// or annealing) only chooses within them:
//  1. the banner, the stage's engine on the pool, the stage-1 slide order;
//  2. the sets one after another: on the data as labelled `sets` of them, in
//     a permuted run `permutation_sets` (descent) or one (annealing); each set
//     is found with the draws renewed at level 3 first, and its genes leave
//     the pool for the next (the single permuted annealing set keeps them);
//  3. the outcome: the tested sets with cleared counts, or one permutation in
//     the tally (descent: the largest statistic and at least 0.0; annealing:
//     the statistic of its one set).
void CWBrantSearch::SearchStage2(bool original, bool descent)
{
    const char* operation = original ? (descent ? "SearchOriginal_OD2" : "SearchOriginal_SA2")
                                     : (descent ? "SearchPermuted_OD2" : "SearchPermuted_SA2");
    // The descent banner on the data as labelled ends in a blank.
    Out() << (!original ? "Permuted::Stage 2 ..."
              : descent ? "Original::Stage 2 ... "
                        : "Original::Stage 2 ...")
          << std::endl;
    CWISJump& jump = descent ? static_cast<CWISJump&>(*jumpOD2) : static_cast<CWISJump&>(*jumpSA2);
    jump.ReSetGenes(combinedGenes);
    if (!descent && !original)
        PrepareStage2Annealing(parameters.stage1_increment * parameters.permutation_increment, 1);
    crossValidation->CopySlides(crossValidation1);

    const bool singleSet = !original && !descent;
    const int sets = original ? parameters.sets : descent ? parameters.permutation_sets : 1;
    FoundSets found;
    double outcome = 0.0;
    // A new analysis: the search on the data as labelled comes before its permutations.
    if (original) shortage = PoolShortage();
    bool ranShort = false;
    for (int j = 1; j <= sets; ++j) {
        if (original && observer) observer->OriginalStep(*this, 2, j, sets);
        if (original && !descent) PrepareStage2Annealing(parameters.stage2_increments[j], j);
        // The permuted annealing set renews its draws with the frequency as its count.
        const CWTuple set = FindStage2Set(operation, descent, j, singleSet ? parameters.cross_frequency : j,
                                          singleSet ? std::string() : "Set # " + std::to_string(j) + "\r\n");
        if (original)
            found.Add(set);
        else if (singleSet)
            outcome = set.statistic;
        else if (set.statistic > outcome)
            outcome = set.statistic;
        if (!singleSet && !RemoveFromPool(jump, set, operation, j) && j < sets && !ranShort) {
            ranShort = true;
            if (original) shortage.originalSet = j;
        }
    }
    if (original) {
        FillTestedSets(found);
    } else {
        CountPermutedStage2(ranShort);
        CountPermutation(outcome);
    }
}

void CWBrantSearch::CountPermutedStage2(bool ranShort)
{
    ++shortage.permutedSearched;
    if (ranShort) ++shortage.permutedShort;
}

void CWBrantSearch::PrepareStage2Annealing(double increment, int set)
{
    jumpSA2->SetIncrement(increment);
    loopSA2->SetTransitions(GetTransitions_SA2(set));
}

// One stage-2 set on the current pool, the draws renewed at level 3 with the
// count given: the best of stage2_starts descent runs (renewed at level 2
// before every start; strictly greater wins), or one annealing run.
CWTuple CWBrantSearch::FindStage2Set(const char* operation, bool descent, int set, int renewalCount,
                                     const std::string& where)
{
    StopIfRequested();
    crossValidation->CreateNewCrossValidation(3, renewalCount);
    // Once the pool holds fewer free genes than a set, every start fails at
    // once, drawing nothing: the loop is emptied and the engine's start
    // throws, which is reported here without the throw (the same bytes).
    CWISJump& jump = descent ? static_cast<CWISJump&>(*jumpOD2) : static_cast<CWISJump&>(*jumpSA2);
    const bool startsFail = g_failedStartShortcut && !jump.FreeGenesForStart();
    if (!descent) {
        if (startsFail) {
            loopSA2->EmptyLot();
            NotFatal(
                operation, [&] { return where; }, CWNotStartedException("CWSAJump::Start"));
            return HeadOf(*loopSA2);
        }
        Guarded(
            operation, false, [&] { return where; },
            [&] {
                loopSA2->RunInitialStage();
                loopSA2->RunStages();
            });
        return HeadOf(*loopSA2);
    }
    CWTuple best(parameters.set_size);
    if (startsFail) {
        const CWNotStartedException failed("CWODJump::Start");
        for (int k = 1; k <= parameters.stage2_starts; ++k) {
            StopIfRequested();
            crossValidation->CreateNewCrossValidation(2, k);
            loopOD2->EmptyLot();
            NotFatal(
                operation, [&] { return "Set # " + std::to_string(set) + "  start # " + std::to_string(k) + "\r\n"; },
                failed);
            const CWTuple& head = loopOD2->GetTupleAt(loopOD2->currentPointer);
            if (head.statistic > best.statistic) best = head;
        }
        return best;
    }
    for (int k = 1; k <= parameters.stage2_starts; ++k) {
        StopIfRequested();
        crossValidation->CreateNewCrossValidation(2, k);
        Guarded(
            operation, false,
            [&] { return "Set # " + std::to_string(set) + "  start # " + std::to_string(k) + "\r\n"; },
            [&] { loopOD2->Search(); });
        const CWTuple& head = loopOD2->GetTupleAt(loopOD2->currentPointer);
        if (head.statistic > best.statistic) best = head;
    }
    return best;
}

void CWBrantSearch::FoundSets::Add(const CWTuple& set)
{
    ++count;
    if (!runs.empty()) {
        Run& last = runs.back();
        // The same genes and the same statistic, bit for bit.
        if (last.set == set && std::memcmp(&last.set.statistic, &set.statistic, sizeof(double)) == 0) {
            ++last.count;
            return;
        }
    }
    runs.push_back({set, 1});
}

void CWBrantSearch::FillTestedSets(const FoundSets& found)
{
    testedSets.ReSetSetsSetSize(found.count, parameters.set_size);
    int l = 0;
    for (const FoundSets::Run& run : found.runs)
        for (int r = 0; r < run.count; ++r) {
            ++l;
            for (int p = 1; p <= parameters.set_size; ++p) testedSets(l, p) = run.set[p];
            testedSets.GetStatisticAt(l) = run.set.statistic;
        }
    testedSets.ReSetCounts();
}

// Takes a found set's genes out of the engine's pool for the later sets.
bool CWBrantSearch::RemoveFromPool(CWISJump& jump, const CWTuple& set, const char* operation, int j)
{
    bool removed = false;
    Guarded(
        operation, false, [&] { return "Set # " + std::to_string(j) + "\r\n"; },
        [&] {
            jump.RemoveGenes(set);
            removed = true;
        });
    return removed;
}
