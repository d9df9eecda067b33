/*
 * Exercises the two-stage gene-set search through whole runs, single stages and its counting
 * helpers, on small generated data. Stage 1 fills a pool of genes and stage 2 draws its sets from
 * that pool, so a test of stage 2 alone first fills the pool through CombineSets. Files are loaded
 * first, then CreatePointers makes the engines for a single stage, or StartSearch runs the whole;
 * the pool, the tested sets and the captured output are then compared. Some tests change state of
 * the whole process, namely the report bound, the start shortcut and the random stream, and so
 * have to set it themselves.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/WTitleInputs.h"
#include "search/WBrantSearch.h"
#include "stats/WRNG.h"
#include "support/WException.h"
#include "testsupport/Expectations.h"
#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Sets.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// The genes of the planted set, ascending, as the pool and the tested sets list them, so results
// can be compared with it directly.
const std::vector<int> kPlanted = {4, 9, 17};

// A search that has read a small data set with one strongly planted set.
struct Prepared {
    // Declared before the search, so it is destroyed after it and the files' directory outlives
    // the search.
    TempDir dir;
    CWBrantSearch search;

    explicit Prepared(const SearchFile& ui = {}, int genes = 30)
    {
        WriteFile(dir / "t.marr", PlantedData(genes, 8, 8, kPlanted, 5.0, true));
        // Both files carry the title "t" and differ in their endings; Load below is given the
        // title alone, without an ending.
        WriteFile(dir / "t_UI.txt", ui.Text());
        CWTitleInputs::Load(search, (dir / "t").string(), 0);
        // Comes after Load, once the parameters hold the values of the file just written.
        search.SetSeeds();
    }
};

}  // namespace

// A stage has either its descent (OD) or its annealing (SA) objects, and the other pair stays
// null. The two methods are judged together: with 1,2 stage 1 anneals too, although its own method
// is 1, because a value other than 0 or 1 in either field sends both stages to annealing.
TEST(BrantSearch, MethodPairsChooseTheEngines)
{
    struct Case {
        int m1, m2;
        bool od1, od2;
    };
    const Case cases[] = {{1, 1, true, true},   {1, 0, true, false},  {0, 1, false, true},
                          {0, 0, false, false}, {1, 2, false, false}, {2, 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m1 << "," << c.m2);
        SearchFile ui;
        ui.stage1_method = c.m1;
        ui.stage2_method = c.m2;
        Prepared p(ui);
        p.search.CreatePointers();
        EXPECT_EQ(p.search.GetJumpOD1() != nullptr, c.od1);
        EXPECT_EQ(p.search.GetLoopOD1() != nullptr, c.od1);
        EXPECT_EQ(p.search.GetJumpSA1() != nullptr, !c.od1);
        EXPECT_EQ(p.search.GetLoopSA1() != nullptr, !c.od1);
        EXPECT_EQ(p.search.GetJumpOD2() != nullptr, c.od2);
        EXPECT_EQ(p.search.GetLoopOD2() != nullptr, c.od2);
        EXPECT_EQ(p.search.GetJumpSA2() != nullptr, !c.od2);
        EXPECT_EQ(p.search.GetLoopSA2() != nullptr, !c.od2);
        // The cross-validation objects of both stages are needed by either engine, so they must
        // exist for every pair.
        ASSERT_NE(p.search.GetCrossValidation1(), nullptr);
        ASSERT_NE(p.search.GetCrossValidation2(), nullptr);
    }
}

TEST(BrantSearch, TransitionCounts)
{
    Prepared p(SearchFile{}, 1000);
    CWBrantUserI& ui = p.search.Parameters();
    ui.set_size = 5;
    ui.stage1_size_factor = 3.0;
    ui.stage2_size_factor = 3.0;
    // The count is (genes - set_size) x set_size x factor: (1000 - 5) x 5 x 3 = 14925.
    EXPECT_EQ(p.search.GetTransitions_SA1(), 14925);
    CWVectorArray<int> candidates(8, 5);
    // Eight rows of five different genes, 1 to 40, so that pooling them drops nothing.
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 5; ++j) candidates(i, j) = (i - 1) * 5 + j;
    p.search.CombineSets(candidates);
    ASSERT_EQ(p.search.GetCombinedGenes().GetSize(), 40);
    // Stage 2 counts over the pool that is left for the given set, since each earlier set took
    // five genes out: (40 - 5) x 5 x 3 = 525 for the first, (35 - 5) x 5 x 3 = 450 for the second
    // and (30 - 5) x 5 x 3 = 375 for the third.
    EXPECT_EQ(p.search.GetTransitions_SA2(1), 525);
    EXPECT_EQ(p.search.GetTransitions_SA2(2), 450);
    EXPECT_EQ(p.search.GetTransitions_SA2(3), 375);
}

TEST(BrantSearch, TransitionCountsBeyondAnIntAreRefused)
{
    // Swaps and factors as read: the count of swaps may exceed an int, and so
    // may the truncated product; a product that fits is returned as it is.
    struct Case {
        int setSize;
        double factor;
        bool fits;
        int transitions;
    };
    // The swaps are (1000 - set size) x set size. For 50000 that is -2450000000, below the least
    // int, yet half of it fits, so the range has to be judged on the final product and not on the
    // swaps. For 5 it is 4975: times 431655 gives 2147483625, just under the int limit of
    // 2147483647, and one more on the factor passes it.
    const Case cases[] = {
        {50000, 1.0, false, 0},           // (1000 - 50000) x 50000 swaps
        {50000, 0.5, true, -1225000000},  // the same swaps, a smaller factor
        {5, 431655.0, true, 2147483625},  // 995 x 5 swaps
        {5, 431656.0, false, 0},         {5, 1e300, false, 0}, {5, -1e300, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setSize << " x " << c.factor);
        Prepared p(SearchFile{}, 1000);
        CWBrantUserI& ui = p.search.Parameters();
        // Written into the record after loading, so that values no data set of this size could be
        // searched with still reach the two counting methods.
        ui.set_size = c.setSize;
        ui.stage1_size_factor = c.factor;
        ui.stage2_size_factor = c.factor;
        // 200 rows of five different genes pool all 1000, so the first set of stage 2 has the same
        // count as stage 1 and one expected value serves both.
        CWVectorArray<int> candidates(200, 5);
        for (int i = 1; i <= 200; ++i)
            for (int j = 1; j <= 5; ++j) candidates(i, j) = (i - 1) * 5 + j;
        p.search.CombineSets(candidates);
        ASSERT_EQ(p.search.GetCombinedGenes().GetSize(), 1000);
        if (c.fits) {
            EXPECT_EQ(p.search.GetTransitions_SA1(), c.transitions);
            EXPECT_EQ(p.search.GetTransitions_SA2(1), c.transitions);
            continue;
        }
        // Each method names itself in its message, so the two texts differ although the cause is
        // the same.
        ExpectThrows<CWException>([&] { p.search.GetTransitions_SA1(); },
                                  "CWBrantSearch::GetTransitions_SA1::Transitions out of range!");
        ExpectThrows<CWException>([&] { p.search.GetTransitions_SA2(1); },
                                  "CWBrantSearch::GetTransitions_SA2::Transitions out of range!");
    }
}

// Negative numbers are the placeholders of a set that was not found; they never enter the pool. A
// gene found in several rows, or several times in one, enters once.
TEST(BrantSearch, CombineSetsPoolsRealGenesOnceAscending)
{
    struct Case {
        std::vector<std::vector<int>> candidates;
        std::vector<int> pool;
    };
    const Case cases[] = {
        {{{2, 5, 9}, {5, 7, 9}}, {2, 5, 7, 9}},
        {{{3, 3, 3}, {3, 1, 3}, {1, 1, 1}}, {1, 3}},
        {{{-3, -2, -1}, {4, 8, 12}, {-3, -2, -1}}, {4, 8, 12}},
        {{{-3, -2, -1}}, {}},
        {{}, {}},
    };
    // One search serves all cases, so each call must replace the pool of the one before: the case
    // of placeholders only has to empty the pool {4, 8, 12} left by its predecessor.
    Prepared p;
    for (const Case& c : cases) {
        // The last case makes an array of no rows, which must give an empty pool.
        CWVectorArray<int> candidates(static_cast<int>(c.candidates.size()), 3);
        for (size_t i = 0; i < c.candidates.size(); ++i)
            for (int j = 0; j < 3; ++j) candidates(static_cast<int>(i) + 1, j + 1) = c.candidates[i][j];
        p.search.CombineSets(candidates);
        EXPECT_EQ(Values(p.search.GetCombinedGenes()), c.pool);
    }
}

TEST(BrantSearch, StageOnePoolHoldsThePlantedGenes)
{
    for (const int method : {1, 0}) {
        SCOPED_TRACE(method);
        SearchFile ui;
        ui.stage1_method = method;
        ui.stage2_method = method;
        Prepared p(ui);
        p.search.CreatePointers();
        CoutCapture capture;
        if (method == 1)
            p.search.SearchOriginal_OD1();
        else
            p.search.SearchOriginal_SA1();
        const std::string out = capture.Text();
        // Position 0 means that nothing is written before the first subsample's line.
        EXPECT_EQ(out.find("Original::Stage 1::Subsample # 1\n"), 0u);
        EXPECT_NE(out.find("Original::Stage 1::Subsample # 10\n"), std::string::npos);
        const std::vector<int> pool = Values(p.search.GetCombinedGenes());
        for (int g : kPlanted) EXPECT_NE(std::find(pool.begin(), pool.end(), g), pool.end()) << g;
        EXPECT_TRUE(std::is_sorted(pool.begin(), pool.end()));
        // The pool is ascending, so a first gene above 0 shows that no negative placeholder got
        // in.
        EXPECT_GT(pool.front(), 0);
    }
}

// The same failure has two outcomes. On the data as labelled there is no result to go on with, so
// the run ends with status 1; on permuted labels the failure is reported and the next start or
// subsample follows.
TEST(BrantSearch, EngineThatCannotStartIsFatalOnlyOnTheDataAsLabelled)
{
    for (const int method : {1, 0}) {
        SCOPED_TRACE(method);
        TempDir dir;
        SearchFile ui;
        // A set of 40 genes cannot be drawn from the 30 of the data, so the start of either engine
        // throws.
        ui.set_size = 40;
        ui.stage1_method = method;
        ui.stage2_method = method;
        ui.stage1_starts = 3;
        WriteFile(dir / "t.marr", PlantedData(30, 8, 8, kPlanted, 5.0, true));
        WriteFile(dir / "t_UI.txt", ui.Text());
        const RunResult r = dir.Run("t");
        EXPECT_EQ(r.status, 1);
        const std::string name = method == 1 ? "OD1" : "SA1";
        // Descent makes several starts for a subsample and names the one that failed; annealing
        // makes one and names only the subsample.
        const std::string where = method == 1 ? "Sample #: 1 start # 1\r\n" : "Sample #: 1\r\n";
        const std::string engine = method == 1 ? "CWODJump::Start" : "CWSAJump::Start";
        EXPECT_EQ(r.out, "Original::Stage 1::Subsample # 1\nCWBrantSearch::SearchOriginal_" + name + "::Fatal\r\n" +
                             where + "   *** Exception occurred  *** \r\n" +
                             "   The process was terminated at the beginning. \r\n" + "   Message: " + engine +
                             "\r\n\n");
        // Only the two input files may be left: a run that ends this way writes no result file.
        EXPECT_EQ(dir.Files(), (std::set<std::string>{"t.marr", "t_UI.txt"}));

        // The same engine on permuted labels only reports and goes on.
        CWBrantSearch search;
        CWTitleInputs::Load(search, (dir / "t").string(), 0);
        search.CreatePointers();
        CoutCapture capture;
        if (method == 1)
            search.SearchPermuted_OD1();
        else
            search.SearchPermuted_SA1();
        const std::string out = capture.Text();
        // "Fatal" also occurs inside "Not Fatal", four characters after its beginning. If the
        // first "Fatal" lies exactly there, no fatal report came before the first harmless one.
        EXPECT_EQ(out.find("Fatal\r\n"), out.find("Not Fatal\r\n") + 4);
        size_t reports = 0;
        for (size_t at = out.find("::Not Fatal\r\n"); at != std::string::npos; at = out.find("::Not Fatal\r\n", at + 1))
            ++reports;
        // Descent reports each failed start, 10 subsamples x 3 starts = 30; annealing reports once
        // for each of the 10 subsamples.
        EXPECT_EQ(reports, method == 1 ? 30u : 10u);
        EXPECT_NE(out.find("Permuted::Stage 1::Subsample # 10\n"), std::string::npos);
        EXPECT_NE(out.find("   *** Exception occurred: " + engine + " ***   \n"), std::string::npos);
        // No subsample found a set, so there is nothing to pool.
        EXPECT_EQ(search.GetCombinedGenes().GetSize(), 0);
    }
}

TEST(BrantSearch, PoolOfOneSetGivesThatSetAndNotFatalReports)
{
    SearchFile ui;  // strong stage 1: every subsample finds the planted set
    ui.stage1_searches = 300;
    ui.stage1_starts = 4;
    // Without permutations the run ends after the search on the data as labelled, and the text and
    // pool read below are that search's.
    ui.permutations = 0;
    Prepared p(ui);
    CoutCapture capture;
    p.search.StartSearch();
    const std::string out = capture.Text();
    EXPECT_EQ(Values(p.search.GetCombinedGenes()), kPlanted);
    const CWPTestedSets& sets = p.search.GetTestedSets();
    // All three sets asked for are recorded, found or not. The first uses up the whole pool, so
    // the others hold the placeholders -3, -2, -1 and the statistic -100.0.
    ASSERT_EQ(sets.GetVectors(), 3);
    EXPECT_EQ(Values(sets[1]), kPlanted);
    EXPECT_GT(sets.GetStatisticAt(1), 1.0);
    EXPECT_EQ(Values(sets[2]), (std::vector<int>{-3, -2, -1}));
    EXPECT_EQ(sets.GetStatisticAt(3), -100.0);
    // The pool holds exactly as many genes as a set, so a start can draw them all but has no gene
    // left to swap in. The attempt to jump is reported, and the set drawn still counts as found.
    EXPECT_NE(out.find("Original::Stage 2 ... \nCWBrantSearch::SearchOriginal_OD2::Not Fatal\r\nSet # 1  start # 1\r\n"
                       "   *** Exception occurred: CWODJump::TryToJump::Too few genes! ***   \n"),
              std::string::npos);
    // Taking the first set out of the pool would leave fewer genes than a set needs, which is a
    // second report and no end of the run either.
    EXPECT_NE(out.find("CWBrantSearch::SearchOriginal_OD2::Not Fatal\r\nSet # 1\r\n"
                       "   *** Exception occurred: CWISJump::RemoveGenes::Too few genes! ***   \n"),
              std::string::npos);
}

TEST(BrantSearch, AnnealingStageTwoSetsUseTheirOwnIncrements)
{
    SearchFile ui;
    ui.stage1_method = 0;
    ui.stage2_method = 0;
    ui.sets = 2;
    // Two different increments, so that the engine's value shows which set it was last prepared
    // for.
    ui.increments = {0.5, 2.0};
    ui.permutations = 1;
    Prepared p(ui);
    CoutCapture capture;
    p.search.CreatePointers();
    p.search.SearchOriginal();
    // The cooling step is ln(1 + delta) / 3. After the original search the engine keeps the delta
    // of the last set, 2.0, which gives ln(3) / 3.
    EXPECT_DOUBLE_EQ(p.search.GetJumpSA2()->GetIncrement(), std::log(3.0) / 3);
    int permutation = 1;
    p.search.SearchPermuted(permutation);
    // Permuted runs take their delta from the permutation increment instead, 0.95, in both stages:
    // ln(1.95) / 3.
    EXPECT_DOUBLE_EQ(p.search.GetJumpSA2()->GetIncrement(), std::log(1.95) / 3);
    EXPECT_DOUBLE_EQ(p.search.GetJumpSA1()->GetIncrement(), std::log(1.95) / 3);
    const std::string out = capture.Text();
    EXPECT_NE(out.find("Original::Stage 2 ...\n"), std::string::npos);
    EXPECT_NE(out.find("Permuted::Stage 2 ...\n"), std::string::npos);
    const CWPTestedSets& sets = p.search.GetTestedSets();
    ASSERT_EQ(sets.GetVectors(), 2);
    EXPECT_EQ(Values(sets[1]), kPlanted);
    EXPECT_EQ(sets.GetPermutations(), 1);
}

TEST(BrantSearch, PermutedDescentCountsAtLeastZeroAndTiesCount)
{
    // On constant data every statistic is exactly 0: the permuted descent
    // search counts 0.0, which equals, and so reaches, every tested set.
    TempDir dir;
    // Equal values on every slide leave no difference between the groups under any labelling, so
    // the outcome does not depend on what the generator draws.
    WriteFile(dir / "t.marr", SameRowsData(12, 4, 4, "1 1 1 1 1 1 1 1"));
    SearchFile ui;
    ui.sets = 2;
    ui.permutations = 3;
    ui.used_slides = 2;
    ui.chosen_slides = 2;
    WriteFile(dir / "t_UI.txt", ui.Text());
    CWBrantSearch search;
    CWTitleInputs::Load(search, (dir / "t").string(), 0);
    search.SetSeeds();
    {
        CoutCapture quiet;
        search.StartSearch();
    }
    const CWPTestedSets& sets = search.GetTestedSets();
    ASSERT_EQ(sets.GetVectors(), 2);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(sets.GetStatisticAt(k), 0.0);
        // A tie counts as reached, so each of the three permutations adds one, and 3 of 3 gives
        // the p-value 1.
        EXPECT_EQ(sets.GetCountsAt(k), 3);
        EXPECT_EQ(sets.GetPValueAt(k), 1.0);
    }
}

TEST(BrantSearch, AnnealingStageTwoWithoutAStartOrWithoutSets)
{
    SearchFile ui;
    ui.stage1_method = 0;
    ui.stage2_method = 0;
    ui.sets = 2;
    Prepared p(ui);
    p.search.CreatePointers();
    // A pool of two genes for sets of three: no start can succeed, so the
    // loop's lot is never written, yet every set is recorded as set_size
    // placeholders with -100.0.
    CWVectorArray<int> candidates(1, 3);
    // The placeholder is dropped by the pooling, which leaves genes 4 and 9.
    candidates(1, 1) = -1;
    candidates(1, 2) = 4;
    candidates(1, 3) = 9;
    p.search.CombineSets(candidates);
    std::string out;
    {
        CoutCapture capture;
        // The order matters: the permuted search counts against the statistics that the original
        // search has recorded.
        p.search.SearchOriginal_SA2();
        p.search.SearchPermuted_SA2();
        out = capture.Text();
    }
    const CWPTestedSets& sets = p.search.GetTestedSets();
    ASSERT_EQ(sets.GetVectors(), 2);
    ASSERT_EQ(sets.GetVectorLength(), 3);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(Values(sets[k]), (std::vector<int>{-3, -2, -1}));
        EXPECT_EQ(sets.GetStatisticAt(k), -100.0);
        EXPECT_EQ(sets.GetCountsAt(k), 1);  // the permuted head's -100.0 ties
    }
    // The original search goes on after the first failure and reports for set 2 as well, naming
    // the set; the permuted search below names none.
    EXPECT_NE(out.find("CWBrantSearch::SearchOriginal_SA2::Not Fatal\r\nSet # 2\r\n"
                       "   *** Exception occurred: CWSAJump::Start ***   \n"),
              std::string::npos);
    EXPECT_NE(out.find("Permuted::Stage 2 ...\nCWBrantSearch::SearchPermuted_SA2::Not Fatal\r\n"
                       "   *** Exception occurred: CWSAJump::Start ***   \n"),
              std::string::npos);

    // No stage-2 set at all: the engine needs no first increment.
    ui.sets = 0;
    Prepared none(ui);
    {
        CoutCapture quiet;
        none.search.CreatePointers();
        none.search.SearchOriginal();
    }
    EXPECT_EQ(none.search.GetTestedSets().GetVectors(), 0);
}

namespace {

// Gives the tested sets statistics of the test's own choosing.
class TestedSetsProbe : public CWBrantSearch {
public:
    // Takes one statistic for each set. The parameters must be loaded first, since set_size gives
    // the length of the sets.
    void SetTested(const std::vector<double>& statistics)
    {
        const int n = static_cast<int>(statistics.size());
        testedSets.ReSetSetsSetSize(n, parameters.set_size);
        for (int k = 1; k <= n; ++k) {
            // The genes are consecutive blocks that do not overlap: with set_size 3, set 2 holds
            // 4, 5 and 6.
            for (int p = 1; p <= parameters.set_size; ++p) testedSets(k, p) = (k - 1) * parameters.set_size + p;
            testedSets.GetStatisticAt(k) = statistics[k - 1];
        }
        // Clears the counts, so that those read later come from the permuted search alone.
        testedSets.ReSetCounts();
    }
};

}  // namespace

TEST(BrantSearch, PermutedDescentCountsZeroWhenEverySetScoresBelowIt)
{
    // Group A constant, group B split into +1 and -1 slides: with exponent 4
    // every set of three genes scores (9 - 36) * 2 = -54, so the permuted
    // descent search counts 0.0, not -54.
    TempDir dir;
    WriteFile(dir / "t.marr", SameRowsData(8, 4, 4, "0 0 0 0 1 1 -1 -1"));
    SearchFile ui;
    ui.exponent = 4.0;
    ui.permutation_sets = 1;
    ui.stage2_searches = 5;
    ui.stage2_starts = 2;
    WriteFile(dir / "t_UI.txt", ui.Text());
    TestedSetsProbe search;
    CWTitleInputs::Load(search, (dir / "t").string(), 0);
    search.CreatePointers();
    CWVectorArray<int> candidates(1, 8);
    // One row with all eight genes pools the whole data set, which leaves genes to swap in for
    // sets of three.
    for (int g = 1; g <= 8; ++g) candidates(1, g) = g;
    search.CombineSets(candidates);
    search.SetTested({-1.0, 0.0, 0.5});
    {
        CoutCapture capture;
        search.SearchPermuted_OD2();
        // Nothing but the heading: no start failed, so the 0.0 counted below does not come from a
        // failure.
        EXPECT_EQ(capture.Text(), "Permuted::Stage 2 ...\n");
    }
    const CWPTestedSets& sets = search.GetTestedSets();
    EXPECT_EQ(sets.GetPermutations(), 1);
    // The counted 0.0 reaches the statistics -1.0 and 0.0 but not 0.5. Had -54 been counted, all
    // three counts would be 0.
    EXPECT_EQ(sets.GetCountsAt(1), 1);
    EXPECT_EQ(sets.GetCountsAt(2), 1);
    EXPECT_EQ(sets.GetCountsAt(3), 0);
    // The engine itself ends at the real score, which shows that the zero comes from the counting
    // and not from the engine.
    EXPECT_EQ(search.GetJumpOD2()->GetCurrentDistance(), -54.0);
}

TEST(BrantSearch, OneSetIsOneTestedSet)
{
    for (const int method : {1, 0}) {
        SCOPED_TRACE(method);
        SearchFile ui;
        ui.sets = 1;
        // Only the method of stage 2 changes here, so the second round follows the default stage 1
        // with annealing.
        ui.stage2_method = method;
        ui.permutations = 2;
        Prepared p(ui);
        {
            CoutCapture quiet;
            p.search.StartSearch();
        }
        const CWPTestedSets& sets = p.search.GetTestedSets();
        ASSERT_EQ(sets.GetVectors(), 1);
        EXPECT_EQ(Values(sets[1]), kPlanted);
        EXPECT_EQ(sets.GetPermutations(), 2);
        EXPECT_EQ(sets.GetCountsAt(1), 0);
    }
}

namespace {

// Sets the process's report bound and start shortcut for a test, and back.
struct ReportRules {
    // The bound and the shortcut are static settings of the search class and affect every search
    // of the process until they are set again.
    ReportRules(long long bound, bool shortcut)
    {
        CWBrantSearch::SetReportsWritten(bound);
        CWBrantSearch::SetFailedStartShortcut(shortcut);
    }
    ~ReportRules()
    {
        // Puts back the defaults, not the values found before, so two of these must not be nested.
        CWBrantSearch::SetReportsWritten(CWBrantSearch::kReportsWritten);
        CWBrantSearch::SetFailedStartShortcut(true);
    }
};

// A whole analysis (permutations included) whose pool runs out long before
// its sets and permutation sets: its lines, its tested sets, and the next
// number of the generator after it.
struct ShortRun {
    std::string out;
    std::string tested;
    // The generator's next number after the run. Two runs agree on it if they have drawn equally
    // many numbers from the same start.
    double next = 0.0;
    CWBrantSearch::ReportsLeftOut leftOut;
};

ShortRun RunShort(const std::vector<std::string>& settings, long long bound, bool shortcut)
{
    // Lives until the function returns, so the rules hold for the whole run and are back at their
    // defaults for the next test.
    const ReportRules rules(bound, shortcut);
    TempDir dir;
    SearchFile ui;
    // Twelve sets of three would take 36 genes and the data has 30, so the later sets cannot be
    // drawn whatever stage 1 finds.
    ui.sets = 12;
    ui.permutation_sets = 12;
    ui.permutations = 2;
    WriteFile(dir / "t.marr", PlantedData(30, 8, 8, kPlanted, 5.0, true));
    WriteFile(dir / "t_UI.txt", ui.Text());
    CurrentStream() = CWRandomStream(12, 34, 56, 78);  // as a fresh process has it
    CWBrantSearch search;
    search.UseSettings(settings);
    ShortRun r;
    {
        CoutCapture capture;
        CWTitleInputs::Load(search, (dir / "t").string(), 0);
        search.SetSeeds();
        search.StartSearch();
        r.out = capture.Text();
    }
    // The tested sets are kept as written text, so that one comparison covers the genes,
    // statistics and counts that the writer puts out.
    std::ostringstream tested;
    tested << search.GetTestedSets();
    r.tested = tested.str();
    // Has to be drawn straight after the search, before anything else uses the stream.
    r.next = Drand();
    r.leftOut = search.GetReportsLeftOut();
    return r;
}

// The lines with each search's reports after its first `bound` taken out
// (a search's lines end where the next permutation's begin).
std::string FirstReportsOnly(const std::string& out, long long bound, long long& removed)
{
    std::string kept;
    long long reports = 0;
    removed = 0;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at) + 1;
        const std::string line = out.substr(at, end - at);
        // The count belongs to one search, so it starts again at each permutation; the lines
        // before the first permutation are the original search's.
        if (line.rfind("   Permutation #  ", 0) == 0) reports = 0;
        if (line.find("::Not Fatal\r\n") == std::string::npos) {
            kept += line;
            at = end;
            continue;
        }
        // A report ends with its exception's line.
        const size_t last = out.find("   *** Exception occurred", at);
        // A report covers several lines, from its "Not Fatal" line to the line of its exception,
        // and is kept or removed as a whole.
        const size_t blockEnd = out.find('\n', last) + 1;
        if (++reports <= bound)
            kept += out.substr(at, blockEnd - at);
        else
            ++removed;
        at = blockEnd;
    }
    return kept;
}

// The methods and renewal levels of the shortcut; the searches whose reports
// pass 3 (annealing in stage 2 searches one set per permutation).
struct ShortCase {
    std::vector<std::string> settings;
    // Descent passes three reports in the original search and in both permutations, 3 searches.
    // Annealing in stage 2 passes it in the original search alone, 1.
    long long searchesOverThree;
};
// One increment for each of the 12 sets, which annealing in stage 2 takes one by one.
const std::string kIncrements = "stage2_increments=0.8,0.7,0.8,0.8,0.8,0.8,0.8,0.8,0.8,0.8,0.8,0.8";
const ShortCase kShortCases[] = {
    {{}, 3},
    {{"cross_validation_level=2"}, 3},
    {{"cross_validation_level=3", "cross_frequency=2"}, 3},
    {{"stage2_search_method=0", kIncrements}, 1},
    {{"stage2_search_method=0", "cross_validation_level=3", kIncrements}, 1},
};

}  // namespace

// Once the pool holds fewer genes than a set, each start's failure is
// reported without the engine's throw: the same lines, sets and numbers
// drawn (the renewals of levels 2 and 3 go on drawing), in every method.
TEST(BrantSearch, StartsThatCannotDrawTheirSetReportAsTheEnginesThrowWould)
{
    for (const ShortCase& c : kShortCases) {
        SCOPED_TRACE(c.settings.empty() ? "defaults" : c.settings.back());
        const ShortRun thrown = RunShort(c.settings, CWBrantSearch::kReportsWritten, false);
        const ShortRun shortcut = RunShort(c.settings, CWBrantSearch::kReportsWritten, true);
        // Makes sure that starts really failed; otherwise the comparisons below would hold without
        // testing the shortcut.
        EXPECT_NE(thrown.out.find("Start ***   \n"), std::string::npos);
        EXPECT_EQ(shortcut.out, thrown.out);
        EXPECT_EQ(shortcut.tested, thrown.tested);
        EXPECT_EQ(shortcut.next, thrown.next);
        EXPECT_EQ(shortcut.leftOut.reports, 0);
    }
}

// Each search writes its first reports and counts the rest; below the
// bound every byte is as without it.
TEST(BrantSearch, ASearchWritesItsFirstReportsAndCountsTheRest)
{
    for (const ShortCase& c : kShortCases) {
        SCOPED_TRACE(c.settings.empty() ? "defaults" : c.settings.back());
        // A bound far above the number of reports, so this run writes them all and serves as the
        // reference.
        const ShortRun all = RunShort(c.settings, 1000000, true);
        for (const long long bound : {3LL, 7LL}) {
            SCOPED_TRACE(bound);
            const ShortRun first = RunShort(c.settings, bound, true);
            long long removed = 0;
            EXPECT_EQ(first.out, FirstReportsOnly(all.out, bound, removed));
            // Guards against a bound that was never reached, with which the comparison above would
            // prove nothing.
            EXPECT_GT(removed, 0);
            EXPECT_EQ(first.leftOut.reports, removed);
            // The expected number of searches is given for the bound 3 only; with 7 fewer searches
            // may pass it.
            if (bound == 3) {
                EXPECT_EQ(first.leftOut.searches, c.searchesOverThree);
            }
            EXPECT_EQ(first.tested, all.tested);
            // Leaving reports out must change the text alone: the tested sets and the numbers
            // drawn stay the same.
            EXPECT_EQ(first.next, all.next);
        }
        // Checks the helper itself: with nothing to remove it must return its input byte for byte.
        long long none = 0;
        EXPECT_EQ(FirstReportsOnly(all.out, 1000000, none), all.out);
        EXPECT_EQ(all.leftOut.reports, 0);
    }
    EXPECT_EQ(CWBrantSearch::ReportsLeftOutWarning({}), "");
    // rfind with position 0 matches at the beginning only, so the warning may go on after this
    // text. The values are 25 reports and 1 search, which also asks for the singular.
    EXPECT_EQ(CWBrantSearch::ReportsLeftOutWarning({25, 1}).rfind(
                  "orvex: warning: standard output leaves out 25 \"Not Fatal\" failure reports of 1 search: the "
                  "search on the data as labelled and each permutation's (in a study, each simulation's analysis) "
                  "write their first 10000 and count the rest",
                  0),
              0u);
}
