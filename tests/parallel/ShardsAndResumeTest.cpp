// Shards merged, and runs stopped by a signal and resumed, give the files of
// one uninterrupted run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

void Write(const TempDir& dir, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, text] : files) WriteFile(dir / name, text);
}

void ExpectSameFiles(const TempDir& a, const TempDir& b, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        ASSERT_TRUE(std::filesystem::exists(a / name)) << name;
        EXPECT_TRUE(ReadFile(a / name) == ReadFile(b / name)) << name << " differs";
    }
}

std::map<std::string, std::string> Analysis(int permutations)
{
    SearchFile ui;
    ui.permutations = permutations;
    return {{"t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 5.0, true)}, {"t_UI.txt", ui.Text()}};
}

std::map<std::string, std::string> AnnealingAnalysis(int permutations)
{
    SearchFile ui;
    ui.permutations = permutations;
    ui.stage1_method = 0;
    ui.stage2_method = 0;
    return {{"t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 5.0, false)}, {"t_UI.txt", ui.Text()}};
}

std::map<std::string, std::string> Study(int simulations)
{
    SearchFile ui;
    ui.sets = 2;
    ui.permutations = 5;
    return {{"s_simu_UI.txt", SimulationParameters(simulations, 30, 1, 3)}, {"s_UI.txt", ui.Text()}};
}

// Runs orvex in dir, sends SIGTERM once standard output holds `after`, and
// returns the exit status; its standard output is kept in `out`.
int StoppedRun(const TempDir& dir, const std::string& args, const std::string& after, std::string& out)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
        execl("/bin/sh", "sh", "-c", (std::string("exec '") + ORVEX_EXE + "' " + args).c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    bool sent = false;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
        if (!sent && out.find(after) != std::string::npos) {
            kill(pid, SIGTERM);
            sent = true;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs orvex in dir and, once it has taken over the stop signals and worked a
// moment, sends it `signal`; returns the exit status, its standard error in `err`.
int SignalledRun(const TempDir& dir, const std::string& args, int signal, std::string& err)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(".stderr", "w", stderr)) _exit(127);
        execl("/bin/sh", "sh", "-c", (std::string("exec '") + ORVEX_EXE + "' " + args).c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    const unsigned long long bit = 1ULL << (signal - 1);
    for (int i = 0; i < 2000; ++i) {
        std::error_code error;
        const bool isOrvex = std::filesystem::read_symlink(proc + "/exe", error).filename() == "orvex";
        std::string status = ReadFile(proc + "/status");
        const std::size_t at = status.find("SigCgt:");
        if (isOrvex && at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) & bit)) break;
        usleep(5000);
    }
    usleep(300000);
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    err = ReadFile(dir / ".stderr");
    std::filesystem::remove(dir / ".stderr");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Shards, ThreeShardsMergedGiveTheWholeRun)
{
    TempDir whole, parts;
    Write(whole, Analysis(7));
    Write(parts, Analysis(7));
    ASSERT_EQ(whole.Run("--streams per-task -t 2 t").status, 0);
    for (const char* range : {"1-3", "4-5", "6-7"})
        ASSERT_EQ(parts.Run(std::string("--streams per-task --tasks ") + range + " t").status, 0) << range;
    // A shard writes its task file and nothing else.
    EXPECT_EQ(parts.Files(),
              (std::set<std::string>{"t.marr", "t_UI.txt", "t_tasks_1-3.tsv", "t_tasks_4-5.tsv", "t_tasks_6-7.tsv"}));
    const RunResult merged = parts.Run("merge t t_tasks_6-7.tsv t_tasks_1-3.tsv t_tasks_4-5.tsv");
    ASSERT_EQ(merged.status, 0) << merged.err;
    ExpectSameFiles(parts, whole,
                    {"t_Original.txt", "t_permutation.txt", "t_Report.txt", "t_sets.tsv", "t_set_genes.tsv",
                     "t_null.tsv", "t.html"});

    // What is missing, doubled or of another run is named and refused.
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {"merge t t_tasks_1-3.tsv t_tasks_6-7.tsv", "tasks 4-5 are in no shard"},
        {"merge t t_tasks_1-3.tsv t_tasks_4-5.tsv t_tasks_6-7.tsv t_tasks_1-3.tsv",
         "tasks 1-3 are in both t_tasks_1-3.tsv and t_tasks_1-3.tsv"},
        {"merge t t_tasks_1-3.tsv t_foreign.tsv t_tasks_6-7.tsv", "t_foreign.tsv: a shard of another run"},
        {"merge t t_UI.txt", "t_UI.txt: line 1: not a task file"},
    };
    TempDir other;
    Write(other, Analysis(7));
    WriteFile(other / "t_UI.txt", Replaced(SearchFile{}.Text(), "seed4: 78", "seed4: 79"));
    WriteFile(other / "t_UI.txt", Replaced(ReadFile(other / "t_UI.txt"), "permutations: 4", "permutations: 7"));
    ASSERT_EQ(other.Run("--streams per-task --tasks 4-5 t").status, 0);
    WriteFile(parts / "t_foreign.tsv", ReadFile(other / "t_tasks_4-5.tsv"));
    for (const Case& c : cases) {
        const RunResult r = parts.Run(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    EXPECT_EQ(parts.Run("--tasks 1-3 t").status, 2);  // shards belong to the per-task layout
    EXPECT_EQ(parts.Run("--streams per-task --tasks 6-8 t").status, 2);
}

TEST(Shards, AStudysSummaryFromItsShards)
{
    TempDir whole, parts;
    Write(whole, Study(5));
    Write(parts, Study(5));
    ASSERT_EQ(whole.Run("--streams per-task -t 3 1 s").status, 0);
    ASSERT_EQ(parts.Run("--streams per-task --tasks 1-2 1 s").status, 0);
    ASSERT_EQ(parts.Run("--streams per-task --tasks 3-5 1 s").status, 0);
    const RunResult merged = parts.Run("merge s s_tasks_3-5.tsv s_tasks_1-2.tsv");
    ASSERT_EQ(merged.status, 0) << merged.err;
    ExpectSameFiles(parts, whole, {"s_report.txt"});
}

TEST(Shards, AStoppedShardWritesNothingAndEndsAsAStoppedRun)
{
    struct Case {
        std::map<std::string, std::string> inputs;
        std::string args;
        int signal;
        int status;
        std::string shard;
    } cases[] = {
        {Analysis(100000), "--streams per-task -t 2 --tasks 1-100000 t", SIGTERM, 143, "t_tasks_1-100000.tsv"},
        {Analysis(100000), "--streams per-task --tasks 7-90000 t", SIGINT, 130, "t_tasks_7-90000.tsv"},
        {Study(100000), "--streams per-task -t 2 --tasks 1-100000 1 s", SIGTERM, 143, "s_tasks_1-100000.tsv"},
        {Study(100000), "--streams per-task --tasks 3-100000 1 s", SIGINT, 130, "s_tasks_3-100000.tsv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        Write(dir, c.inputs);
        std::string err;
        ASSERT_EQ(SignalledRun(dir, c.args, c.signal, err), c.status) << err;
        EXPECT_NE(err.find(std::string("orvex: stopped by ") + (c.signal == SIGTERM ? "SIGTERM" : "SIGINT")),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find(c.shard + " is not written"), std::string::npos) << err;
        // No shard file, no temporary file: the inputs alone.
        std::set<std::string> inputs;
        for (const auto& [name, text] : c.inputs) inputs.insert(name);
        EXPECT_EQ(dir.Files(), inputs);
    }
}

TEST(Resume, AStoppedRunGoesOnToTheFilesOfAnUninterruptedOne)
{
    struct Case {
        std::string name;
        std::map<std::string, std::string> inputs;
        std::string args;   // without --resume
        std::string after;  // the line after which SIGTERM is sent
        std::vector<std::string> files;
    } cases[] = {
        {"per-task analysis",
         Analysis(40),
         "--streams per-task -t 2 t",
         "   Permutation #  3\n",
         {"t_Original.txt", "t_permutation.txt", "t_Report.txt", "t_sets.tsv", "t_null.tsv", "t.html"}},
        {"single analysis, descent",
         Analysis(40),
         "t",
         "   Permutation #  3\n",
         {"t_Original.txt", "t_permutation.txt", "t_Report.txt", "t_sets.tsv", "t_null.tsv", "t.html"}},
        {"single analysis, annealing",
         AnnealingAnalysis(30),
         "2 t",
         "   Permutation #  3\n",
         {"t_Original.txt", "t_permutation.txt", "t_Report.txt", "t_sets.tsv", "t_null.tsv", "t.html"}},
        {"per-task study",
         Study(12),
         "--streams per-task -t 2 1 s",
         "Simulation # 2\n",
         {"s_report.txt", "s.marr", "s_Original.txt", "s_permutation.txt", "s_simulation.tsv", "s_simulation.html"}},
        {"single study",
         Study(12),
         "1 s",
         "Simulation # 2\n",
         {"s_report.txt", "s.marr", "s_Original.txt", "s_permutation.txt", "s_simulation.tsv", "s_simulation.html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir whole, stopped;
        Write(whole, c.inputs);
        Write(stopped, c.inputs);
        const RunResult all = whole.Run(c.args);
        ASSERT_EQ(all.status, 0);
        std::string first;
        const int status = StoppedRun(stopped, c.args, c.after, first);
        if (status == 0 && first.find(c.after) != std::string::npos) continue;  // it ended before the signal came
        ASSERT_EQ(status, 143);
        ASSERT_TRUE(std::filesystem::exists(stopped / (c.inputs.count("t.marr") ? "t_checkpoint" : "s_checkpoint")));

        // A plain run beside the checkpoint refuses; --resume goes on.
        const std::string title = c.inputs.count("t.marr") ? "t" : "s";
        const RunResult plain = stopped.Run(c.args);
        EXPECT_EQ(plain.status, 1);
        EXPECT_NE(plain.err.find("--resume"), std::string::npos);
        EXPECT_NE(plain.err.find("--restart"), std::string::npos);
        const RunResult rest = stopped.Run("--resume " + c.args);
        ASSERT_EQ(rest.status, 0) << rest.err;
        EXPECT_EQ(rest.err.find("/0, "), std::string::npos) << "progress without its total: " << rest.err;
        EXPECT_TRUE(first + rest.out == all.out) << "standard output of the two parts is not that of the whole run";
        ExpectSameFiles(stopped, whole, c.files);
        EXPECT_FALSE(std::filesystem::exists(stopped / (title + "_checkpoint")));
    }
}

TEST(Resume, ACheckpointOfAnotherRunIsRefused)
{
    TempDir dir;
    Write(dir, Analysis(40));
    std::string out;
    const std::string after = "   Permutation #  2\n";
    const int status = StoppedRun(dir, "--streams per-task -t 2 t", after, out);
    if (status == 0 && out.find(after) != std::string::npos)
        GTEST_SKIP() << "the run ended before the signal reached it";
    ASSERT_EQ(status, 143);
    WriteFile(dir / "t_UI.txt", Replaced(ReadFile(dir / "t_UI.txt"), "seed1: 12", "seed1: 13"));
    RunResult r = dir.Run("--resume --streams per-task t");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("other the search parameters or seeds"), std::string::npos) << r.err;
    r = dir.Run("--resume t");  // the other layout
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("layout"), std::string::npos) << r.err;
    // --restart removes it and runs anew; no checkpoint, nothing to resume.
    EXPECT_EQ(dir.Run("--restart --streams per-task t").status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "t_checkpoint"));
    r = dir.Run("--resume --streams per-task t");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("there is no checkpoint"), std::string::npos) << r.err;
}
