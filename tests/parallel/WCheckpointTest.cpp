// A checkpoint that the run it resumes cannot have left is refused: one line
// on standard error naming the file and the field, status 1, and every file
// as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "parallel/WCheckpoint.h"
#include "search/WBrantSearch.h"
#include "support/WOutput.h"
#include "testsupport/Expectations.h"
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
    // The map holds names as well as bytes, so comparing two snapshots also shows a file that was
    // added or removed.
    for (const std::string& name : dir.Files()) files[name] = ReadFile(dir / name);
    return files;
}

// The first line of text that starts with `head`, with its blank-separated
// token k (the line's first word is token 0) replaced by `to`.
std::string WithToken(const std::string& text, const std::string& head, std::size_t k, const std::string& to)
{
    // The search includes the line break before the line, so a head matches only at a line's start
    // and never on the first line of the text. A miss must stay npos, since adding 1 to it would
    // wrap to 0 and pass for a match.
    const std::size_t at = text.find('\n' + head);
    const std::size_t begin = at == std::string::npos ? at : at + 1;
    // The ASSERT macros return without a value and cannot be used in a function that returns a
    // string. The check is therefore recorded as a failure and the text goes back unchanged.
    EXPECT_NE(begin, std::string::npos) << head;
    if (begin == std::string::npos) return text;
    // The line must end in a line break: with end at npos, the substr(end) that puts the rest of
    // the text back would throw.
    const std::size_t end = text.find('\n', begin);
    std::istringstream line(text.substr(begin, end - begin));
    std::vector<std::string> tokens;
    for (std::string t; line >> t;) tokens.push_back(t);
    EXPECT_LT(k, tokens.size()) << head;
    if (k >= tokens.size()) return text;
    tokens[k] = to;
    std::string joined;
    // The tokens are joined by single blanks, so runs of blanks in the original line are not kept.
    for (const std::string& t : tokens) joined += (joined.empty() ? "" : " ") + t;
    return text.substr(0, begin) + joined + text.substr(end);
}

// Counts tokens as WithToken does, so a value read here can be written back there at another
// position. A missing line gives an empty string; a k past the end of the line gives its last
// token, because a failed read at the end leaves t as it was.
std::string Token(const std::string& text, const std::string& head, std::size_t k)
{
    const std::size_t begin = text.find('\n' + head);
    if (begin == std::string::npos) return std::string();
    std::istringstream line(text.substr(begin + 1, text.find('\n', begin + 1) - begin - 1));
    std::string t;
    for (std::size_t i = 0; i <= k && line >> t; ++i) {}
    return t;
}

// The signal reaches a stopped run at no exact point, so expected messages take their numbers from
// here instead of assuming a fixed count. Without a "committed" line, stoll gets an empty string
// and throws.
long long Committed(const std::string& text) { return std::stoll(Token(text, "committed ", 1)); }

// The inserted text must bring its own final line break, or it would run into the line it is put
// before.
std::string Before(const std::string& text, const std::string& line, const std::string& inserted)
{
    return Replaced(text, '\n' + line, '\n' + inserted + line);
}

// One way to spoil a stopped run's files, and the refusal it must lead to. The field file comes
// last and has a default, so entries that spoil the checkpoint leave it out and those that spoil
// the log end in kLog.
struct Corruption {
    std::string what;
    // The new text of the file (none: the file removed).
    std::function<std::optional<std::string>(const std::string&)> change;
    // What the refusal says after "orvex: TITLE" and file ": ", given the checkpoint.
    std::function<std::string(const std::string&)> message;
    std::string file = "_checkpoint";  // the file changed, after the title
};

// One kind of run with the corruptions tried on its files. The title begins the names of its input
// and output files, and task, followed by a number and a line break, is the output line at which
// the run is stopped.
struct Kind {
    std::string name;
    Files inputs;
    std::string title;
    std::string args;
    std::string task;  // the start of a task's lines
    std::vector<Corruption> corruptions;
};

// Wraps a message that does not depend on the checkpoint. The string is captured by value because
// the returned function outlives the argument. The test compares only the start of the error line,
// so a message may stop before values that are not worth fixing here.
std::function<std::string(const std::string&)> Says(const std::string& message)
{
    return [message](const std::string&) { return message; };
}

