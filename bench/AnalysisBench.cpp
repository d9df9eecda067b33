// Whole-analysis benchmark: the analysis of a fixed 1000-gene, 10 + 10-slide
// data set with the default search parameters except 10 subsamples and 2
// permutations, run by the executable and, in child processes, by the same
// code with the fast scoring path on and off. Each run reports its seconds and
// its peak memory (maximum resident set size); a closing table gives the
// ratio and whether both paths wrote byte-identical reports. A last run
// measures the peak memory of a real-size data set (12625 genes, 80 slides)
// against the size of its expression matrix. With ORVEX_BASELINE naming the
// executable of an earlier commit, a real-size analysis (12625 genes, 42 + 37
// slides, the default parameters with one permutation, one thread, the
// `single` layout) is timed with it and with this build's executable, one
// after the other for three rounds, and their reports compared byte for byte.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/WTitleInputs.h"
#include "search/WBrantSearch.h"
#include "search/WBrantUserI.h"
#include "stats/WCrossValidation3.h"
#include "stats/WRNG.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    double seconds = 0.0;
    double peakMegabytes = 0.0;
    bool ok = false;
};

// Runs `work` in a child process with its standard output discarded.
Outcome InChild(const std::function<int()>& work)
{
    std::fflush(stdout);  // or the child writes out what is still buffered
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(2);
        _exit(work());
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Outcome o;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    o.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return o;
}

std::string DataFile(int genes, int a, int b)
{
    CurrentStream() = CWRandomStream(12, 34, 56, 78);  // the same data in every folder, no deviate pending
    std::ostringstream os;
    os << genes << "  " << a << "  " << b << "\n";
    os.precision(10);
    for (int g = 1; g <= genes; ++g) {
        for (int s = 1; s <= a + b; ++s) os << " " << 8.0 + Normal01() + (s > a && g % 50 == 0 ? 1.5 : 0.0);
        os << "\n";
    }
    return os.str();
}

