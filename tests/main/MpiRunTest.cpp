// orvex-mpi on three ranks gives the bytes of orvex on one process, counts
// its ranks in the run record, refuses the classic layout, stops as one
// process does when any rank is signalled (also while rank 0 searches the
// data as labelled), and ends with a non-zero status when a rank dies.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"

using namespace testsupport;

namespace {

const std::string kMpirun = std::string("'") + ORVEX_MPIRUN + "' --allow-run-as-root --oversubscribe -n 3 ";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    std::map<std::string, std::string> files;
};

// Runs `command` (a shell command line) in a fresh folder holding `inputs`;
// every file left there and the standard streams.
Outcome RunIn(const std::map<std::string, std::string>& inputs, const std::string& command)
{
    TempDir dir;
    for (const auto& [name, text] : inputs) WriteFile(dir / name, text);
    const std::string line = "cd '" + dir.path.string() + "' && " + command + " < /dev/null > .stdout 2> .stderr";
    const int raw = std::system(line.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = ReadFile(dir / ".stdout");
    o.err = ReadFile(dir / ".stderr");
    for (const std::string& name : dir.Files())
        if (name != ".stdout" && name != ".stderr") o.files[name] = ReadFile(dir / name);
    return o;
}

Outcome Orvex(const std::map<std::string, std::string>& inputs, const std::string& args)
{
    return RunIn(inputs, std::string("'") + ORVEX_EXE + "' " + args);
}

Outcome OrvexMpi(const std::map<std::string, std::string>& inputs, const std::string& args)
{
    return RunIn(inputs, kMpirun + "'" + ORVEX_MPI_EXE + "' " + args);
}

void ExpectSame(const Outcome& mpi, const Outcome& one)
{
    EXPECT_EQ(mpi.status, one.status) << mpi.err;
    EXPECT_TRUE(mpi.out == one.out) << "standard output differs:\n" << mpi.out << "\n----\n" << one.out;
    std::set<std::string> names;
    for (const auto& [name, text] : mpi.files) names.insert(name);
    for (const auto& [name, text] : one.files) names.insert(name);
    for (const std::string& name : names) {
        // The run record names the command line and the times of its run.
        if (name.ends_with("_run.json")) continue;
        EXPECT_TRUE(mpi.files.count(name) && one.files.count(name) && mpi.files.at(name) == one.files.at(name))
            << name << " differs or is missing";
    }
}

// The run record's count of ranks.
int RanksIn(const Outcome& o, const std::string& record)
{
    if (!o.files.count(record)) return -1;
    return nlohmann::json::parse(o.files.at(record))["ranks"].get<int>();
}

}  // namespace

