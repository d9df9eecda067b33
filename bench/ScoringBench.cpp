// Scoring benchmarks: the reference loops against the fast path, on the same
// data and gene sets in the same run. Each case runs as ".../Reference" and
// ".../Fast"; a closing table gives the time per score of both and their ratio.
#include <benchmark/benchmark.h>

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
    benchmark::Shutdown();
    return 0;
}