void WriteText(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One analysis folder with its data and parameter files.
fs::path Folder(const std::string& name, int genes, int a, int b, const CWBrantUserI& ui)
{
    const fs::path dir = fs::temp_directory_path() / ("orvex-bench-" + std::to_string(getpid())) / name;
    fs::create_directories(dir);
    WriteText(dir / "b.marr", DataFile(genes, a, b));
    std::ostringstream p;
    p << ui;
    WriteText(dir / "b_UI.txt", p.str());
    return dir;
}

CWBrantUserI AnalysisParameters()
{
    CWBrantUserI ui;
    ui.subsamples = 10;
    ui.permutations = 2;
    return ui;
}

int AnalyseInProcess(const fs::path& dir, bool fast)
{
    CWCrossValidation3::SetFastPath(fast);
    CurrentStream() = CWRandomStream(12, 34, 56, 78);  // the state a fresh process starts with
    CWBrantSearch search;
    CWTitleInputs::Load(search, (dir / "b").string(), 2);
    search.SetSeeds();
    search.StartSearch();
    search.Save();
    return 0;
}

int RunExecutable(const fs::path& dir, const char* exe = ORVEX_EXE)
{
    if (chdir(dir.c_str()) != 0) return 2;
    execl(exe, exe, "2", "b", static_cast<char*>(nullptr));
    return 2;
}

double MedianSeconds(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Copies executable to path (same length for both executables compared).
fs::path CopyExecutable(const char* executable, const fs::path& path)
{
    fs::create_directories(path.parent_path());
    fs::copy_file(executable, path, fs::copy_options::overwrite_existing);
    return path;
}

// The baseline's and this build's whole analysis of real-size data, each in
// its folder, one after the other and alternating for three rounds, so that
// neither shares the processor's caches with the other and a drift of the
// machine's speed touches both; the medians are compared. Both run from
// copies at paths of the same length: where the stack starts moves with the
// path, and the baseline's speed alone moved by up to a quarter with it.
void CompareWithBaseline(const char* baseline)
{
    CWBrantUserI ui;
    ui.permutations = 1;
    const fs::path oldDir = Folder("baseline", 12625, 42, 37, ui);
    const fs::path newDir = Folder("current", 12625, 42, 37, ui);
    const fs::path oldExe = CopyExecutable(baseline, oldDir.parent_path() / "exe-old" / "orvex");
    const fs::path newExe = CopyExecutable(ORVEX_EXE, newDir.parent_path() / "exe-new" / "orvex");
    std::vector<double> oldSeconds, newSeconds;
    for (int round = 0; round < 3; ++round) {
        const Outcome oldRun = InChild([&] { return RunExecutable(oldDir, oldExe.c_str()); });
        const Outcome newRun = InChild([&] { return RunExecutable(newDir, newExe.c_str()); });
        if (!oldRun.ok || !newRun.ok) {
            std::printf("\nreal-size default analysis, one permutation: the %s run failed (%s)\n",
                        oldRun.ok ? "current" : "baseline", oldRun.ok ? ORVEX_EXE : baseline);
            return;
        }
        oldSeconds.push_back(oldRun.seconds);
        newSeconds.push_back(newRun.seconds);
    }
    bool same = true;
    for (const char* report : {"b_Original.txt", "b_permutation.txt", "b_Report.txt"})
        same = same && ReadText(oldDir / report) == ReadText(newDir / report);
    const double oldMedian = MedianSeconds(oldSeconds);
    const double newMedian = MedianSeconds(newSeconds);
    std::printf(
        "\nreal-size default analysis, one permutation (medians of 3 alternating runs): baseline %.1f s "
        "(%.1f, %.1f, %.1f), this build %.1f s (%.1f, %.1f, %.1f), %.2f x faster (target at least 1.3 x)%s; "
        "reports byte-identical: %s\n",
        oldMedian, oldSeconds[0], oldSeconds[1], oldSeconds[2], newMedian, newSeconds[0], newSeconds[1], newSeconds[2],
        oldMedian / newMedian, oldMedian >= 1.3 * newMedian ? "" : "  (NOT MET)", same ? "yes" : "NO");
}

std::map<std::string, Outcome> outcomes;

void Analysis(benchmark::State& state, const char* name, const std::function<int()>& work)
{
    for (auto _ : state) {
        const Outcome o = InChild(work);
        if (!o.ok) state.SkipWithError("the analysis failed");
        state.SetIterationTime(o.seconds);
        state.counters["peak_MB"] = o.peakMegabytes;
        outcomes[name] = o;
    }
}

const char* kReports[] = {"b_Original.txt", "b_permutation.txt", "b_Report.txt"};

}  // namespace

int main(int argc, char** argv)
{
    const CWBrantUserI ui = AnalysisParameters();
    const fs::path exeDir = Folder("executable", 1000, 10, 10, ui);
    const fs::path fastDir = Folder("fast", 1000, 10, 10, ui);
    const fs::path refDir = Folder("reference", 1000, 10, 10, ui);

    // Real size: one subsample and no permutation suffice for the peak, which
    // stage 2 reaches on its first set.
    CWBrantUserI big;
    big.subsamples = 100;
    big.stage1_starts = 1;
    big.stage1_searches_per_start = 2000;
    big.sets = 1;
    big.stage2_increments.ReSetSize(1);
    big.stage2_increments[1] = 0.8;
    big.stage2_starts = 5;
    big.stage2_searches_per_start = 2000;
    big.chosen_slides_from_A = 10;
    big.chosen_slides_from_B = 10;
    big.permutations = 0;
    const int bigGenes = 12625, bigA = 42, bigB = 38;
    const fs::path bigDir = Folder("realsize", bigGenes, bigA, bigB, big);

    benchmark::RegisterBenchmark("WholeAnalysis/Executable", Analysis, "exe", [&] { return RunExecutable(exeDir); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("WholeAnalysis/Fast", Analysis, "fast",
                                 [&] { return AnalyseInProcess(fastDir, true); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("WholeAnalysis/Reference", Analysis, "reference",
                                 [&] { return AnalyseInProcess(refDir, false); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("RealSizeMemory/Executable", Analysis, "realsize",
                                 [&] { return RunExecutable(bigDir); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();

    // The executable and the fast path in-process must agree, and the
    // reference with both, for every run that took place.
    bool identical = true;
    for (const char* report : kReports) {
        const std::string exe = ReadText(exeDir / report);
        for (const auto& [name, dir] : {std::pair<const char*, fs::path>{"fast", fastDir}, {"reference", refDir}}) {
            if (!outcomes.count(name)) continue;
            if (ReadText(dir / report) != exe) {
                std::printf("%s differs between the executable and the %s path\n", report, name);
                identical = false;
            }
        }
    }
    std::printf("\n%-28s %12s %12s\n", "whole analysis", "seconds", "peak MB");
    for (const char* name : {"exe", "fast", "reference"})
        if (outcomes.count(name))
            std::printf("%-28s %12.2f %12.1f\n", name, outcomes[name].seconds, outcomes[name].peakMegabytes);
    if (outcomes.count("fast") && outcomes.count("reference"))
        std::printf("%-28s %11.1fx\n", "reference / fast", outcomes["reference"].seconds / outcomes["fast"].seconds);
    std::printf("%-28s %12s\n", "reports byte-identical", identical ? "yes" : "NO");
    if (outcomes.count("realsize")) {
        const double matrixMB = static_cast<double>(bigGenes) * (bigA + bigB) * sizeof(double) / (1024.0 * 1024.0);
        std::printf(
            "real size %d genes x %d slides: peak %.1f MB, matrix %.1f MB, beyond the matrix %.1f MB (limit 64)\n",
            bigGenes, bigA + bigB, outcomes["realsize"].peakMegabytes, matrixMB,
            outcomes["realsize"].peakMegabytes - matrixMB);
    }
    // The runs change into their folders: a relative path is taken from here.
    if (const char* baseline = std::getenv("ORVEX_BASELINE")) CompareWithBaseline(fs::absolute(baseline).c_str());
    if (identical) fs::remove_all(exeDir.parent_path());
    benchmark::Shutdown();
    return identical ? 0 : 1;
}
