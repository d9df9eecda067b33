// Classic-layout threads benchmark: the default analysis of a real-size data
// set (12625 genes, 42 + 37 slides) with one permutation, in the classic
// layout (one sequence of random numbers), on one thread and on THREADS
// threads (default: every core), each in a child process of its own, one
// after the other for ROUNDS rounds (default 3; the machine may be shared,
// so that its speed drifts), and the medians of the rounds compared:
//   - the seconds of stage 1 and of stage 2 (the search on the data as
//     labelled and the permutation together), of the search on the data as
//     labelled alone (what the per-task layout runs before its tasks) and of
//     the whole analysis, and the speed-up of each, beside its target;
//   - whether the reports and the lines on standard output are byte-identical;
//   - the share of the scores computed side by side that the walk threw away,
//     the proposals accepted from a round and those made the plain way;
//   - the peak memory of each, and their ratio beside its target.
// Then the figures that name the limit: the throughput of THREADS busy threads
// against one (the machine's own limit: it may be shared), the time of one
// round of the worker pool with nothing to do (the synchronisation per
// round), the throughput of scores on THREADS threads without rounds against
// one (the processor's own limit for them), and the time per number of the
// generator's serial draws.
//
//   orvex_bench_classicthreads [THREADS [ROUNDS]]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/WTitleInputs.h"
#include "search/WBrantSearch.h"
#include "search/WBrantUserI.h"
#include "stats/WCrossValidation3.h"
#include "stats/WKernel2.h"
#include "stats/WRNG.h"
#include "support/WOutput.h"
#include "support/WWorkerPool.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const int kGenes = 12625, kSlidesA = 42, kSlidesB = 37;

std::string DataFile()
{
    CurrentStream() = CWRandomStream(12, 34, 56, 78);
    std::ostringstream os;
    os << kGenes << "  " << kSlidesA << "  " << kSlidesB << "\n";
    os.precision(10);
    for (int g = 1; g <= kGenes; ++g) {
        for (int s = 1; s <= kSlidesA + kSlidesB; ++s)
            os << " " << 8.0 + Normal01() + (s > kSlidesA && g % 500 == 0 ? 1.5 : 0.0);
        os << "\n";
    }
    return os.str();
}

fs::path Folder(const fs::path& root, const std::string& name, const std::string& data)
{
    const fs::path dir = root / name;
    fs::create_directories(dir);
    std::ofstream(dir / "b.marr", std::ios::binary) << data;
    CWBrantUserI ui;
    ui.permutations = 1;
    std::ostringstream p;
    p << ui;
    std::ofstream(dir / "b_UI.txt", std::ios::binary) << p.str();
    return dir;
}

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Figures {
    double stage1 = 0.0;
    double stage2 = 0.0;
    double original = 0.0;  // the search on the data as labelled
    double whole = 0.0;
    long long scored = 0;
    long long walked = 0;
    long long rounds = 0;
    long long plain = 0;
    long long accepted = 0;
    double peakMegabytes = 0.0;
    bool ok = false;
};

// The analysis as StartSearch and Save run it, its stages timed apart; its
// lines on standard output go to b_stdout.txt.
Figures Analyse(const fs::path& dir, int threads)
{
    Figures f;
    const std::unique_ptr<CWWorkerPool> pool = threads > 1 ? std::make_unique<CWWorkerPool>(threads) : nullptr;
    std::ostringstream lines;
    CWOutputScope scope(lines);
    CWBrantSearch search;
    search.UseWorkerPool(pool.get());
    CWTitleInputs::Load(search, (dir / "b").string(), 2);
    search.SetSeeds();
    const bool descent1 = search.Parameters().DescentInStage1();
    const bool descent2 = search.Parameters().DescentInStage2();
    const auto whole = Clock::now();
    search.CreatePointers();
    auto start = Clock::now();
    descent1 ? search.SearchOriginal_OD1() : search.SearchOriginal_SA1();
    f.stage1 += Since(start);
    start = Clock::now();
    descent2 ? search.SearchOriginal_OD2() : search.SearchOriginal_SA2();
    f.stage2 += Since(start);
    search.OutputOriginal();
    f.original = Since(whole);
    for (int p = 1; p <= search.GetPermutations(); ++p) {
        Out() << "   Permutation #  " << p << std::endl;
        start = Clock::now();
        if (descent1)
            search.SearchPermuted_OD1();
        else
            search.SearchPermuted_SA1();
        f.stage1 += Since(start);
        start = Clock::now();
        descent2 ? search.SearchPermuted_OD2() : search.SearchPermuted_SA2();
        f.stage2 += Since(start);
        search.OutputPermuted();
    }
    search.FinishSearch();
    search.Save();
    f.whole = Since(whole);
    if (const CWSpeculativeMoves* moves = search.GetSpeculation()) {
        f.scored = moves->GetScored();
        f.walked = moves->GetWalked();
        f.rounds = moves->GetRounds();
        f.plain = moves->GetPlain();
        f.accepted = moves->GetAccepted();
    }
    std::ofstream(dir / "b_stdout.txt", std::ios::binary) << lines.str();
    f.ok = true;
    return f;
}

