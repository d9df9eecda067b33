// Import benchmark: the line reader and `orvex import` on two hostile inputs,
// each run in a child process whose seconds and peak memory (maximum
// resident set size) are measured:
//   a 300 MB line (a tab-separated header of one sample named by 300 MB of
//   "a"): refused at the 256 MiB line ceiling, and, with the ceiling raised,
//   read whole;
//   a gzip bomb: 1 GiB of NUL bytes compressed to about 1 MB, refused when it
//   expands beyond 200 times its size.
// A closing table sets each beside its targets: at most 3 seconds and 640 MB
// (the 300 MB line read whole holds the line twice: the reader's buffer and
// the line handed out).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "io/WLineReader.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTargetSeconds = 3.0;
constexpr double kTargetMegabytes = 640.0;

struct Outcome {
    double seconds = 0.0;
    double peakMegabytes = 0.0;
    bool ok = false;
};

// Runs `work` in a child process with its standard output and error
// discarded; its exit status 0 is the outcome expected.
Outcome InChild(const std::function<int()>& work)
{
    std::fflush(stdout);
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

// Every line of the file; 0 when it ends as expected: refused with a message
// holding `refusal`, or, when refusal is empty, read whole.
int ReadAll(const fs::path& file, const CWLineReader::Limits& limits, const std::string& refusal)
{
    try {
        CWLineReader in(file.string(), limits);
        std::size_t longest = 0;
        for (std::string line; in.Next(line);) longest = std::max(longest, line.size());
        return refusal.empty() && longest > 0 ? 0 : 3;
    } catch (const CWImportError& e) {
        const bool expected = !refusal.empty() && std::string(e.what()).find(refusal) != std::string::npos;
        if (!expected) std::fprintf(stderr, "%s\n", e.what());
        return expected ? 0 : 4;
    }
}

// orvex import of the file as a matrix; 0 when it is refused (status 1).
int Import(const fs::path& dir, const fs::path& matrix)
{
    if (chdir(dir.c_str()) != 0) return 2;
    if (!std::freopen("/dev/null", "w", stderr)) return 2;
    const std::string source = matrix.string();
    std::vector<const char*> args = {
        ORVEX_EXE,        "import", "t",         "--matrix", source.c_str(), "--samples", "s.tsv",
        "--group-column", "group",  "--control", "a",        "--treatment",  "b",         nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        execv(ORVEX_EXE, const_cast<char* const*>(args.data()));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1 ? 0 : 5;
}

void LongLineFile(const fs::path& p)
{
    std::ofstream out(p, std::ios::binary);
    out << "id\t";
    const std::string chunk(1 << 20, 'a');
    for (int k = 0; k < 300; ++k) out.write(chunk.data(), 1000000);
    out << "\n";
}

void GzipBomb(const fs::path& p)
{
    gzFile file = gzopen(p.c_str(), "wb9");
    const std::string zeros(1 << 20, '\0');
    for (int k = 0; k < 1024; ++k) gzwrite(file, zeros.data(), static_cast<unsigned>(zeros.size()));
    gzclose(file);
}

std::vector<std::pair<std::string, Outcome>> outcomes;

void Run(benchmark::State& state, const std::string& name, const std::function<int()>& work)
{
    for (auto _ : state) {
        const Outcome o = InChild(work);
        if (!o.ok) state.SkipWithError("not the outcome expected");
        state.SetIterationTime(o.seconds);
        state.counters["peak_MB"] = o.peakMegabytes;
        outcomes.emplace_back(name, o);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path dir = fs::temp_directory_path() / ("orvex-bench-import-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path line = dir / "line.tsv";
    const fs::path bomb = dir / "bomb.tsv.gz";
    LongLineFile(line);
    GzipBomb(bomb);
    std::ofstream(dir / "s.tsv") << "sample\tgroup\n";
    std::printf("inputs: a line of %.0f MB; a gzip bomb of %.2f MB expanding to 1024 MiB\n",
                static_cast<double>(fs::file_size(line)) / 1e6, static_cast<double>(fs::file_size(bomb)) / 1e6);

    CWLineReader::Limits raised;
    raised.maxLine = std::size_t{512} << 20;
    const std::vector<std::pair<std::string, std::function<int()>>> cases = {
        {"LineReader/Line300MB/Refused", [&] { return ReadAll(line, {}, "the line is longer than"); }},
        {"LineReader/Line300MB/ReadWhole", [&] { return ReadAll(line, raised, ""); }},
        {"LineReader/GzipBomb1GiB", [&] { return ReadAll(bomb, {}, "the compressed data expands"); }},
        {"Import/Line300MB", [&] { return Import(dir, line); }},
        {"Import/GzipBomb1GiB", [&] { return Import(dir, bomb); }},
    };
    for (const auto& [name, work] : cases)
        benchmark::RegisterBenchmark(name.c_str(), Run, name, work)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();

    bool met = true;
    std::printf("\n%-32s %9s %9s   targets: %.0f s, %.0f MB\n", "case", "seconds", "peak MB", kTargetSeconds,
                kTargetMegabytes);
    for (const auto& [name, o] : outcomes) {
        const bool good = o.ok && o.seconds <= kTargetSeconds && o.peakMegabytes <= kTargetMegabytes;
        met = met && good;
        std::printf("%-32s %9.2f %9.1f   %s\n", name.c_str(), o.seconds, o.peakMegabytes,
                    !o.ok  ? "NOT THE OUTCOME EXPECTED"
                    : good ? "met"
                           : "NOT MET");
    }
    fs::remove_all(dir);
    benchmark::Shutdown();
    return met ? 0 : 1;
}
