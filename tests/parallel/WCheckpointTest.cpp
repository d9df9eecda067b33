// A checkpoint that the run it resumes cannot have left is refused: one line
// on standard error naming the file and the field, status 1, and every file
// as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/StoppedRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

using Files = std::map<std::string, std::string>;

// Every file of the folder with its bytes.
Files Snapshot(const TempDir& dir)
{
    Files files;
    for (const std::string& name : dir.Files()) files[name] = ReadFile(dir / name);
    return files;
}

// The first line of text that starts with `head`, with its blank-separated
// token k (the line's first word is token 0) replaced by `to`.
std::string WithToken(const std::string& text, const std::string& head, std::size_t k, const std::string& to)
{
    const std::size_t at = text.find('\n' + head);
    const std::size_t begin = at == std::string::npos ? at : at + 1;
    EXPECT_NE(begin, std::string::npos) << head;
    if (begin == std::string::npos) return text;
    const std::size_t end = text.find('\n', begin);
    std::istringstream line(text.substr(begin, end - begin));
    std::vector<std::string> tokens;
    for (std::string t; line >> t;) tokens.push_back(t);
    EXPECT_LT(k, tokens.size()) << head;
    if (k >= tokens.size()) return text;
    tokens[k] = to;
    std::string joined;
    for (const std::string& t : tokens) joined += (joined.empty() ? "" : " ") + t;
    return text.substr(0, begin) + joined + text.substr(end);
}

std::string Token(const std::string& text, const std::string& head, std::size_t k)
{
    const std::size_t begin = text.find('\n' + head);
    if (begin == std::string::npos) return std::string();
    std::istringstream line(text.substr(begin + 1, text.find('\n', begin + 1) - begin - 1));
    std::string t;
    for (std::size_t i = 0; i <= k && line >> t; ++i) {}
    return t;
}

long long Committed(const std::string& text) { return std::stoll(Token(text, "committed ", 1)); }

std::string Before(const std::string& text, const std::string& line, const std::string& inserted)
{
    return Replaced(text, '\n' + line, '\n' + inserted + line);
}

struct Corruption {
    std::string what;
    std::function<std::string(const std::string&)> change;
    // What the refusal says after "orvex: TITLE_checkpoint: ".
    std::function<std::string(const std::string&)> message;
};

struct Kind {
    std::string name;
    Files inputs;
    std::string title;
    std::string args;
    std::string task;  // the start of a task's lines
    std::vector<Corruption> corruptions;
};

std::function<std::string(const std::string&)> Says(const std::string& message)
{
    return [message](const std::string&) { return message; };
}

