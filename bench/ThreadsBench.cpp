// Threads benchmark: the permutations of an analysis with the default search
// parameters on a real-size data set (12625 genes, 42 + 37 slides), in the
// per-task layout, run three ways, each in child processes:
//   threaded:     one process, N threads, P x N permutations;
//   independent:  N one-thread processes side by side, P permutations each
//                 (the same work; the machine's own limit for it);
//   one thread:   one process, one thread, P permutations.
// Only the permutations are timed (the search on the data as labelled comes
// first in every process); the independent processes' work is done when the
// last of them is done. It prints each way's throughput in permutations
// per second, threaded against independent (target at least 0.9), the
// speed-up over one thread, and the peak memory per extra thread beyond the
// one-thread peak (target at most 32 MB).
//
//   orvex_bench_threads [THREADS [PERMUTATIONS_PER_THREAD]]
// THREADS defaults to every core, PERMUTATIONS_PER_THREAD to 4.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/WTitleInputs.h"
#include "parallel/WPerTaskRun.h"
#include "search/WBrantSearch.h"
#include "search/WBrantUserI.h"
#include "stats/WRNG.h"

namespace fs = std::filesystem;

namespace {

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

fs::path Folder(const fs::path& root, const std::string& name, const std::string& data, int permutations)
{
    const fs::path dir = root / name;
    fs::create_directories(dir);
    std::ofstream(dir / "b.marr", std::ios::binary) << data;
    CWBrantUserI ui;
    ui.permutations = permutations;
    std::ostringstream p;
    p << ui;
    std::ofstream(dir / "b_UI.txt", std::ios::binary) << p.str();
    return dir;
}

struct Child {
    pid_t pid = 0;
    int pipe = -1;
};

// A child that analyses the folder's data and writes the seconds its
// permutations took to its pipe; its standard output is discarded.
Child Start(const fs::path& dir, int threads)
{
    int fds[2];
    if (::pipe(fds) != 0) std::exit(2);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (!std::freopen("/dev/null", "w", stdout)) _exit(2);
        CWBrantSearch search;
        CWTitleInputs::Load(search, (dir / "b").string(), 2);
        search.SetSeeds();
        search.StartOriginal();
        const auto start = std::chrono::steady_clock::now();
        RunPermutationsPerTask(search, threads);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (::write(fds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(2);
        _exit(0);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

struct Finished {
    double seconds = 0.0;
    double peakMegabytes = 0.0;
};

Finished Wait(const Child& child)
{
    Finished f;
    if (::read(child.pipe, &f.seconds, sizeof f.seconds) != sizeof f.seconds) f.seconds = -1.0;
    ::close(child.pipe);
    int status = 0;
    rusage usage{};
    wait4(child.pid, &status, 0, &usage);
    f.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) f.seconds = -1.0;
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    const unsigned cores = std::thread::hardware_concurrency();
    const int threads = argc > 1 ? std::atoi(argv[1]) : static_cast<int>(cores == 0 ? 1 : cores);
    const int perThread = argc > 2 ? std::atoi(argv[2]) : 4;
    if (threads < 1 || perThread < 1) {
        std::fprintf(stderr, "usage: orvex_bench_threads [THREADS [PERMUTATIONS_PER_THREAD]]\n");
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("orvex-bench-threads-" + std::to_string(getpid()));
    const std::string data = DataFile();
    const fs::path threadedDir = Folder(root, "threaded", data, perThread * threads);
    const fs::path singleDir = Folder(root, "single", data, perThread);
    std::vector<fs::path> independentDirs;
    for (int k = 0; k < threads; ++k)
        independentDirs.push_back(Folder(root, "independent" + std::to_string(k), data, perThread));

    std::printf("%d genes, %d + %d slides, default parameters; %d threads, %d permutations per thread\n", kGenes,
                kSlidesA, kSlidesB, threads, perThread);
    std::fflush(stdout);

    const Finished threaded = Wait(Start(threadedDir, threads));
    std::vector<Child> children;
    for (const fs::path& dir : independentDirs) children.push_back(Start(dir, 1));
    // The same work is done when the last of them is done.
    double independentSeconds = 0.0;
    double independentPeak = 0.0;
    bool ok = threaded.seconds > 0;
    for (const Child& c : children) {
        const Finished f = Wait(c);
        ok = ok && f.seconds > 0;
        independentSeconds = std::max(independentSeconds, f.seconds);
        independentPeak = std::max(independentPeak, f.peakMegabytes);
    }
    const double independentRate = perThread * threads / independentSeconds;
    const Finished single = Wait(Start(singleDir, 1));
    ok = ok && single.seconds > 0;
    fs::remove_all(root);
    if (!ok) {
        std::printf("a run failed\n");
        return 1;
    }

    const double threadedRate = perThread * threads / threaded.seconds;
    const double singleRate = perThread / single.seconds;
    std::printf("\n%-36s %14s %10s\n", "permutations", "per second", "peak MB");
    std::printf("%-36s %14.4f %10.1f\n", "threaded (one process)", threadedRate, threaded.peakMegabytes);
    std::printf("%-36s %14.4f %10.1f\n", "independent processes (peak of one)", independentRate, independentPeak);
    std::printf("%-36s %14.4f %10.1f\n", "one thread", singleRate, single.peakMegabytes);
    std::printf("\n%-36s %10.3f  (target >= 0.9)\n", "threaded / independent", threadedRate / independentRate);
    std::printf("%-36s %10.2fx\n", "speed-up over one thread", threadedRate / singleRate);
    if (threads > 1)
        std::printf("%-36s %10.1f MB  (target <= 32)\n", "peak memory per extra thread",
                    (threaded.peakMegabytes - single.peakMegabytes) / (threads - 1));
    return 0;
}
