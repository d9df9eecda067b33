// Caps benchmark: the counts that size stage 2 at their caps. A data set of
// 200 genes (10 + 10 slides) whose pool of candidate genes (8 subsamples of
// 5 genes) runs out after a few sets, 3 permutations, analysed by the
// executable in a child process per run:
//   - sets 10 and permutation_sets 10 (the reference of each layout);
//   - permutation_sets 1000000, in the single layout and in the per-task
//     layout on 4 threads (each permutation's search fails a million times
//     over, its lines kept until the permutation is committed);
//   - sets 1000000 (a million tested sets, which the classic files list),
//     alone and with permutation_sets 1000000.
// Each run reports its seconds, its peak memory (ru_maxrss), the bytes of its
// standard output, the "Not Fatal" reports written there and those the
// warning on standard error counts as left out, and the bytes of its
// classic files, beside the targets: standard output within the bound (10000
// reports of some 120 bytes per search, and the reference's lines), peak
// memory within 2x the reference of its layout (with sets 1000000, plus what
// the million sets kept take: 400 bytes each). A run longer than SECONDS is
// killed and shown as such. With ORVEX_BASELINE naming another executable
// (an earlier commit's), each run is repeated with it under the same bound.
//
//   orvex_bench_caps [SECONDS]   (default 300)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "search/WBrantSearch.h"
#include "search/WBrantUserI.h"
#include "stats/WRNG.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGenes = 200, kSlidesA = 10, kSlidesB = 10, kPermutations = 3;

std::string DataFile()
{
    CurrentStream() = CWRandomStream(12, 34, 56, 78);
    std::ostringstream os;
    os << kGenes << "  " << kSlidesA << "  " << kSlidesB << "\n";
    os.precision(10);
    for (int g = 1; g <= kGenes; ++g) {
        for (int s = 1; s <= kSlidesA + kSlidesB; ++s)
            os << " " << 8.0 + Normal01() + (s > kSlidesA && g % 20 == 0 ? 1.5 : 0.0);
        os << "\n";
    }
    return os.str();
}

std::string SearchFile()
{
    CWBrantUserI ui;
    ui.subsamples = 8;
    ui.stage1_searches_per_start = 200;
    ui.stage1_starts = 2;
    ui.stage2_searches_per_start = 200;
    ui.stage2_starts = 2;
    ui.permutations = kPermutations;
    std::ostringstream os;
    os << ui;
    return os.str();
}

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

long long SizeOf(const fs::path& p)
{
    std::error_code error;
    const auto n = fs::file_size(p, error);
    return error ? 0 : static_cast<long long>(n);
}

long long Occurrences(const std::string& text, const std::string& part)
{
    long long n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct Run {
    std::string name;
    std::vector<std::string> args;
    bool perTask = false;
    bool millionSets = false;
    bool reference = false;  // the run the others of its layout are held against
};

struct Figures {
    double seconds = 0.0;
    double peakMegabytes = 0.0;
    long long outBytes = 0;
    long long written = 0;  // "Not Fatal" reports on standard output
    long long leftOut = 0;  // as the warning counts them
    long long classicBytes = 0;
    bool killed = false;
    bool ok = false;
};

// The run in a folder of its own: the executable with standard output and
// standard error to files, killed after `bound` seconds.
Figures Measure(const fs::path& root, const std::string& tag, const char* exe, const Run& run, double bound)
{
    const fs::path dir = root / tag;
    fs::create_directories(dir);
    std::ofstream(dir / "b.marr", std::ios::binary) << DataFile();
    std::ofstream(dir / "b_UI.txt", std::ios::binary) << SearchFile();
    std::vector<std::string> words = {exe, "--quiet"};
    words.insert(words.end(), run.args.begin(), run.args.end());
    words.push_back("2");  // data without gene names
    words.push_back("b");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !std::freopen("stdout.txt", "w", stdout) ||
            !std::freopen("stderr.txt", "w", stderr))
            _exit(2);
        execv(exe, argv.data());
        _exit(2);
    }
    Figures f;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > bound) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            f.killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    f.ok = !f.killed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    f.outBytes = SizeOf(dir / "stdout.txt");
    // Counted in pieces: a run of the earlier executable may have written gigabytes.
    {
        std::ifstream in(dir / "stdout.txt", std::ios::binary);
        std::string line;
        while (std::getline(in, line)) f.written += line.find("::Not Fatal\r") != std::string::npos;
    }
    const std::string err = ReadText(dir / "stderr.txt");
    const std::string lead = "standard output leaves out ";
    const size_t at = err.find(lead);
    if (at != std::string::npos) f.leftOut = std::atoll(err.c_str() + at + lead.size());
    for (const char* file : {"b_Original.txt", "b_permutation.txt", "b_Report.txt"})
        f.classicBytes += SizeOf(dir / file);
    fs::remove_all(dir);  // a run of the earlier executable may leave gigabytes
    return f;
}