// The analysis in a child process, with its peak memory.
Figures InChild(const fs::path& dir, int threads)
{
    std::fflush(stdout);
    int fds[2];
    if (::pipe(fds) != 0) std::exit(2);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        const Figures f = Analyse(dir, threads);
        if (::write(fds[1], &f, sizeof f) != sizeof f) _exit(2);
        _exit(0);
    }
    ::close(fds[1]);
    Figures f;
    if (::read(fds[0], &f, sizeof f) != sizeof f) f.ok = false;
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    f.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    f.ok = f.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

// Work of `threads` busy threads for a second against that of one.
double BusyThroughput(int threads)
{
    auto run = [](int n) {
        std::atomic<bool> stop{false};
        std::vector<double> done(static_cast<std::size_t>(n) * 8, 0.0);
        std::vector<std::thread> workers;
        for (int t = 0; t < n; ++t)
            workers.emplace_back([&, t] {
                double x = 1.0;
                double count = 0.0;
                while (!stop.load(std::memory_order_relaxed)) {
                    for (int i = 0; i < 1000; ++i) x = std::sqrt(x + 1.0);
                    count += 1.0;
                }
                done[static_cast<std::size_t>(t) * 8] = count + x * 0.0;
            });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        stop = true;
        for (std::thread& w : workers) w.join();
        double sum = 0.0;
        for (int t = 0; t < n; ++t) sum += done[static_cast<std::size_t>(t) * 8];
        return sum;
    };
    const double one = run(1);
    return run(threads) / one;
}

