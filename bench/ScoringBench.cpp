// Scoring benchmarks: the reference loops against the fast path, on the same
// data and gene sets in the same run. Each case runs as ".../Reference" and
// ".../Fast"; a closing table gives the time per score of both and their ratio.
// Then scores of the real data's shape (12625 genes, 42 + 37 slides) inside
// the pattern of a run: a gene swap per score, descent's acceptance rule,
// restarts, and in stage 2 the draws renewed after every accepted swap as
// level 1 renews them; beside the plain loops and the floor (the fused pass
// and the draw sums alone, on five rows that stay in the nearest cache); the
// first score after a renewal against the other scores of the pattern (their
// plan made, their rows kept); rows made again under one plan of 20 + 20
// slides. Each figure is the median of several rounds, beside its target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/WVector.h"
#include "data/WVectorArray.h"
#include "stats/WCrossValidation3.h"
#include "stats/WKernel2.h"
#include "stats/WRNG.h"
#include "stats/WRowBudget.h"

namespace {

struct Case {
    const char* name;
    int genes, A, B, nA, nB, K, setSize;
};

// 1: stage-1 scoring, one draw of 5 + 5 out of 10 + 10 on 1000 genes;
// 2: stage-2 scoring, 100 draws of 5 + 5 out of 10 + 10;
// 3: real-size stage-2 scoring, 100 draws of 10 + 10 out of 42 + 37 on 12625 genes.
const Case kCases[] = {
    {"Stage1Scoring", 1000, 10, 10, 5, 5, 1, 5},
    {"Stage2Scoring", 1000, 10, 10, 5, 5, 100, 5},
    {"RealSizeStage2Scoring", 12625, 42, 37, 10, 10, 100, 5},
};

constexpr int kSets = 512;  // gene sets scored in turn

struct Fixture {
    explicit Fixture(const Case& c) : X(c.genes, c.A + c.B), kernel(1.0)
    {
        Srand(12, 34, 56, 78);
        for (int g = 1; g <= c.genes; ++g)
            for (int s = 1; s <= c.A + c.B; ++s) X[g][s] = Normal01() + (s > c.A && g % 7 == 0 ? 1.0 : 0.0);
        cv = std::make_unique<CWCrossValidation3>(c.A, c.B, c.nA, c.nB, c.K);
        cv->SetKernel(&kernel);
        // Sets that differ by one gene from the previous one, as a search proposes them.
        CWVector<int> set(c.setSize);
        for (int i = 1; i <= c.setSize; ++i) set[i] = static_cast<int>(Drand() * c.genes) + 1;
        for (int n = 0; n < kSets; ++n) {
            set[static_cast<int>(Drand() * c.setSize) + 1] = static_cast<int>(Drand() * c.genes) + 1;
            sets.push_back(set);
        }
    }

    CWVectorArray<double> X;
    CWKernel2 kernel;
    std::unique_ptr<CWCrossValidation3> cv;
    std::vector<CWVector<int>> sets;
};

Fixture& FixtureOf(const Case& c)
{
    static std::map<std::string, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[c.name];
    if (!f) f = std::make_unique<Fixture>(c);
    return *f;
}

void Score(benchmark::State& state, const Case* c, bool fast)
{
    Fixture& f = FixtureOf(*c);
    CWCrossValidation3::SetFastPath(fast);
    std::size_t n = 0;
    double check = 0.0;
    for (auto _ : state) {
        const double d = f.cv->CalculateDistance(f.sets[n++ % kSets], f.X);
        benchmark::DoNotOptimize(d);
        check += d;
    }
    CWCrossValidation3::SetFastPath(true);
    state.counters["scores/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(check);
}

// Console output plus the time per score of every case, for the closing table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                nanoseconds[r.benchmark_name()] = r.GetAdjustedRealTime() * Factor(r.time_unit);
    }

    void PrintRatios() const
    {
        std::printf("\n%-24s %16s %16s %10s\n", "scoring", "reference ns", "fast ns", "ratio");
        for (const Case& c : kCases) {
            const auto ref = nanoseconds.find(std::string(c.name) + "/Reference");
            const auto fast = nanoseconds.find(std::string(c.name) + "/Fast");
            if (ref == nanoseconds.end() || fast == nanoseconds.end()) continue;
            std::printf("%-24s %16.1f %16.1f %9.1fx\n", c.name, ref->second, fast->second, ref->second / fast->second);
        }
    }

private:
    static double Factor(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1.0;
        }
    }

    std::map<std::string, double> nanoseconds;
};

