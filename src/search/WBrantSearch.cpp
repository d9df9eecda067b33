#include "search/WBrantSearch.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "stats/WRNG.h"
#include "support/WException.h"
#include "support/WNotStartedException.h"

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

void CWBrantSearch::ReadUI()
{
    std::ifstream in(uiFileName);
    if (!in) {
        std::cout << "No such file: " << uiFileName << std::endl;
        std::exit(1);
    }
    in >> parameters;
    in.close();
    const std::string prefix = "orvex: " + uiFileName + ": ";
    for (const std::string& warning : parameters.Warnings()) std::cerr << prefix << warning << '\n';
    if (!parameters.Refusal().empty()) {
        std::cerr << prefix << parameters.Refusal() << std::endl;
        std::exit(1);
    }
    // The run goes on as it would have: these values fail where the search uses them.
    for (const std::string& problem : parameters.Problems(genes)) std::cerr << prefix << problem << '\n';
    permutations = parameters.permutations;
}

void CWBrantSearch::SetSeeds()
{
    Srand(parameters.seed1, parameters.seed2, parameters.seed3, parameters.seed4);
}

void CWBrantSearch::CreateSubSample()
{
    crossValidation1->CreateNewCrossValidation();
}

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

    crossValidation1Store = std::make_unique<CWCrossValidation3>(
        slidesA, slidesB, parameters.used_slides_A, parameters.used_slides_B, 1);
    crossValidation1 = crossValidation1Store.get();
    crossValidation1->SetCVLevel(0);
    crossValidation1->SetKernel(kernel);

    crossValidationStore = std::make_unique<CWCrossValidation3>(
        slidesA, slidesB, parameters.chosen_slides_from_A, parameters.chosen_slides_from_B,
        parameters.cross_validations);
    crossValidation = crossValidationStore.get();
    crossValidation->SetKernel(kernel);
    crossValidation->SetCVLevel(parameters.cross_validation_level);
    crossValidation->SetCVFreq(parameters.cross_frequency);

    if (DescentInStage1())
        CreatePointers_OD1();
    else
        CreatePointers_SA1();
    if (DescentInStage2())
        CreatePointers_OD2();
    else
        CreatePointers_SA2();
}

// Only the method pairs (1, 1), (1, 0) and (0, 1) choose descent anywhere;
// every other pair anneals in both stages.
bool CWBrantSearch::DescentInStage1() const
{
    const int m1 = parameters.stage1_search_method;
    const int m2 = parameters.stage2_search_method;
    return m1 == 1 && (m2 == 1 || m2 == 0);
}

bool CWBrantSearch::DescentInStage2() const
{
    const int m1 = parameters.stage1_search_method;
    const int m2 = parameters.stage2_search_method;
    return m2 == 1 && (m1 == 1 || m1 == 0);
}

void CWBrantSearch::CreatePointers_OD1()
{
    jumpOD1Store = std::make_unique<CWODJump>(genes, parameters.set_size, Matrix(), crossValidation1);
    jumpOD1 = jumpOD1Store.get();
    loopOD1Store = std::make_unique<CWODJumpLoop>(jumpOD1, 36, parameters.stage1_searches_per_start);
    loopOD1 = loopOD1Store.get();
}

void CWBrantSearch::CreatePointers_SA1()
{
    jumpSA1Store = std::make_unique<CWSAJump>(genes, parameters.set_size, parameters.stage1_increment,
                                              parameters.stage1_tolerance, parameters.stage1_initial_rate,
                                              Matrix(), crossValidation1);
    jumpSA1 = jumpSA1Store.get();
    loopSA1Store = std::make_unique<CWSAJumpLoop>(jumpSA1, parameters.stage1_IniTransitions,
                                                  GetTransitions_SA1(), parameters.stage1_con_events,
                                                  parameters.stage1_stages);
    loopSA1 = loopSA1Store.get();
}