Files Analysis(int permutations)
{
    SearchFile ui;
    ui.permutations = permutations;
    return {{"t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 5.0, true)}, {"t_UI.txt", ui.Text()}};
}

Files Study(int simulations)
{
    SearchFile ui;
    ui.sets = 2;
    ui.permutations = 5;
    return {{"s_simu_UI.txt", SimulationParameters(simulations, 30, 1, 3)}, {"s_UI.txt", ui.Text()}};
}

// The corruptions of the generator that both single-layout kinds share.
std::vector<Corruption> GeneratorCorruptions()
{
    return {
        {"a table entry off the generator's grid",
         [](const std::string& t) { return WithToken(t, "generator ", 1, "4fe25c4de0000000"); },
         Says("state: generator table entry 1 is 4fe25c4de0000000, not a multiple of 1/16777216 in [0, 1)")},
        {"a carry of 1", [](const std::string& t) { return WithToken(t, "generator ", 98, "3ff0000000000000"); },
         Says("state: generator carry is 3ff0000000000000")},
        {"another decrement", [](const std::string& t) { return WithToken(t, "generator ", 99, "3fdd33ee80000000"); },
         Says("state: generator decrement is 3fdd33ee80000000")},
        {"lags not 64 apart",
         [](const std::string& t) { return WithToken(t, "generator ", 101, Token(t, "generator ", 102)); },
         Says("state: generator lag positions")},
        {"a pending flag of 2", [](const std::string& t) { return WithToken(t, "generator ", 103, "2"); },
         Says("state: generator pending flag is 2, not in 0..1")},
    };
}

std::vector<Kind> Kinds()
{
    std::vector<Corruption> analysis = GeneratorCorruptions();
    const std::vector<Corruption> search = {
        {"a tested gene beyond the data", [](const std::string& t) { return WithToken(t, "tested ", 4, "100000"); },
         Says("state: tested set 1 position 1 is 100000, not in -3..30")},
        {"more tested sets than the parameters give",
         [](const std::string& t) { return WithToken(WithToken(t, "tested ", 1, "20000"), "tested ", 2, "20000"); },
         Says("state: tested sets: sets is 20000, where the run has 3")},
        {"a count beyond the permutations", [](const std::string& t) { return WithToken(t, "tested ", 8, "100000"); },
         [](const std::string& t) {
             return "state: tested set 1: count is 100000, not in 0.." + std::to_string(Committed(t));
         }},
        {"a loop of 2000000000 proposals", [](const std::string& t) { return WithToken(t, "loop ", 2, "2000000000"); },
         Says("state: stage-1 descent loop: proposals per run is 2000000000, where the parameters and the data give "
              "20")},
        {"a slide twice in the slide order",
         [](const std::string& t) { return WithToken(t, "cv ", 13, Token(t, "cv ", 12)); },
         Says("state: stage-1 cross-validation: slide order holds")},
        {"a lot of another size", [](const std::string& t) { return WithToken(t, "lot ", 1, "37"); },
         Says("state: stage-1 descent loop: slots is 37")},
        {"a pool gene beyond the data", [](const std::string& t) { return WithToken(t, "pool ", 3, "0"); },
         Says("state: stage-2 pool element 1 is 0, not in 1..30")},
        {"another permutation", [](const std::string& t) { return WithToken(t, "search ", 1, "999"); },
         [](const std::string& t) {
             return "state: search: permutation is 999, where the run has " + std::to_string(Committed(t));
         }},
        {"something after the state", [](const std::string& t) { return Before(t, "end\n", "extra 1\n"); },
         Says("state: something follows the state of the run")},
        {"the lines of another permutation",
         [](const std::string& t) { return Before(t, "state\n", "lines 25\n   Permutation #  999999\n"); },
         [](const std::string& t) { return "lines: not the lines of permutation " + std::to_string(Committed(t)); }},
        {"lines beyond the end of the file",
         [](const std::string& t) { return Before(t, "state\n", "lines 2000000000\n"); },
         Says("the checkpoint is cut short")},
    };
    analysis.insert(analysis.end(), search.begin(), search.end());
    const Corruption oneMoreCommitted = {
        "one committed permutation more than its outcomes",
        [](const std::string& t) { return WithToken(t, "committed ", 1, std::to_string(Committed(t) + 1)); },
        [](const std::string& t) {
            return "outcomes: " + std::to_string(Committed(t)) + " of them, where " + std::to_string(Committed(t) + 1) +
                   " permutations are committed";
        }};
    analysis.push_back(oneMoreCommitted);

    std::vector<Corruption> study = GeneratorCorruptions();
    const std::vector<Corruption> summary = {
        {"a set recovered in more simulations than ran",
         [](const std::string& t) { return WithToken(t, "evaluation ", 8, "1000000"); },
         [](const std::string& t) {
             return "state: summary: set 1 recovered is 1000000, not in 0.." + std::to_string(Committed(t));
         }},
        {"all sets recovered more often than set 1",
         [](const std::string& t) {
             return WithToken(WithToken(t, "evaluation ", 4, std::to_string(Committed(t))), "evaluation ", 8, "0");
         },
         Says("state: summary: set 1 recovered is 0, below all sets recovered")},
        {"a false discovery rate of 2",
         [](const std::string& t) { return WithToken(t, "evaluation ", 6, "4000000000000000"); },
         Says("state: summary: first false discovery rate is 4000000000000000, not in [0, 1]")},
        {"a summary of another count of simulations",
         [](const std::string& t) { return WithToken(t, "committed ", 1, std::to_string(Committed(t) + 1)); },
         [](const std::string& t) {
             return "state: summary: simulations is " + std::to_string(Committed(t)) + ", where the run has " +
                    std::to_string(Committed(t) + 1);
         }},
        {"an outcome in a study",
         [](const std::string& t) { return Replaced(t, "\noutcomes 0\n", "\noutcomes 1 4000000000000000\n"); },
         Says("outcomes: 1 of them, where")},
        {"more simulations committed than the study has",
         [](const std::string& t) { return WithToken(t, "committed ", 1, "1000"); },
         Says("committed is \"1000\", not a count of 1 to 100 simulations")},
    };
    study.insert(study.end(), summary.begin(), summary.end());

    const std::vector<Corruption> perTask = {
        oneMoreCommitted,
        {"a state where the layout keeps none",
         [](const std::string& t) { return Before(t, "end\n", "generator 1\n"); },
         Says("state: a per-task analysis keeps none")},
        {"no permutation committed", [](const std::string& t) { return WithToken(t, "committed ", 1, "0"); },
         Says("committed is \"0\", not a count of 1 to 1000 permutations")},
        {"an outcome of two digits", [](const std::string& t) { return WithToken(t, "outcomes ", 2, "12"); },
         [](const std::string& t) {
             return "outcomes: " + std::to_string(Committed(t)) + " declared, but the line does not hold that many";
         }},
    };

    return {
        {"single analysis", Analysis(1000), "t", "t", "   Permutation #  ", analysis},
        {"single study", Study(100), "s", "1 s", "Simulation # ", study},
        {"per-task analysis", Analysis(1000), "t", "--streams per-task t", "   Permutation #  ", perTask},
    };
}

}  // namespace

TEST(CheckpointRefused, EveryCorruptionNamedAndNothingChanged)
{
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        for (const auto& [name, text] : kind.inputs) WriteFile(dir / name, text);
        std::string out;
        ASSERT_EQ(StoppedRun(dir, kind.args, kind.task + "3\n", out), 143);
        const std::filesystem::path file = dir / (kind.title + "_checkpoint");
        const std::string checkpoint = ReadFile(file);
        ASSERT_FALSE(checkpoint.empty());
        for (const Corruption& c : kind.corruptions) {
            SCOPED_TRACE(c.what);
            WriteFile(file, c.change(checkpoint));
            const Files before = Snapshot(dir);
            const RunResult r = dir.Run("--resume " + kind.args);
            EXPECT_EQ(r.status, 1);
            const std::string head = "orvex: " + kind.title + "_checkpoint: ";
            EXPECT_EQ(r.err.rfind(head + c.message(checkpoint), 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
            EXPECT_TRUE(Snapshot(dir) == before) << "a refused resume changed a file";
        }
        // The checkpoint as the run left it is taken, and the run goes on
        // (until it is stopped again; the tests of the resume follow it to the end).
        WriteFile(file, checkpoint);
        const std::string next = kind.task + std::to_string(Committed(checkpoint) + 2) + "\n";
        std::string more;
        EXPECT_EQ(StoppedRun(dir, "--resume " + kind.args, next, more), 143);
        EXPECT_NE(more.find(next), std::string::npos);
    }
}

// A count declared beyond what the file holds is refused before anything is
// sized by it: 250,000,000 outcomes in a few hundred bytes under a limit of
// about 400 MB of address space.
TEST(CheckpointRefused, ACountBeyondTheFileAllocatesNothing)
{
    TempDir dir;
    for (const auto& [name, text] : Analysis(250000000)) WriteFile(dir / name, text);
    std::string out;
    ASSERT_EQ(StoppedRun(dir, "t", "   Permutation #  2\n", out), 143);
    const std::string text = ReadFile(dir / "t_checkpoint");
    const std::string header = text.substr(0, text.find("\ncommitted "));
    WriteFile(dir / "t_checkpoint",
              header + "\ncommitted 250000000\noutcomes 250000000 4000000000000000\nstate\nend\n");
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;  // the address sanitizer reserves more address space than the limit
#else
    const std::string limit = "ulimit -v 400000; ";
#endif
    const RunResult r = dir.Run("--resume t", "", limit);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("orvex: t_checkpoint: outcomes: 250000000 declared, but the line does not hold that many", 0),
              0u)
        << r.err;
}

TEST(CheckpointRefused, AFolderInItsPlaceIsNamedAsSuch)
{
    TempDir dir;
    for (const auto& [name, text] : Analysis(4)) WriteFile(dir / name, text);
    std::filesystem::create_directory(dir / "t_checkpoint");
    for (const char* options : {"", "--resume ", "--restart "}) {
        SCOPED_TRACE(options);
        const RunResult r = dir.Run(std::string(options) + "t");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("orvex: t_checkpoint: a folder of that name is in the way"), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_directory(dir / "t_checkpoint"));
    }
}