TEST(MpiRun, AnAnalysisGivesTheBytesOfOneProcess)
{
    SearchFile ui;
    ui.permutations = 13;
    for (const char* mode : {"0", "2"}) {
        SCOPED_TRACE(mode);
        const std::map<std::string, std::string> inputs = {
            {"t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 5.0, std::string(mode) == "0")}, {"t_UI.txt", ui.Text()}};
        const Outcome one = Orvex(inputs, std::string("--streams per-task --threads 2 ") + mode + " t");
        ASSERT_EQ(one.status, 0) << one.out;
        ASSERT_NE(one.out.find("   Permutation #  13\n"), std::string::npos);
        const Outcome mpi = OrvexMpi(inputs, std::string("--streams per-task --threads 2 ") + mode + " t");
        ExpectSame(mpi, one);
        EXPECT_EQ(RanksIn(mpi, "t_run.json"), 3);
        EXPECT_EQ(RanksIn(one, "t_run.json"), 1);
        ExpectSame(OrvexMpi(inputs, std::string("--streams per-task ") + mode + " t"), one);
    }
}

TEST(MpiRun, AStudyGivesTheBytesOfOneProcess)
{
    SearchFile ui;
    ui.sets = 2;
    ui.permutations = 5;
    const std::map<std::string, std::string> study = {{"s_simu_UI.txt", SimulationParameters(7, 30, 1, 3)},
                                                      {"s_UI.txt", ui.Text()}};
    const Outcome one = Orvex(study, "--streams per-task --threads 2 1 s");
    ASSERT_EQ(one.status, 0) << one.out;
    ASSERT_NE(one.out.find("Simulation # 7\n"), std::string::npos);
    const Outcome mpi = OrvexMpi(study, "--streams per-task --threads 2 1 s");
    ExpectSame(mpi, one);
    EXPECT_EQ(RanksIn(mpi, "s_run.json"), 3);
}

TEST(MpiRun, AFailingTaskEndsTheRunAsInOneProcess)
{
    // Every analysis of the study cannot start: the first simulation's
    // "Fatal" report, its files, status 1, from whichever rank computed it.
    SearchFile fatal;
    fatal.set_size = 31;
    const std::map<std::string, std::string> study = {{"s_simu_UI.txt", SimulationParameters(6, 30, 1, 3)},
                                                      {"s_UI.txt", fatal.Text()}};
    const Outcome one = Orvex(study, "--streams per-task --threads 2 1 s");
    ASSERT_EQ(one.status, 1);
    ASSERT_NE(one.out.find("Fatal"), std::string::npos);
    ExpectSame(OrvexMpi(study, "--streams per-task --threads 2 1 s"), one);

    // On the data as labelled rank 0 alone fails, before any task.
    const std::map<std::string, std::string> analysis = {{"t.marr", PlantedData(30, 8, 8, {4}, 5.0, true)},
                                                         {"t_UI.txt", fatal.Text()}};
    ExpectSame(OrvexMpi(analysis, "--streams per-task t"), Orvex(analysis, "--streams per-task t"));
}

TEST(MpiRun, TheClassicLayoutIsRefusedAndTheVersionSaysMpi)
{
    const std::map<std::string, std::string> inputs = {{"t.marr", PlantedData(30, 8, 8, {4}, 5.0, true)},
                                                       {"t_UI.txt", SearchFile().Text()}};
    for (const char* args : {"t", "--threads 2 t", "--streams single t"}) {
        const Outcome o = OrvexMpi(inputs, args);
        EXPECT_EQ(o.status, 2) << args;
        EXPECT_NE(o.err.find("orvex: "), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("--streams per-task"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.files.size(), 2u) << "nothing written";
    }
    // A setting no field takes is refused before anything is read or said, as orvex refuses it.
    const std::map<std::string, std::string> study = {{"s_simu_UI.txt", SimulationParameters(2, 30, 1, 3)},
                                                      {"s_UI.txt", SearchFile().Text()}};
    for (const auto& [files, args] : {std::pair{inputs, "--set nothing=1 --streams per-task t"},
                                      std::pair{study, "--simulation-set nothing=1 --streams per-task 1 s"}}) {
        const Outcome unknown = OrvexMpi(files, args);
        EXPECT_EQ(unknown.status, 1) << args;
        EXPECT_EQ(unknown.err.rfind("orvex: --", 0), 0u) << unknown.err;
        EXPECT_NE(unknown.err.find("nothing=1: unknown name"), std::string::npos) << unknown.err;
        EXPECT_EQ(unknown.out, "") << args;
        EXPECT_EQ(unknown.files.size(), 2u) << args << ": nothing written";
    }
    const Outcome version = OrvexMpi({}, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "orvex 0.2.0 (with MPI)\n");
    EXPECT_EQ(Orvex({}, "--version").out, "orvex 0.2.0 (without MPI)\n");
}

TEST(MpiRun, ATitleThatAnotherRunHoldsIsRefusedByRankZero)
{
    // flock(1) holds t.lock for the command it runs, as a run of t does.
    const std::map<std::string, std::string> inputs = {{"t.marr", PlantedData(30, 8, 8, {4}, 5.0, true)},
                                                       {"t_UI.txt", SearchFile().Text()}};
    const Outcome held = RunIn(inputs, "flock t.lock " + kMpirun + "'" + ORVEX_MPI_EXE + "' --streams per-task t");
    EXPECT_EQ(held.status, 1);
    EXPECT_NE(held.err.find("orvex: t.lock: another run of t is running in this folder"), std::string::npos)
        << held.err;
    EXPECT_EQ(held.out, "");
    EXPECT_EQ(held.files.size(), 3u) << "nothing written but the holder's lock file";
    // A run that ends removes its lock file.
    const Outcome run = OrvexMpi(inputs, "--streams per-task t");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.files.count("t.lock"), 0u);
}

TEST(MpiRun, AStopOfAnyRankStopsTheRunAndAResumeEndsIt)
{
    // A scheduler's stop reaches every rank; a `kill` may reach one. Either
    // way rank 0 says where the run got to, its checkpoint holds that, and
    // --resume goes on to the bytes of one uninterrupted run.
    SearchFile ui;
    ui.sets = 2;
    ui.permutations = 5;
    const std::map<std::string, std::string> study = {{"s_simu_UI.txt", SimulationParameters(30, 30, 1, 3)},
                                                      {"s_UI.txt", ui.Text()}};
    const Outcome one = Orvex(study, "--streams per-task 1 s");
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string mpi = "'" + std::string(ORVEX_MPI_EXE) + "' --streams per-task";
    for (const std::string signalled : {"rank*.pid", "rank1.pid", "rank0.pid"}) {
        SCOPED_TRACE(signalled);
        // Each rank notes its process id; once the run is under way they are signalled.
        const std::string command =
            "{ " + kMpirun + "sh -c 'echo $$ > rank$OMPI_COMM_WORLD_RANK.pid; exec \"$0\" \"$@\"' " + mpi +
            " 1 s > run.out 2> run.err & m=$!; "
            "for i in $(seq 600); do [ -s rank0.pid ] && [ -s rank1.pid ] && [ -s rank2.pid ] && "
            "grep -q 'Simulation # 3' run.out && break; sleep 0.05; done; "
            "kill -TERM $(cat " +
            signalled + "); wait $m; echo $? > run.status; rm rank*.pid; " + kMpirun + mpi +
            " --resume 1 s > resume.out 2> resume.err; echo $? > resume.status; }";
        Outcome o = RunIn(study, command);
        ASSERT_TRUE(o.files.count("run.status")) << o.err;
        const int status = std::stoi(o.files.at("run.status"));
        if (status == 0) continue;  // it ended before the signal came; the resume refuses, nothing to compare
        EXPECT_EQ(status, 143) << o.files["run.err"];
        EXPECT_NE(o.files["run.err"].find("orvex: stopped by SIGTERM after "), std::string::npos) << o.files["run.err"];
        EXPECT_EQ(o.files["resume.status"], "0\n") << o.files["resume.err"];
        EXPECT_TRUE(o.files["run.out"] + o.files["resume.out"] == one.out)
            << "standard output of the two parts is not that of the whole run";
        for (const char* name : {"s_report.txt", "s.marr", "s_Original.txt", "s_permutation.txt", "s_simulation.tsv"})
            EXPECT_TRUE(o.files[name] == one.files.at(name)) << name << " differs";
        EXPECT_FALSE(o.files.count("s_checkpoint"));
    }
}

// A stop of another rank while rank 0 searches the data as labelled (the
// other ranks wait for their job) stops the run there, as one process does:
// status 143, nothing committed, and no rank that "cannot take part".
TEST(MpiRun, AStopOfAnotherRankDuringTheSearchOnTheDataStopsTheRun)
{
    SearchFile ui;
    ui.subsamples = 1000000;  // seconds of stage 1: the stop comes within it
    const std::map<std::string, std::string> analysis = {{"t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 5.0, true)},
                                                         {"t_UI.txt", ui.Text()}};
    for (const char* signalled : {"rank1.pid", "rank2.pid"}) {
        SCOPED_TRACE(signalled);
        const std::string command =
            "{ " + kMpirun + "sh -c 'echo $$ > rank$OMPI_COMM_WORLD_RANK.pid; exec \"$0\" \"$@\"' '" + ORVEX_MPI_EXE +
            "' --streams per-task t > run.out 2> run.err & m=$!; "
            "for i in $(seq 600); do [ -s rank0.pid ] && [ -s rank1.pid ] && [ -s rank2.pid ] && "
            "grep -q 'Original::Stage 1::Subsample # 2' run.out && break; sleep 0.05; done; "
            "kill -TERM $(cat " +
            std::string(signalled) + "); wait $m; echo $? > run.status; rm rank*.pid; }";
        Outcome o = RunIn(analysis, command);
        ASSERT_TRUE(o.files.count("run.status")) << o.err;
        EXPECT_EQ(std::stoi(o.files.at("run.status")), 143) << o.files["run.err"];
        EXPECT_NE(o.files["run.err"].find("orvex: stopped by SIGTERM before the first of 4 permutations was committed"),
                  std::string::npos)
            << o.files["run.err"];
        EXPECT_EQ(o.files["run.err"].find("cannot take part"), std::string::npos) << o.files["run.err"];
        EXPECT_FALSE(o.files.count("t_checkpoint"));
    }
}

TEST(MpiRun, ARankKilledMidRunEndsTheRun)
{
    SearchFile ui;
    ui.sets = 2;
    ui.permutations = 5;
    const std::map<std::string, std::string> study = {{"s_simu_UI.txt", SimulationParameters(100000, 30, 1, 3)},
                                                      {"s_UI.txt", ui.Text()}};
    // Rank 1 notes its process id; once the run is under way it is killed.
    const std::string command =
        "{ " + kMpirun +
        "sh -c 'if [ \"$OMPI_COMM_WORLD_RANK\" = 1 ]; then echo $$ > rank1.pid; fi; exec \"$0\" \"$@\"' '" +
        ORVEX_MPI_EXE +
        "' --streams per-task 1 s > run.out 2> run.err & m=$!; "
        "for i in $(seq 600); do [ -s rank1.pid ] && grep -q 'Simulation # 3' run.out && break; sleep 0.05; done; "
        "if [ -s rank1.pid ]; then kill -9 $(cat rank1.pid); else kill $m; fi; wait $m; echo $? > run.status; }";
    Outcome o = RunIn(study, command);
    ASSERT_TRUE(o.files.count("rank1.pid")) << "rank 1 never started: " << o.files["run.err"];
    ASSERT_TRUE(o.files.count("run.status")) << o.err;
    EXPECT_NE(std::stoi(o.files.at("run.status")), 0) << o.files["run.err"];
    EXPECT_FALSE(o.files["run.err"].empty());
    EXPECT_NE(o.files["run.out"].find("Simulation # 3"), std::string::npos);
    EXPECT_EQ(o.files["run.out"].find("Simulation # 100000"), std::string::npos);
}