// The fast path must give the reference's bits on the benchmark data too.
bool SameScores()
{
    bool same = true;
    for (const Case& c : kCases) {
        Fixture& f = FixtureOf(c);
        for (int n = 0; n < 32; ++n) {
            CWCrossValidation3::SetFastPath(true);
            const double fast = f.cv->CalculateDistance(f.sets[n], f.X);
            const double ref = f.cv->CalculateDistanceReference(f.sets[n], f.X);
            if (fast != ref) {
                std::fprintf(stderr, "%s: set %d scores %.17g (fast) against %.17g (reference)\n", c.name, n, fast,
                             ref);
                same = false;
            }
        }
    }
    return same;
}

// ------------------------------------------------------------ the run pattern

using Clock = std::chrono::steady_clock;

double Nanoseconds(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

CWVectorArray<double> RealShapedData(int genes, int A, int B)
{
    Srand(12, 34, 56, 78);
    CWVectorArray<double> X(genes, A + B);
    for (int g = 1; g <= genes; ++g)
        for (int s = 1; s <= A + B; ++s) X[g][s] = 8.0 + Normal01() + (s > A && g % 50 == 0 ? 1.5 : 0.0);
    return X;
}

struct Pattern {
    double nsPerScore = 0.0;           // the scores alone
    double nsFirstAfterRenewal = 0.0;  // mean of the first scores after a renewal
    double nsCached = 0.0;             // mean of the others (a plan already made, its rows kept)
    long long scores = 0;
    long long renewals = 0;
};

// Descent on a pool of genes as the engines run it: start from a random set,
// propose a swap of one position against a free pool gene, fetch its row
// ahead, score, take the swap on a gain of one percent and then (renew true)
// renew the draws; a new start every `perStart` proposals.
Pattern RunPattern(CWCrossValidation3& cv, const CWVectorArray<double>& X, const std::vector<int>& pool, int setSize,
                   long long proposals, int perStart, bool renew, bool fast)
{
    CWCrossValidation3::SetFastPath(fast);
    Srand(3, 5, 7, 11);
    std::vector<int> order(pool);
    CWVector<int> set(setSize);
    Pattern out;
    double scoring = 0.0, first = 0.0;
    long long firsts = 0;
    double current = 0.0;
    bool afterRenewal = false;
    for (long long n = 0; n < proposals; ++n) {
        if (n % perStart == 0) {
            for (int i = 0; i < setSize; ++i) {
                const int r = i + static_cast<int>(Drand() * (order.size() - i));
                std::swap(order[i], order[r]);
                set[i + 1] = order[i];
            }
            current = cv.CalculateDistance(set, X);
        }
        const int leaving = static_cast<int>(Drand() * setSize);
        const int entering = setSize + static_cast<int>(Drand() * (order.size() - setSize));
        set[leaving + 1] = order[entering];
        cv.Prefetch(order[entering]);
        const Clock::time_point t0 = Clock::now();
        const double d = cv.CalculateDistance(set, X);
        const double ns = Nanoseconds(Clock::now() - t0);
        scoring += ns;
        if (afterRenewal) {
            first += ns;
            ++firsts;
            afterRenewal = false;
        }
        if (d - current >= 0.01 * current) {
            std::swap(order[leaving], order[entering]);
            current = d;
            if (renew) {
                cv.CreateNewCrossValidation(1, 1);
                ++out.renewals;
                afterRenewal = true;
            }
        } else {
            set[leaving + 1] = order[leaving];
        }
    }
    CWCrossValidation3::SetFastPath(true);
    out.scores = proposals;
    out.nsPerScore = scoring / static_cast<double>(proposals);
    out.nsFirstAfterRenewal = firsts ? first / static_cast<double>(firsts) : 0.0;
    out.nsCached = proposals > firsts ? (scoring - first) / static_cast<double>(proposals - firsts) : 0.0;
    return out;
}

// Stage 1 as one subsample scores it: the loop timed as a whole, since a
// score is too short for a clock around it.
double Stage1Pattern(CWCrossValidation3& cv, const CWVectorArray<double>& X, int setSize, long long proposals)
{
    const int genes = X.GetVectors();
    std::vector<int> order(genes);
    for (int g = 0; g < genes; ++g) order[g] = g + 1;
    Srand(3, 5, 7, 11);
    CWVector<int> set(setSize);
    double current = 0.0;
    double check = 0.0;
    const Clock::time_point t0 = Clock::now();
    for (long long n = 0; n < proposals; ++n) {
        if (n % 10000 == 0) {
            for (int i = 0; i < setSize; ++i) {
                const int r = i + static_cast<int>(Drand() * (genes - i));
                std::swap(order[i], order[r]);
                set[i + 1] = order[i];
            }
            current = cv.CalculateDistance(set, X);
        }
        const int leaving = static_cast<int>(Drand() * setSize);
        const int entering = setSize + static_cast<int>(Drand() * (genes - setSize));
        set[leaving + 1] = order[entering];
        cv.Prefetch(order[entering]);
        const double d = cv.CalculateDistance(set, X);
        check += d;
        if (d - current >= 0.01 * current) {
            std::swap(order[leaving], order[entering]);
            current = d;
        } else {
            set[leaving + 1] = order[leaving];
        }
    }
    const double ns = Nanoseconds(Clock::now() - t0) / static_cast<double>(proposals);
    benchmark::DoNotOptimize(check);
    return ns;
}

// The fused pass and the draw sums alone, on five rows of the plan's width
// used over and over.
double Floor(CWCrossValidation3& cv, const CWVectorArray<double>& X, const CWKernel2& kernel)
{
    CWVector<int> set(5);
    for (int i = 1; i <= 5; ++i) set[i] = i;
    cv.CalculateDistance(set, X);  // builds the plan
    CWFastDistance& fast = const_cast<CWFastDistance&>(cv.GetFastDistance());
    const int stride = (fast.GetPairs() + 3) / 4 * 4;
    std::vector<std::vector<double>> rows(5, std::vector<double>(stride));
    for (auto& r : rows)
        for (double& x : r) x = 0.25 + Drand();
    const double* ptrs[5];
    for (int i = 0; i < 5; ++i) ptrs[i] = rows[i].data();
    const int n = 20000;
    double check = 0.0;
    const Clock::time_point t0 = Clock::now();
    for (int k = 0; k < n; ++k) check += fast.ScoreRows(ptrs, 5, kernel);
    const double ns = Nanoseconds(Clock::now() - t0) / n;
    benchmark::DoNotOptimize(check);
    return ns;
}

struct Figure {
    const char* what;
    double value;
    const char* unit;
    const char* target;
    bool met;
};

void PrintFigures(const std::vector<Figure>& figures)
{
    std::printf("\n%-58s %14s   %s\n", "real-size scoring (medians)", "measured", "target");
    for (const Figure& f : figures)
        std::printf("%-58s %11.2f %-3s  %s%s\n", f.what, f.value, f.unit, f.target, f.met ? "" : "  (NOT MET)");
}

void RealSizeFigures()
{
    const int genes = 12625, A = 42, B = 37;
    const CWVectorArray<double> X = RealShapedData(genes, A, B);
    CWKernel2 kernel(1.0);
    const int rounds = 5;

    // Stage 2: a pool of 500 genes, 100 draws of 5 + 5, renewed after each accepted swap.
    std::vector<int> pool;
    for (int g = 1; g <= genes && pool.size() < 500; g += 25) pool.push_back(g);
    CWRowBudget budget2(CWRowBudget::Sizing::BySearch);
    CWCrossValidation3 cv2(A, B, 5, 5, 100, budget2);
    cv2.SetKernel(&kernel);
    cv2.SetCVLevel(1);
    budget2.SizeFor(0, cv2.RowBytesFor(static_cast<int>(pool.size())));
    std::vector<double> fast2, first2, cached2, floor2, ref2;
    long long renewals = 0, scores = 0;
    for (int r = 0; r < rounds; ++r) {
        const Pattern p = RunPattern(cv2, X, pool, 5, 60000, 5000, true, true);
        fast2.push_back(p.nsPerScore);
        first2.push_back(p.nsFirstAfterRenewal);
        cached2.push_back(p.nsCached);
        renewals = p.renewals;
        scores = p.scores;
        floor2.push_back(Floor(cv2, X, kernel));
    }
    for (int r = 0; r < 3; ++r) ref2.push_back(RunPattern(cv2, X, pool, 5, 600, 5000, true, false).nsPerScore);

    // Stage 1: one draw of 5 + 5 on all 12625 genes, against the 1000-gene, 10 + 10 case.
    const CWVectorArray<double> small = RealShapedData(1000, 10, 10);
    CWRowBudget budget1(CWRowBudget::Sizing::BySearch);
    CWCrossValidation3 cv1(A, B, 5, 5, 1, budget1);
    CWCrossValidation3 cvSmall(10, 10, 5, 5, 1, budget1);
    for (CWCrossValidation3* cv : {&cv1, &cvSmall}) {
        cv->SetKernel(&kernel);
        cv->SetCVLevel(0);
    }
    budget1.SizeFor(cv1.RowBytesFor(genes), 0);
    std::vector<double> fast1, small1, ref1, floor1;
    for (int r = 0; r < rounds; ++r) {
        Stage1Pattern(cv1, X, 5, 200000);  // rows made once, as in the first start of a subsample
        fast1.push_back(Stage1Pattern(cv1, X, 5, 2000000));
        Stage1Pattern(cvSmall, small, 5, 200000);
        small1.push_back(Stage1Pattern(cvSmall, small, 5, 2000000));
        floor1.push_back(Floor(cv1, X, kernel));
    }
    CWCrossValidation3::SetFastPath(false);
    for (int r = 0; r < 3; ++r) ref1.push_back(Stage1Pattern(cv1, X, 5, 200000));
    CWCrossValidation3::SetFastPath(true);

    // Stage 1 with used_slides 20 + 20: rows under one plan, with the budget
    // the search sizes, and with the former fixed 40 MB.
    auto remade = [&](CWRowBudget& budget) {
        CWCrossValidation3 cv(A, B, 20, 20, 1, budget);
        cv.SetKernel(&kernel);
        cv.SetCVLevel(0);
        budget.SizeFor(cv.RowBytesFor(genes), 0);
        Stage1Pattern(cv, X, 5, 400000);
        return cv.GetFastDistance().GetRowsRemade();
    };
    CWRowBudget sized(CWRowBudget::Sizing::BySearch);
    CWRowBudget fixed(CWRowBudget::kDefaultLimit);
    const long long remadeSized = remade(sized);
    const long long remadeFixed = remade(fixed);

    const double s2 = Median(fast2), f2 = Median(floor2), s1 = Median(fast1), b1 = Median(small1);
    const double firstAfter = Median(first2), cached = Median(cached2);
    char t2[96], t1[96], tr[96];
    std::snprintf(t2, sizeof t2, "at most 1.3 x the floor (%.2f us): %.2f x", f2 / 1000.0, s2 / f2);
    std::snprintf(t1, sizeof t1, "at most 2 x the 1000-gene score (%.1f ns): %.2f x", b1, s1 / b1);
    std::snprintf(tr, sizeof tr, "at most 3 x a cached score (%.2f us): %.2f x", cached / 1000.0, firstAfter / cached);
    PrintFigures({
        {"stage 2, fast path in the run pattern", s2 / 1000.0, "us", t2, s2 <= 1.3 * f2},
        {"stage 2, floor", f2 / 1000.0, "us", "", true},
        {"stage 2, plain loops in the run pattern", Median(ref2) / 1000.0, "us", "", true},
        {"stage 2, first score after a renewal (draws aside)", firstAfter / 1000.0, "us", tr, firstAfter <= 3 * cached},
        {"stage 1, 12625 genes, fast path in the run pattern", s1, "ns", t1, s1 <= 2 * b1},
        {"stage 1, 1000 genes of 10 + 10 slides, the same pattern", b1, "ns", "", true},
        {"stage 1, floor", Median(floor1), "ns", "", true},
        {"stage 1, plain loops in the run pattern", Median(ref1), "ns", "", true},
        {"used_slides 20 + 20: rows made again under one plan", static_cast<double>(remadeSized), "", "0",
         remadeSized == 0},
        {"  the same within a fixed 40 MB budget", static_cast<double>(remadeFixed), "", "", true},
    });
    std::printf(
        "(stage 2: %lld scores and %lld renewals a round; plain loops / fast: stage 2 %.1f x, stage 1 %.1f x)\n",
        scores, renewals, Median(ref2) / s2, Median(ref1) / s1);
}

}  // namespace

int main(int argc, char** argv)
{
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string(c.name) + "/Reference").c_str(), Score, &c, false)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string(c.name) + "/Fast").c_str(), Score, &c, true)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!SameScores()) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    RealSizeFigures();
    benchmark::Shutdown();
    return 0;
}