// A checkpoint that cannot be written (here: beyond the file-size limit, as
// on a full device) ends the run before the report it would describe is
// replaced: no TITLE_permutation.txt of a permutation that no checkpoint
// holds, no temporary file, and the same command then runs to the files of
// an uninterrupted run.
TEST(CheckpointWrite, AFailedCheckpointLeavesTheReportsItWouldDescribeAsTheyWere)
{
    TempDir whole, full;
    SearchFile ui;
    ui.permutations = 3;
    for (const TempDir* dir : {&whole, &full}) {
        WriteFile(*dir / "t.marr", PlantedData(20, 6, 6, {2, 5}, 4.0, true));
        WriteFile(*dir / "t_UI.txt", ui.Text());
    }
    ASSERT_EQ(whole.Run("--quiet t").status, 0);
    ASSERT_LT(ReadFile(whole / "t_permutation.txt").size(), 2048u);
    // 4 blocks of 512 bytes: the reports fit, the single layout's checkpoint
    // (the whole search state) does not.
    const RunResult failed = full.Run("--quiet t", "", "ulimit -f 4; trap '' XFSZ; ");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("t_checkpoint: the file cannot be written"), std::string::npos) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(full / "t_checkpoint"));
    EXPECT_FALSE(std::filesystem::exists(full / "t_permutation.txt"));
    for (const std::string& name : full.Files()) EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
    const RunResult again = full.Run("--quiet t");
    ASSERT_EQ(again.status, 0) << again.err;
    for (const char* name : {"t_Original.txt", "t_permutation.txt", "t_Report.txt", "t_null.tsv"})
        EXPECT_EQ(ReadFile(full / name), ReadFile(whole / name)) << name;
}