void CWBrantSearch::CreatePointers_OD2()
{
    jumpOD2Store = std::make_unique<CWODJump>(genes, parameters.set_size, Matrix(), crossValidation);
    jumpOD2 = jumpOD2Store.get();
    loopOD2Store = std::make_unique<CWODJumpLoop>(jumpOD2, 36, parameters.stage2_searches_per_start);
    loopOD2 = loopOD2Store.get();
}

void CWBrantSearch::CreatePointers_SA2()
{
    // With no stage-2 sets there is no first increment; the value is never
    // used then, since every stage-2 annealing search sets its own first.
    const CWVector<double>& increments = parameters.stage2_increments;
    const double delta = increments.GetSize() >= 1 ? increments[1] : 0.8;
    jumpSA2Store = std::make_unique<CWSAJump>(genes, parameters.set_size, delta, parameters.stage2_tolerance,
                                              parameters.stage2_initial_rate, Matrix(), crossValidation);
    jumpSA2 = jumpSA2Store.get();
    loopSA2Store = std::make_unique<CWSAJumpLoop>(jumpSA2, parameters.stage2_IniTransitions, 36,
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
    if (DescentInStage1())
        SearchOriginal_OD1();
    else
        SearchOriginal_SA1();
    if (DescentInStage2())
        SearchOriginal_OD2();
    else
        SearchOriginal_SA2();
}

void CWBrantSearch::SearchPermuted(int& permutationNumber)
{
    (void)permutationNumber;
    if (DescentInStage1())
        SearchPermuted_OD1();
    else
        SearchPermuted_SA1();
    if (DescentInStage2())
        SearchPermuted_OD2();
    else
        SearchPermuted_SA2();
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
    std::cout << "CWBrantSearch::" << operation << "::" << kind << "\r\n" << where << e << std::endl;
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
        std::cout << (original ? "Original" : "Permuted") << "::Stage 1::Subsample # " << i << std::endl;
        CreateSubSample();
        CWTuple best(setSize);
        for (int j = 1; j <= parameters.stage1_starts; ++j) {
            try {
                loopOD1->Search();
            } catch (const CWNotStartedException& e) {
                const std::string where = "Sample #: " + std::to_string(i) + " start # " + std::to_string(j) + "\r\n";
                if (!original) {
                    Report(operation, "Not Fatal", where, static_cast<const CWException&>(e));
                } else {
                    Report(operation, "Fatal", where, e);
                    std::exit(1);
                }
            } catch (const CWException& e) {
                Report(operation, "Not Fatal",
                       "Sample #: " + std::to_string(i) + " start # " + std::to_string(j) + "\r\n", e);
            }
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
        std::cout << (original ? "Original" : "Permuted") << "::Stage 1::Subsample # " << i << std::endl;
        CreateSubSample();
        const std::string where = "Sample #: " + std::to_string(i) + "\r\n";
        try {
            loopSA1->RunInitialStage();
            loopSA1->RunStages();
        } catch (const CWNotStartedException& e) {
            if (!original) {
                Report(operation, "Not Fatal", where, static_cast<const CWException&>(e));
            } else {
                Report(operation, "Fatal", where, e);
                std::exit(1);
            }
        } catch (const CWException& e) {
            Report(operation, "Not Fatal", where, e);
        }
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

void CWBrantSearch::FillTestedSets(const CWTupleLot& found, int count)
{
    testedSets.ReSetSetsSetSize(count, parameters.set_size);
    for (int l = 1; l <= count; ++l) {
        const CWTuple& set = found.GetTupleAt(l);
        for (int p = 1; p <= parameters.set_size; ++p) testedSets(l, p) = set[p];
        testedSets.GetStatisticAt(l) = set.statistic;
    }
    testedSets.ReSetCounts();
}

// The best of stage2_starts descent runs for set j, with the draws renewed at
// level 3 before the set and at level 2 before every start.
CWTuple CWBrantSearch::BestStage2Descent(const char* operation, int j)
{
    crossValidation->CreateNewCrossValidation(3, j);
    CWTuple best(parameters.set_size);
    for (int k = 1; k <= parameters.stage2_starts; ++k) {
        crossValidation->CreateNewCrossValidation(2, k);
        try {
            loopOD2->Search();
        } catch (const CWException& e) {
            Report(operation, "Not Fatal", "Set # " + std::to_string(j) + "  start # " + std::to_string(k) + "\r\n",
                   e);
        }
        const CWTuple& head = loopOD2->GetTupleAt(loopOD2->currentPointer);
        if (head.statistic > best.statistic) best = head;
    }
    return best;
}

// Takes a found set's genes out of the engine's pool for the later sets.
void CWBrantSearch::RemoveFromPool(CWISJump& jump, const CWTuple& set, const char* operation, int j)
{
    try {
        jump.RemoveGenes(set);
    } catch (const CWException& e) {
        Report(operation, "Not Fatal", "Set # " + std::to_string(j) + "\r\n", e);
    }
}

// One annealing run of the stage-2 loop.
void CWBrantSearch::RunStage2Annealing(const char* operation, const std::string& where)
{
    try {
        loopSA2->RunInitialStage();
        loopSA2->RunStages();
    } catch (const CWException& e) {
        Report(operation, "Not Fatal", where, e);
    }
}

void CWBrantSearch::SearchOriginal_OD2()
{
    std::cout << "Original::Stage 2 ... " << std::endl;
    jumpOD2->ReSetGenes(combinedGenes);
    crossValidation->CopySlides(crossValidation1);
    const int sets = parameters.sets;
    CWTupleLot found(sets > 0 ? sets : 0);
    int c = 0;
    for (int j = 1; j <= sets; ++j) {
        const CWTuple best = BestStage2Descent("SearchOriginal_OD2", j);
        ++c;
        found.GetTupleAt(c) = best;
        RemoveFromPool(*jumpOD2, best, "SearchOriginal_OD2", j);
    }
    FillTestedSets(found, c);
}

void CWBrantSearch::SearchOriginal_SA2()
{
    std::cout << "Original::Stage 2 ..." << std::endl;
    jumpSA2->ReSetGenes(combinedGenes);
    crossValidation->CopySlides(crossValidation1);
    const int sets = parameters.sets;
    CWTupleLot found(sets > 0 ? sets : 0);
    int c = 0;
    for (int j = 1; j <= sets; ++j) {
        jumpSA2->SetIncrement(parameters.stage2_increments[j]);
        loopSA2->SetTransitions(GetTransitions_SA2(j));
        crossValidation->CreateNewCrossValidation(3, j);
        RunStage2Annealing("SearchOriginal_SA2", "Set # " + std::to_string(j) + "\r\n");
        const CWTuple head = HeadOf(*loopSA2);
        ++c;
        found.GetTupleAt(c) = head;
        RemoveFromPool(*jumpSA2, head, "SearchOriginal_SA2", j);
    }
    FillTestedSets(found, c);
}

void CWBrantSearch::SearchPermuted_OD2()
{
    std::cout << "Permuted::Stage 2 ..." << std::endl;
    jumpOD2->ReSetGenes(combinedGenes);
    crossValidation->CopySlides(crossValidation1);
    // The largest statistic of the sets found, and at least 0.0.
    double maximum = 0.0;
    for (int j = 1; j <= parameters.permutation_sets; ++j) {
        const CWTuple best = BestStage2Descent("SearchPermuted_OD2", j);
        if (best.statistic > maximum) maximum = best.statistic;
        RemoveFromPool(*jumpOD2, best, "SearchPermuted_OD2", j);
    }
    testedSets.IncreaseCounts(maximum);
}

void CWBrantSearch::SearchPermuted_SA2()
{
    std::cout << "Permuted::Stage 2 ..." << std::endl;
    jumpSA2->ReSetGenes(combinedGenes);
    jumpSA2->SetIncrement(parameters.stage1_increment * parameters.permutation_increment);
    loopSA2->SetTransitions(GetTransitions_SA2(1));
    crossValidation->CopySlides(crossValidation1);
    crossValidation->CreateNewCrossValidation(3, parameters.cross_frequency);
    RunStage2Annealing("SearchPermuted_SA2", "");
    testedSets.IncreaseCounts(HeadOf(*loopSA2).statistic);
}