void Print(const std::string& name, const Figures& f, const Figures& reference, long long tested)
{
    const long long bound = CWBrantSearch::kReportsWritten;
    const long long outTarget = (1 + kPermutations) * bound * 150 + reference.outBytes;
    const double memoryTarget = 2.0 * reference.peakMegabytes + static_cast<double>(tested) * 400.0 / (1 << 20);
    std::printf(
        "%-44s %8.2f s%s %9.1f MB (target %7.1f: %s) %11lld B out (target %lld: %s) %7lld written %10lld left "
        "out %10lld B classic\n",
        name.c_str(), f.seconds, f.killed ? " killed" : (f.ok ? "       " : " FAILED"), f.peakMegabytes, memoryTarget,
        f.peakMegabytes <= memoryTarget ? "met" : "MISSED", f.outBytes, outTarget,
        f.outBytes <= outTarget ? "met" : "MISSED", f.written, f.leftOut, f.classicBytes);
}

}  // namespace

int main(int argc, char** argv)
{
    const double bound = argc > 1 ? std::atof(argv[1]) : 300.0;
    const fs::path root = fs::temp_directory_path() / ("orvex-bench-caps-" + std::to_string(getpid()));
    const std::vector<std::string> reference = {"--set", "sets=10", "--set", "permutation_sets=10"};
    const std::vector<std::string> perTask = {"--streams", "per-task", "--threads", "4"};
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Run> runs = {
        {"single: sets 10, permutation_sets 10", reference, false, false, true},
        {"single: permutation_sets 1000000", {"--set", "permutation_sets=1000000"}, false, false},
        {"single: sets 1000000", {"--set", "sets=1000000"}, false, true},
        {"single: both 1000000", {"--set", "sets=1000000", "--set", "permutation_sets=1000000"}, false, true},
        {"per-task x4: sets 10, permutation_sets 10", with(perTask, reference), true, false, true},
        {"per-task x4: permutation_sets 1000000", with(perTask, {"--set", "permutation_sets=1000000"}), true, false},
    };
    std::printf("Caps: %d genes, %d + %d slides, %d permutations; each run bounded to %.0f s\n", kGenes, kSlidesA,
                kSlidesB, kPermutations, bound);
    std::vector<std::pair<const char*, const char*>> executables = {{"this build", ORVEX_EXE}};
    if (const char* baseline = std::getenv("ORVEX_BASELINE")) executables.push_back({"ORVEX_BASELINE", baseline});
    for (const auto& [label, exe] : executables) {
        std::printf("\n%s (%s)\n", label, exe);
        Figures single;
        Figures tasks;
        for (size_t k = 0; k < runs.size(); ++k) {
            const Run& run = runs[k];
            const Figures f = Measure(root, std::to_string(k), exe, run, bound);
            if (run.reference) (run.perTask ? tasks : single) = f;
            Print(run.name, f, run.perTask ? tasks : single, run.millionSets ? 1000000 : 0);
        }
    }
    fs::remove_all(root);
    return 0;
}
