// Runs on several threads give the bytes of one thread, in both layouts.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"

using namespace testsupport;

namespace {

// Every file of a run folder (the inputs included) and its standard output;
// the run record, whose times and worker counts differ by design, only by name.
struct Outcome {
    int status = -1;
    std::string out;
    std::map<std::string, std::string> files;
};

Outcome RunIn(const std::map<std::string, std::string>& inputs, const std::string& args, std::string* err = nullptr)
{
    TempDir dir;
    for (const auto& [name, text] : inputs) WriteFile(dir / name, text);
    const RunResult r = dir.Run(args);
    Outcome o{r.status, r.out, {}};
    for (const std::string& name : dir.Files())
        o.files[name] = name.ends_with("_run.json") ? std::string("(run record)") : ReadFile(dir / name);
    if (err) *err = r.err;
    return o;
}

// The same status, standard output and files; a difference is named, not printed whole.
void ExpectSame(const Outcome& a, const Outcome& b, const std::string& what)
{
    EXPECT_EQ(a.status, b.status) << what;
    EXPECT_TRUE(a.out == b.out) << what << ": standard output differs";
    std::set<std::string> names;
    for (const auto& [name, text] : a.files) names.insert(name);
    for (const auto& [name, text] : b.files) names.insert(name);
    for (const std::string& name : names)
        EXPECT_TRUE(a.files.count(name) && b.files.count(name) && a.files.at(name) == b.files.at(name))
            << what << ": " << name << " differs";
}

struct Analysis {
    std::string name;
    std::string mode;  // the classic mode argument
    SearchFile ui;
};

std::vector<Analysis> Analyses()
{
    std::vector<Analysis> cases;
    SearchFile descent;
    cases.push_back({"descent in both stages, names", "0", descent});
    SearchFile annealing;
    annealing.stage1_method = 0;
    annealing.stage2_method = 0;
    cases.push_back({"annealing in both stages, no names", "2", annealing});
    SearchFile mixed1 = descent;
    mixed1.stage2_method = 0;  // descent, then annealing
    cases.push_back({"descent then annealing", "0", mixed1});
    SearchFile mixed2 = descent;
    mixed2.stage1_method = 0;  // annealing, then descent
    cases.push_back({"annealing then descent", "0", mixed2});
    SearchFile failing = descent;
    failing.sets = 6;  // the pool runs out: "Not Fatal" reports and placeholders
    failing.permutation_sets = 6;
    cases.push_back({"sets whose starts fail", "0", failing});
    return cases;
}

std::map<std::string, std::string> AnalysisInputs(const Analysis& a)
{
    return {{"t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 5.0, a.mode == "0")}, {"t_UI.txt", a.ui.Text()}};
}

}  // namespace

TEST(Threads, SingleStreamGivesTheClassicBytesForEveryThreadCount)
{
    for (const Analysis& a : Analyses()) {
        SCOPED_TRACE(a.name);
        const Outcome classic = RunIn(AnalysisInputs(a), a.mode + " t");
        ASSERT_EQ(classic.status, 0) << classic.out;
        for (const char* threads : {"1", "2", "7"}) {
            std::string err;
            const Outcome o = RunIn(AnalysisInputs(a), std::string("-t ") + threads + " " + a.mode + " t", &err);
            ExpectSame(o, classic, threads);
            EXPECT_EQ(err.find("--streams"), std::string::npos) << err;
        }
    }
}

TEST(Threads, PerTaskGivesOneResultForEveryThreadCount)
{
    for (const Analysis& a : Analyses()) {
        SCOPED_TRACE(a.name);
        const Outcome classic = RunIn(AnalysisInputs(a), a.mode + " t");
        const Outcome one = RunIn(AnalysisInputs(a), "--streams per-task -t 1 " + a.mode + " t");
        ASSERT_EQ(one.status, 0) << one.out;
        // The search on the data as labelled is the classic one.
        EXPECT_EQ(one.files.at("t_Original.txt"), classic.files.at("t_Original.txt"));
        EXPECT_NE(one.out.find("   Permutation #  4\n"), std::string::npos);
        for (const char* threads : {"2", "7"})
            ExpectSame(RunIn(AnalysisInputs(a), std::string("--streams per-task -t ") + threads + " " + a.mode + " t"),
                       one, threads);
        if (a.name == "sets whose starts fail") {
            EXPECT_NE(one.out.find("::Not Fatal\r\n"), std::string::npos);
        }
    }
}

TEST(Threads, PerTaskStudyAndFailuresAsInSequence)
{
    SearchFile ui;
    ui.sets = 2;
    ui.permutations = 5;
    const std::map<std::string, std::string> study = {{"s_simu_UI.txt", SimulationParameters(5, 30, 1, 3)},
                                                      {"s_UI.txt", ui.Text()}};
    const Outcome one = RunIn(study, "--streams per-task 1 s");
    ASSERT_EQ(one.status, 0) << one.out;
    EXPECT_NE(one.out.find("Simulation # 5\n"), std::string::npos);
    EXPECT_NE(one.files.at("s_report.txt").find("#simulations:   \t5\r\n"), std::string::npos);
    for (const char* threads : {"2", "7"})
        ExpectSame(RunIn(study, std::string("--streams per-task -t ") + threads + " 1 s"), one, threads);

    // An engine that cannot start on the data as labelled: the same report
    // and status as in sequence, in either layout and on any thread count.
    SearchFile fatal;
    fatal.set_size = 31;
    const std::map<std::string, std::string> inputs = {{"t.marr", PlantedData(30, 8, 8, {4}, 5.0, true)},
                                                       {"t_UI.txt", fatal.Text()}};
    const Outcome classic = RunIn(inputs, "t");
    EXPECT_EQ(classic.status, 1);
    ExpectSame(RunIn(inputs, "--streams per-task -t 3 t"), classic, "per-task");
    ExpectSame(RunIn(inputs, "-t 3 t"), classic, "single");

    // A study whose analyses are fatal ends after the first simulation's lines.
    const std::map<std::string, std::string> fatalStudy = {{"s_simu_UI.txt", SimulationParameters(4, 30, 1, 3)},
                                                           {"s_UI.txt", fatal.Text()}};
    const Outcome seq = RunIn(fatalStudy, "--streams per-task -t 1 1 s");
    EXPECT_EQ(seq.status, 1);
    EXPECT_NE(seq.out.find("Simulation # 1\n"), std::string::npos);
    EXPECT_EQ(seq.out.find("Simulation # 2\n"), std::string::npos);
    ExpectSame(RunIn(fatalStudy, "--streams per-task -t 4 1 s"), seq, "fatal study");
}

// The renewals of the stage-2 draws at every level and frequency, in the
// stage-2 engine given (1 descent, 0 annealing), on threads: the bytes of one thread.
void ExpectRenewalsOnThreadsAsOnOne(int method)
{
    SearchFile ui;
    ui.stage2_method = method;
    ui.permutations = 2;
    const std::map<std::string, std::string> inputs = {{"t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 5.0, true)},
                                                       {"t_UI.txt", ui.Text()}};
    for (const int level : {-1, 0, 1, 2, 3})
        for (const int frequency : {0, 1, 3, -2}) {
            const std::string settings = "--set cross_validation_level=" + std::to_string(level) +
                                         " --set cross_frequency=" + std::to_string(frequency) + " ";
            SCOPED_TRACE(settings);
            const Outcome classic = RunIn(inputs, settings + "t");
            ASSERT_EQ(classic.status, 0) << classic.out;
            for (const char* threads : {"2", "7"})
                ExpectSame(RunIn(inputs, std::string("-t ") + threads + " " + settings + "t"), classic, threads);
        }
}

TEST(Threads, ClassicDescentOnThreadsAtEveryRenewalLevelAndFrequency) { ExpectRenewalsOnThreadsAsOnOne(1); }

TEST(Threads, ClassicAnnealingOnThreadsAtEveryRenewalLevelAndFrequency) { ExpectRenewalsOnThreadsAsOnOne(0); }

// A simulation study in the classic layout: every analysis of it on threads.
TEST(Threads, ClassicStudyOnThreadsGivesTheBytesOfOneThread)
{
    SearchFile ui;
    ui.sets = 2;
    ui.permutations = 3;
    const std::map<std::string, std::string> study = {{"s_simu_UI.txt", SimulationParameters(3, 30, 1, 3)},
                                                      {"s_UI.txt", ui.Text()}};
    const Outcome classic = RunIn(study, "1 s");
    ASSERT_EQ(classic.status, 0) << classic.out;
    EXPECT_NE(classic.out.find("Simulation # 3\n"), std::string::npos);
    for (const char* threads : {"1", "2", "7"})
        ExpectSame(RunIn(study, std::string("-t ") + threads + " 1 s"), classic, threads);
}