// Scores a second of `threads` threads side by side, without rounds (each its
// own sets of five held rows), against one thread's: the stage-1 shape (one
// draw of 5 + 5 slides) or the stage-2 one (100 draws).
double ScoreThroughput(int threads, int draws)
{
    const int genes = 500;
    CWVectorArray<double> X(genes, kSlidesA + kSlidesB);
    CurrentStream() = CWRandomStream(1, 2, 3, 4);
    for (int g = 1; g <= genes; ++g)
        for (int s = 1; s <= kSlidesA + kSlidesB; ++s) X[g][s] = Normal01();
    CWKernel2 kernel(1.0);
    CWCrossValidation3 cv(kSlidesA, kSlidesB, 5, 5, draws);
    cv.SetKernel(&kernel);
    std::vector<int> all(genes);
    for (int g = 0; g < genes; ++g) all[g] = g + 1;
    std::vector<const double*> rows(genes);
    if (!cv.ReadyBesideOthers(X) || !cv.HoldRows(all.data(), genes, X, rows.data())) return 0.0;
    auto run = [&](int n) {
        std::atomic<bool> stop{false};
        std::vector<double> done(static_cast<std::size_t>(n) * 8, 0.0);
        std::vector<std::thread> workers;
        for (int t = 0; t < n; ++t)
            workers.emplace_back([&, t] {
                CWFastDistance::Scratch scratch;
                cv.FitScratch(scratch);
                unsigned x = 7919u * t + 1u;
                const double* set[5];
                double count = 0.0;
                double sum = 0.0;
                while (!stop.load(std::memory_order_relaxed)) {
                    for (const double*& row : set) {
                        x = x * 1103515245u + 12345u;
                        row = rows[(x >> 8) % genes];
                    }
                    sum += cv.ScoreHeldRows(set, 5, scratch);
                    count += 1.0;
                }
                done[static_cast<std::size_t>(t) * 8] = count + (sum > 1e300 ? 1.0 : 0.0);
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        stop = true;
        for (std::thread& w : workers) w.join();
        double total = 0.0;
        for (int t = 0; t < n; ++t) total += done[static_cast<std::size_t>(t) * 8];
        return total;
    };
    const double one = run(1);
    return run(threads) / one;
}

// Microseconds of one round of the pool with one empty item per thread.
double RoundMicroseconds(int threads)
{
    CWWorkerPool pool(threads);
    const CWWorkerPool::Work nothing = [](int, int, int) {};
    for (int r = 0; r < 1000; ++r) pool.Run(threads, 1, nothing);
    const int rounds = 20000;
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r) pool.Run(threads, 1, nothing);
    return Since(start) * 1e6 / rounds;
}

// Nanoseconds per number of the generator, one at a time and filled.
void DrawNanoseconds(double& next, double& fill)
{
    CWRNG g(12, 34, 56, 78);
    const int n = 20000000;
    double sum = 0.0;
    auto start = Clock::now();
    for (int k = 0; k < n; ++k) sum += g.Next();
    next = Since(start) * 1e9 / n;
    std::vector<double> buffer(2000);
    start = Clock::now();
    for (int k = 0; k < n / 2000; ++k) {
        g.Fill(buffer.data(), 2000);
        sum += buffer[k % 2000];
    }
    fill = Since(start) * 1e9 / n;
    if (sum < 0.0) std::printf("%f", sum);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The medians of a figure over the rounds, and the speed-up between them.
void Line(const char* what, const std::vector<Figures>& ones, const std::vector<Figures>& manys,
          double Figures::*figure, double target)
{
    std::vector<double> one, many;
    for (const Figures& f : ones) one.push_back(f.*figure);
    for (const Figures& f : manys) many.push_back(f.*figure);
    const double speedUp = Median(one) / Median(many);
    std::printf("%-44s %9.2f s %9.2f s %7.2fx  (target at least %.0fx)%s\n", what, Median(one), Median(many), speedUp,
                target, speedUp >= target ? "" : "  NOT MET");
}

}  // namespace

int main(int argc, char** argv)
{
    const unsigned cores = std::thread::hardware_concurrency();
    const int threads = argc > 1 ? std::atoi(argv[1]) : static_cast<int>(cores == 0 ? 1 : cores);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (threads < 2 || rounds < 1) {
        std::fprintf(stderr, "usage: orvex_bench_classicthreads [THREADS [ROUNDS]], THREADS at least 2\n");
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("orvex-bench-classic-" + std::to_string(getpid()));
    const std::string data = DataFile();
    const fs::path oneDir = Folder(root, "one", data);
    const fs::path manyDir = Folder(root, "many", data);
    std::printf(
        "%d genes, %d + %d slides, default parameters, one permutation, classic layout: 1 against %d threads, "
        "%d rounds\n",
        kGenes, kSlidesA, kSlidesB, threads, rounds);

    std::vector<Figures> ones, manys;
    bool same = true;
    for (int r = 0; r < rounds; ++r) {
        ones.push_back(InChild(oneDir, 1));
        manys.push_back(InChild(manyDir, threads));
        if (!ones.back().ok || !manys.back().ok) {
            fs::remove_all(root);
            std::printf("a run failed\n");
            return 1;
        }
        for (const char* file : {"b_Original.txt", "b_permutation.txt", "b_Report.txt", "b_stdout.txt"})
            same = same && ReadText(oneDir / file) == ReadText(manyDir / file);
        std::printf("round %d: whole analysis %.2f s on 1 thread, %.2f s on %d\n", r + 1, ones.back().whole,
                    manys.back().whole, threads);
        std::fflush(stdout);
    }
    fs::remove_all(root);

    std::printf("\n%-44s %11s %11s %8s\n", "medians", "1 thread", std::to_string(threads).append(" threads").c_str(),
                "speed-up");
    Line("whole analysis", ones, manys, &Figures::whole, 4.0);
    Line("stage 1 (data as labelled and permutation)", ones, manys, &Figures::stage1, 3.0);
    Line("stage 2 (data as labelled and permutation)", ones, manys, &Figures::stage2, 8.0);
    Line("search on the data as labelled", ones, manys, &Figures::original, 4.0);
    std::printf("%-44s %s\n", "reports and standard output byte-identical", same ? "yes" : "NO");
    const Figures& many = manys.back();
    const double thrown = many.scored > 0 ? 1.0 - static_cast<double>(many.walked) / many.scored : 0.0;
    std::printf("%-44s %.1f %% of %lld scores (%lld rounds, %.0f proposals a round)\n", "scores thrown away",
                100.0 * thrown, many.scored, many.rounds,
                many.rounds > 0 ? static_cast<double>(many.walked) / many.rounds : 0.0);
    std::printf("%-44s %lld accepted from a round; %lld proposals made the plain way (%.1f %%)\n", "the walk",
                many.accepted, many.plain,
                many.walked + many.plain > 0 ? 100.0 * many.plain / (many.walked + many.plain) : 0.0);
    std::vector<double> peakOne, peakMany;
    for (const Figures& f : ones) peakOne.push_back(f.peakMegabytes);
    for (const Figures& f : manys) peakMany.push_back(f.peakMegabytes);
    const double memory = Median(peakMany) / Median(peakOne);
    std::printf("%-44s %.1f MB against %.1f MB, %.2fx  (target at most 1.5x)%s\n", "peak memory", Median(peakMany),
                Median(peakOne), memory, memory <= 1.5 ? "" : "  NOT MET");

    double next = 0.0;
    double fill = 0.0;
    DrawNanoseconds(next, fill);
    std::printf("\nlimits:\n");
    std::printf("%-44s %.2fx of one thread\n", ("throughput of " + std::to_string(threads) + " busy threads").c_str(),
                BusyThroughput(threads));
    std::printf("%-44s %.2fx of one thread\n", "stage-1 scores, side by side without rounds",
                ScoreThroughput(threads, 1));
    std::printf("%-44s %.2fx of one thread\n", "stage-2 scores, side by side without rounds",
                ScoreThroughput(threads, 100));
    std::printf("%-44s %.2f us\n", "a round of the pool with nothing to do", RoundMicroseconds(threads));
    std::printf("%-44s %.2f ns (one at a time %.2f ns)\n", "a number of the generator, filled", fill, next);
    return 0;
}