// The refusals for genes beyond the data expect the upper limit 30, so the size of this data and
// those messages have to change together.
Files Analysis(int permutations)
{
    SearchFile ui;
    ui.permutations = permutations;
    return {{"t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 5.0, true)}, {"t_UI.txt", ui.Text()}};
}

// The count of simulations is the upper limit that the refusal of too many committed simulations
// quotes, 100 in Kinds.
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
    // Token 0 is the word "generator", so tokens 1 to 97 come before the carry at 98 and the
    // decrement at 99. Real values are written as the 16 hexadecimal digits of their bits, hence
    // 3ff0000000000000 for a carry of 1. Copying token 102 over token 101 makes the two lag
    // positions equal, so they are 0 apart and not 64.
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

// The checkpoint with its block of the last task's lines replaced by `block`.
std::string WithLinesBlock(const std::string& text, const std::string& block)
{
    const std::size_t lines = text.find("\nlines ");
    const std::size_t state = text.find("\nstate\n");
    EXPECT_NE(lines, std::string::npos);
    EXPECT_NE(state, std::string::npos);
    if (lines == std::string::npos || state == std::string::npos) return text;
    return text.substr(0, lines + 1) + block + text.substr(state + 1);
}

// An analysis's log of outcomes: its identity lines (the run's id last),
// then a record of 45 bytes per committed permutation: the run's id, the
// permutation's number in 10 digits, its outcome's 16 hexadecimal digits.
const std::string kLog = "_checkpoint.outcomes";
const std::size_t kRecord = 45;

std::string WithoutLastRecord(const std::string& log) { return log.substr(0, log.size() - kRecord); }
std::string LastRecord(const std::string& log) { return log.substr(log.size() - kRecord); }
std::string RunOf(const std::string& text) { return Token(text, "run ", 1); }
// The log's line of record k (1-based): after the 7 lines of its identity.
std::string LineOfRecord(long long k)
{
    return "record " + std::to_string(k) + " (line " + std::to_string(7 + k) + ")";
}
std::string Padded(long long task)
{
    std::string digits = std::to_string(task);
    return std::string(10 - digits.size(), '0') + digits;
}
const std::string kRestart = "; --restart removes the checkpoint and its log and starts anew";

std::vector<Corruption> LogCorruptions()
{
    return {
        {"no log", [](const std::string&) { return std::optional<std::string>(); },
         [](const std::string& t) {
             return "there is no such file, where the checkpoint counts " + std::to_string(Committed(t)) +
                    " outcomes in it";
         },
         kLog},
        {"a log one record shorter than the checkpoint counts, and a torn record",
         [](const std::string& log) { return WithoutLastRecord(log) + "3ff00000"; },
         [](const std::string& t) {
             return "it holds " + std::to_string(Committed(t) - 1) + " whole records, where the checkpoint counts " +
                    std::to_string(Committed(t)) + " outcomes of committed permutations";
         },
         kLog},
        {"a record one byte too long",
         [](const std::string& log) {
             const std::size_t first = log.find("\nrun ");
             const std::size_t at = log.find('\n', first + 1) + 1;
             const std::string longer = log.substr(0, at) + "1" + log.substr(at);
             return longer.substr(0, longer.size() - 1);
         },
         Says(LineOfRecord(1) +
              " is not a run's id, a permutation's number in 10 digits and 16 hexadecimal digits, blank-separated" +
              kRestart),
         kLog},
        {"a record with a letter beyond f",
         [](const std::string& log) { return WithoutLastRecord(log) + LastRecord(log).substr(0, 43) + "g\n"; },
         [](const std::string& t) {
             return LineOfRecord(Committed(t)) +
                    " is not a run's id, a permutation's number in 10 digits and 16 hexadecimal digits, "
                    "blank-separated" +
                    kRestart;
         },
         kLog},
        // Records that another run of the title appended, or put out of their
        // order, are named by the first of them.
        {"a record of another run",
         [](const std::string& log) {
             return WithoutLastRecord(log) + "0123456789abcdef" + LastRecord(log).substr(16);
         },
         [](const std::string& t) {
             return LineOfRecord(Committed(t)) + " is of run 0123456789abcdef, not of run " + RunOf(t) +
                    " whose checkpoint counts it: another run of the same title appended it" + kRestart;
         },
         kLog},
        {"a record out of its order",
         [](const std::string& log) {
             const std::string last = LastRecord(log);
             return WithoutLastRecord(log) + last.substr(0, 17) + Padded(1000) + last.substr(27);
         },
         [](const std::string& t) {
             return LineOfRecord(Committed(t)) + " is of permutation 1000, where permutation " +
                    std::to_string(Committed(t)) + " belongs: the records are out of order" + kRestart;
         },
         kLog},
        {"a log that another run started",
         [](const std::string& log) { return Replaced(log, "\nrun ", "\nrun 0123456789abcdef\nx"); },
         [](const std::string& t) {
             return "the log is of run 0123456789abcdef, the checkpoint of run " + RunOf(t) +
                    ": another run of the same title started this log" + kRestart;
         },
         kLog},
        {"a log of the earlier form beside a checkpoint of this one",
         [](const std::string& log) {
             std::string earlier =
                 Replaced(log.substr(0, log.find("\nrun ") + 1), "orvex-outcomes 2", "orvex-outcomes 1");
             return earlier;
         },
         [](const std::string& t) {
             return "a log of the earlier form, without the run's id, where the checkpoint is of run " + RunOf(t) +
                    ": not this run's log" + kRestart;
         },
         kLog},
        {"a log of a run of other permutations",
         [](const std::string& log) { return Replaced(log, "\ntasks 1000\n", "\ntasks 10000\n"); },
         Says("the log is of a run with other the number of permutations"), kLog},
        {"a log of another layout",
         [](const std::string& log) {
             return log.find("per-task") == std::string::npos ? Replaced(log, "layout single", "layout per-task")
                                                              : Replaced(log, "layout per-task", "layout single");
         },
         Says("the log is of a run with other the layout"), kLog},
        {"a checkpoint in its place", [](const std::string&) { return std::string("orvex-checkpoint 2\n"); },
         Says("not a log of outcomes that orvex wrote"), kLog},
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
         [](const std::string& t) { return WithLinesBlock(t, "lines 25\n   Permutation #  999999\nwritten 0\n"); },
         [](const std::string& t) { return "lines: not the lines of permutation " + std::to_string(Committed(t)); }},
        {"lines beyond the end of the file",
         [](const std::string& t) { return WithLinesBlock(t, "lines 2000000000\n"); },
         Says("the checkpoint is cut short")},
        {"a flag of the lines that is neither 0 nor 1",
         [](const std::string& t) { return Replaced(t, "\nwritten 1\n", "\nwritten 2\n"); },
         Says("written: \"2\" is not 0 or 1")},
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
    const std::vector<Corruption> log = LogCorruptions();
    analysis.insert(analysis.end(), log.begin(), log.end());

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
         [](const std::string& t) {
             return WithLinesBlock(WithToken(t, "committed ", 1, std::to_string(Committed(t) + 1)), "");
         },
         [](const std::string& t) {
             return "state: summary: simulations is " + std::to_string(Committed(t)) + ", where the run has " +
                    std::to_string(Committed(t) + 1);
         }},
        {"an outcome in a study", [](const std::string& t) { return Replaced(t, "\noutcomes 0\n", "\noutcomes 1\n"); },
         [](const std::string& t) {
             return "outcomes: 1 of them, where " + std::to_string(Committed(t)) +
                    " simulations are committed (a study keeps none)";
         }},
        {"more simulations committed than the study has",
         [](const std::string& t) { return WithToken(t, "committed ", 1, "1000"); },
         Says("committed is \"1000\", not a count of 1 to 100 simulations")},
    };
    study.insert(study.end(), summary.begin(), summary.end());

    std::vector<Corruption> perTask = {
        oneMoreCommitted,
        {"a state where the layout keeps none",
         [](const std::string& t) { return Before(t, "end\n", "generator 1\n"); },
         Says("state: a per-task analysis keeps none")},
        {"no permutation committed", [](const std::string& t) { return WithToken(t, "committed ", 1, "0"); },
         Says("committed is \"0\", not a count of 1 to 1000 permutations")},
        {"a count of outcomes that is not one", [](const std::string& t) { return WithToken(t, "outcomes ", 1, "1x"); },
         Says("outcomes: \"1x\" is not a count")},
        {"a checkpoint of the earliest form without its outcomes",
         [](const std::string& t) {
             return Replaced(Replaced(t, "orvex-checkpoint 3\n", "orvex-checkpoint 1\n"), "\nrun " + RunOf(t), "");
         },
         [](const std::string& t) {
             return "outcomes: 0 of them, where " + std::to_string(Committed(t)) + " permutations are committed";
         }},
    };
    perTask.insert(perTask.end(), log.begin(), log.end());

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
        const std::filesystem::path logFile = dir / (kind.title + kLog);
        const std::string checkpoint = ReadFile(file);
        const bool study = kind.title == "s";
        const std::string log = ReadFile(logFile);
        ASSERT_FALSE(checkpoint.empty());
        // A study keeps no outcomes, an analysis one record per committed permutation.
        EXPECT_EQ(std::filesystem::exists(logFile), !study);
        if (!study) {
            EXPECT_EQ(log.rfind("orvex-outcomes 2\n", 0), 0u) << log;
            const std::string run = "\nrun " + RunOf(checkpoint) + "\n";
            EXPECT_EQ(log.size(), log.find(run) + run.size() + kRecord * Committed(checkpoint));
            EXPECT_EQ(LastRecord(log).substr(0, 28), RunOf(checkpoint) + " " + Padded(Committed(checkpoint)) + " ");
        }
        for (const Corruption& c : kind.corruptions) {
            SCOPED_TRACE(c.what);
            WriteFile(file, checkpoint);
            if (!study) WriteFile(logFile, log);
            const std::filesystem::path changed = dir / (kind.title + c.file);
            const std::optional<std::string> text = c.change(ReadFile(changed));
            if (text)
                WriteFile(changed, *text);
            else
                std::filesystem::remove(changed);
            const Files before = Snapshot(dir);
            const RunResult r = dir.Run("--resume " + kind.args);
            EXPECT_EQ(r.status, 1);
            const std::string head = "orvex: " + kind.title + c.file + ": ";
            EXPECT_EQ(r.err.rfind(head + c.message(checkpoint), 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
            EXPECT_TRUE(Snapshot(dir) == before) << "a refused resume changed a file";
        }
        // The checkpoint as the run left it is taken, and the run goes on
        // (until it is stopped again; the tests of the resume follow it to the
        // end). A record after those it counts, as a kill between a record and
        // the checkpoint leaves, and a torn one are cut off by the next record.
        WriteFile(file, checkpoint);
        if (!study) WriteFile(logFile, log + "0123456789abcdef 0000000999 3ff0000000000000\n3ff00");
        const std::string next = kind.task + std::to_string(Committed(checkpoint) + 2) + "\n";
        std::string more;
        EXPECT_EQ(StoppedRun(dir, "--resume " + kind.args, next, more), 143);
        EXPECT_NE(more.find(next), std::string::npos);
        if (study) continue;
        const std::string after = ReadFile(file);
        const std::string logAfter = ReadFile(logFile);
        EXPECT_GE(Committed(after), Committed(checkpoint) + 2);
        EXPECT_EQ(logAfter.size(), log.size() + kRecord * (Committed(after) - Committed(checkpoint)));
        EXPECT_EQ(logAfter.compare(0, log.size(), log), 0) << "the records of the stopped run changed";
    }
}

// A count declared beyond what the log holds is refused before anything is
// sized by it: 250,000,000 outcomes in a log of a few records under a limit
// of about 400 MB of address space.
TEST(CheckpointRefused, ACountBeyondTheFileAllocatesNothing)
{
    // The parameters really ask for 250000000 permutations, so the forged count is within the
    // range the run allows and only the log can contradict it.
    TempDir dir;
    for (const auto& [name, text] : Analysis(250000000)) WriteFile(dir / name, text);
    std::string out;
    ASSERT_EQ(StoppedRun(dir, "t", "   Permutation #  2\n", out), 143);
    const std::string text = ReadFile(dir / "t_checkpoint");
    // Keeps the identity lines that the run itself wrote. The line break cut off here returns at
    // the start of the forged part, whose state is empty.
    const std::string header = text.substr(0, text.find("\ncommitted "));
    WriteFile(dir / "t_checkpoint", header + "\ncommitted 250000000\noutcomes 250000000\nstate\nend\n");
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;  // the address sanitizer reserves more address space than the limit
#else
    // The unit of ulimit -v is 1024 bytes, so this allows about 410 million bytes, while 250000000
    // values of 8 bytes would need 2000 million.
    const std::string limit = "ulimit -v 400000; ";
#endif
    const RunResult r = dir.Run("--resume t", "", limit);
    EXPECT_EQ(r.status, 1);
    // How many records the log holds depends on when the signal came, so the message is checked in
    // two parts around that number.
    EXPECT_EQ(r.err.rfind("orvex: t_checkpoint.outcomes: it holds ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" whole records, where the checkpoint counts 250000000 outcomes"), std::string::npos) << r.err;
}

TEST(CheckpointRefused, AFolderInItsPlaceIsNamedAsSuch)
{
    TempDir dir;
    for (const auto& [name, text] : Analysis(4)) WriteFile(dir / name, text);
    std::filesystem::create_directory(dir / "t_checkpoint");
    // The folder must stop a plain start and a restart as well as a resume, and must still be
    // there afterwards.
    for (const char* options : {"", "--resume ", "--restart "}) {
        SCOPED_TRACE(options);
        const RunResult r = dir.Run(std::string(options) + "t");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("orvex: t_checkpoint: a folder of that name is in the way"), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_directory(dir / "t_checkpoint"));
    }
    // One in the place of its log: a restart does not start, a resume names it.
    std::string out;
    // The folder is empty, so remove can delete it. It has to go before a run can leave a real
    // checkpoint for the second half.
    std::filesystem::remove(dir / "t_checkpoint");
    ASSERT_EQ(StoppedRun(dir, "t", "   Permutation #  2\n", out), 143);
    // The file has to go first, because a folder cannot be created under a name that a file holds.
    std::filesystem::remove(dir / "t_checkpoint.outcomes");
    std::filesystem::create_directory(dir / "t_checkpoint.outcomes");
    for (const char* options : {"--resume ", "--restart "}) {
        SCOPED_TRACE(options);
        const RunResult r = dir.Run(std::string(options) + "t");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("orvex: t_checkpoint.outcomes: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("a folder of that name is in the way"), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_directory(dir / "t_checkpoint.outcomes"));
    }
}

// A checkpoint that cannot be written (here: beyond the file-size limit, as
// on a full device) ends the run before the report it would describe is
// replaced: no TITLE_permutation.txt of a permutation that no checkpoint
// holds, no temporary file, and the same command then runs to the files of
// an uninterrupted run.
TEST(CheckpointWrite, AFailedCheckpointLeavesTheReportsItWouldDescribeAsTheyWere)
{
    // The run in whole has no limit and supplies the files to compare with; full gets the same
    // inputs and the limited run.
    TempDir whole, full;
    SearchFile ui;
    ui.permutations = 3;
    for (const TempDir* dir : {&whole, &full}) {
        WriteFile(*dir / "t.marr", PlantedData(20, 6, 6, {2, 5}, 4.0, true));
        WriteFile(*dir / "t_UI.txt", ui.Text());
    }
    ASSERT_EQ(whole.Run("--quiet t").status, 0);
    // Guards the setup: the limit below is 4 * 512 = 2048 bytes, and a larger report would hit it
    // itself, so the failure would no longer be the checkpoint's.
    ASSERT_LT(ReadFile(whole / "t_permutation.txt").size(), 2048u);
    // 4 blocks of 512 bytes: the reports fit, the single layout's checkpoint
    // (the whole search state) does not.
    const RunResult failed = full.Run("--quiet t", "", "ulimit -f 4; trap '' XFSZ; ");
    // Because the shell ignores XFSZ, a write past the limit fails with an error the program can
    // report. Under the signal's default action the process would be killed, with neither this
    // status nor the message.
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("t_checkpoint: the file cannot be written"), std::string::npos) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(full / "t_checkpoint"));
    EXPECT_FALSE(std::filesystem::exists(full / "t_checkpoint.outcomes")) << "a log that no checkpoint counts";
    EXPECT_FALSE(std::filesystem::exists(full / "t_permutation.txt"));
    for (const std::string& name : full.Files()) EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
    // The same command without the limit and without --resume, since the failed run left no
    // checkpoint to go on from.
    const RunResult again = full.Run("--quiet t");
    ASSERT_EQ(again.status, 0) << again.err;
    for (const char* name : {"t_Original.txt", "t_permutation.txt", "t_Report.txt", "t_null.tsv"})
        EXPECT_EQ(ReadFile(full / name), ReadFile(whole / name)) << name;
}

// A file at the end of the run that cannot be written (the page, beyond a
// file-size limit whose SIGXFSZ orvex takes as a failed write) ends the run
// with status 1, the file named and the checkpoint kept with every
// permutation; --resume then writes the final files again without running
// any permutation again, and the two parts' standard output is that of an
// uninterrupted run, every line once.
TEST(CheckpointWrite, AFailureAtTheEndKeepsEveryPermutationForTheResume)
{
    for (const char* args : {"t", "--streams per-task -t 2 t"}) {
        SCOPED_TRACE(args);
        TempDir whole, full;
        for (const TempDir* dir : {&whole, &full})
            for (const auto& [name, text] : Analysis(6)) WriteFile(*dir / name, text);
        const RunResult all = whole.Run(args);
        ASSERT_EQ(all.status, 0);
        ASSERT_GT(ReadFile(whole / "t.html").size(), 16384u);
        ASSERT_LT(ReadFile(whole / "t_Report.txt").size(), 8192u);
        // 32 blocks of 512 bytes: the checkpoint, the log and the report fit, the page does not.
        const RunResult failed = full.Run(args, "", "ulimit -f 32; ");
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.err.find("orvex: t.html: the file cannot be written"), std::string::npos) << failed.err;
        EXPECT_NE(failed.err.find("\norvex: t_checkpoint is kept and holds all 6 permutations: once the files can be "
                                  "written, the same command with --resume writes the final files again without "
                                  "running any of them again\n"),
                  std::string::npos)
            << failed.err;
        EXPECT_TRUE(std::filesystem::exists(full / "t_checkpoint"));
        for (const std::string& name : full.Files()) EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
        const RunResult rest = full.Run("--resume " + std::string(args));
        ASSERT_EQ(rest.status, 0) << rest.err;
        EXPECT_EQ(rest.out.find("   Permutation #  "), std::string::npos) << "a permutation run again";
        EXPECT_TRUE(failed.out + rest.out == all.out) << "standard output is not that of the whole run";
        for (const char* name : {"t_Original.txt", "t_permutation.txt", "t_Report.txt", "t_sets.tsv", "t_set_genes.tsv",
                                 "t_null.tsv", "t.html"})
            EXPECT_EQ(ReadFile(full / name), ReadFile(whole / name)) << name;
        EXPECT_EQ(ReadFile(full / "t_run.json").find("\"partial\": true"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(full / "t_checkpoint"));
        EXPECT_FALSE(std::filesystem::exists(full / "t_checkpoint.outcomes"));
    }
}

// A link planted where the log goes (after the run's up-front check) is not
// followed: the first commit fails, naming the log, and the link's target
// stays as it was.
TEST(CheckpointWrite, TheLogIsNeverWrittenThroughALink)
{
    TempDir dir;
    WriteFile(dir / "victim", "the owner's file\n");
    const std::string name = (dir / "t_checkpoint").string();
    std::filesystem::create_symlink(dir / "victim", CWCheckpoint::LogName(name));
    CWCheckpoint checkpoint(name, CWRunIdentity{"analysis 0", "per-task", "d", "p", 3});
    const CWBrantSearch search;
    std::string err;
    {
        CerrCapture capture;
        EXPECT_THROW(checkpoint.PermutationDone(search, 1, 0.5), CWFatalStop);
        err = capture.Text();
    }
    EXPECT_NE(err.find("t_checkpoint.outcomes: the file cannot be written"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(dir / "victim"), "the owner's file\n");
    EXPECT_FALSE(std::filesystem::exists(name));
}

// Checkpoints of the earlier forms, left by a stopped run of an earlier
// orvex, go on to the files and standard output of an uninterrupted run: the
// last release's (a log whose records carry no run's id) and the one before
// (its outcomes on its own "outcomes" line, no log). The resume writes them
// again in this form, the log with its records, before it goes on.
TEST(CheckpointResume, TheEarlierFormsGoOn)
{
    for (const bool withLog : {true, false})
        for (const char* args : {"t", "--streams per-task -t 2 t"}) {
            SCOPED_TRACE(std::string(withLog ? "the last release's form, " : "the earliest form, ") + args);
            SearchFile ui;
            ui.permutations = 30;
            TempDir whole, stopped;
            for (const TempDir* dir : {&whole, &stopped}) {
                WriteFile(*dir / "t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 5.0, true));
                WriteFile(*dir / "t_UI.txt", ui.Text());
            }
            const RunResult all = whole.Run(args);
            ASSERT_EQ(all.status, 0);
            std::string first;
            const int status = StoppedRun(stopped, args, "   Permutation #  3\n", first);
            if (status == 0) continue;  // it ended before the signal came
            ASSERT_EQ(status, 143);
            // The earlier forms: no run's id, no lines known to be written.
            const std::string text = ReadFile(stopped / "t_checkpoint");
            const std::string log = ReadFile(stopped / "t_checkpoint.outcomes");
            const std::string run = "\nrun " + RunOf(text);
            std::string earlier = WithLinesBlock(Replaced(text, run, ""), "");
            const std::size_t header = log.find(run + "\n") + run.size() + 1;
            std::string bits;
            for (std::size_t at = header; at + kRecord <= log.size(); at += kRecord) bits += log.substr(at + 28, 17);
            std::filesystem::remove(stopped / "t_checkpoint.outcomes");
            if (withLog) {
                earlier = Replaced(earlier, "orvex-checkpoint 3\n", "orvex-checkpoint 2\n");
                WriteFile(
                    stopped / "t_checkpoint.outcomes",
                    Replaced(log.substr(0, log.find(run) + 1), "orvex-outcomes 2\n", "orvex-outcomes 1\n") + bits);
            } else {
                std::string inline_;
                for (std::size_t at = 0; at < bits.size(); at += 17) inline_ += " " + bits.substr(at, 16);
                const std::size_t outcomes = earlier.find("\noutcomes ") + 1;
                const std::size_t end = earlier.find('\n', outcomes);
                earlier = Replaced(earlier.substr(0, end), "orvex-checkpoint 3\n", "orvex-checkpoint 1\n") + inline_ +
                          earlier.substr(end);
            }
            WriteFile(stopped / "t_checkpoint", earlier);
            // A second stop after the resume leaves the checkpoint in this form.
            std::string second;
            const int again = StoppedRun(stopped, std::string("--resume ") + args, "   Permutation #  6\n", second);
            ASSERT_TRUE(again == 143 || again == 0);
            if (again == 143) {
                const std::string converted = ReadFile(stopped / "t_checkpoint");
                EXPECT_EQ(converted.rfind("orvex-checkpoint 3\n", 0), 0u) << converted;
                EXPECT_EQ(ReadFile(stopped / "t_checkpoint.outcomes").rfind("orvex-outcomes 2\n", 0), 0u);
                const RunResult rest = stopped.Run(std::string("--resume ") + args);
                ASSERT_EQ(rest.status, 0) << rest.err;
                second += rest.out;
            }
            EXPECT_TRUE(first + second == all.out);
            for (const char* name : {"t_permutation.txt", "t_Report.txt", "t_null.tsv", "t_sets.tsv"})
                EXPECT_EQ(ReadFile(stopped / name), ReadFile(whole / name)) << name;
            EXPECT_FALSE(std::filesystem::exists(stopped / "t_checkpoint"));
            EXPECT_FALSE(std::filesystem::exists(stopped / "t_checkpoint.outcomes"));
        }
}
