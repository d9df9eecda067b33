// Shards merged, and runs stopped by a signal and resumed, give the files of
// one uninterrupted run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/WSha256.h"
#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/StoppedRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// Keys are file names within dir and values their whole content, so one map describes a test's
// inputs and can be laid out again in a second folder for comparison.
void Write(const TempDir& dir, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, text] : files) WriteFile(dir / name, text);
}

// Compares byte for byte. A missing file ends this helper at once, so the names after it are not
// compared, but the calling test goes on because ASSERT returns from the helper alone.
void ExpectSameFiles(const TempDir& a, const TempDir& b, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        ASSERT_TRUE(std::filesystem::exists(a / name)) << name;
        // Comparing inside EXPECT_TRUE keeps the content of two long files out of the failure
        // message; the name is enough to find them.
        EXPECT_TRUE(ReadFile(a / name) == ReadFile(b / name)) << name << " differs";
    }
}

// The two input files of an analysis titled t. The last argument of PlantedData is true because
// these files are run in mode 0, which reads gene names; a test of another mode has to replace
// t.marr.
std::map<std::string, std::string> Analysis(int permutations)
{
    SearchFile ui;
    ui.permutations = permutations;
    return {{"t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 5.0, true)}, {"t_UI.txt", ui.Text()}};
}

// Like Analysis, but with both stage methods set to 0 and a data file of numbers without gene
// names, since the cases that use it run in mode 2.
std::map<std::string, std::string> AnnealingAnalysis(int permutations)
{
    SearchFile ui;
    ui.permutations = permutations;
    ui.stage1_method = 0;
    ui.stage2_method = 0;
    return {{"t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 5.0, false)}, {"t_UI.txt", ui.Text()}};
}

// The two input files of a study titled s, run with the mode word 1. There is no t.marr among
// them, which is how the resume test tells a study from an analysis.
std::map<std::string, std::string> Study(int simulations)
{
    SearchFile ui;
    ui.sets = 2;
    ui.permutations = 5;
    return {{"s_simu_UI.txt", SimulationParameters(simulations, 30, 1, 3)}, {"s_UI.txt", ui.Text()}};
}

// The task file with its #sha256 line made anew for the lines before it, as
// if the damage had been done before orvex hashed them.
std::string Rehashed(const std::string& text)
{
    // Searching from the end finds the closing line, and the body keeps the newline before it, so
    // the hash covers the preceding lines whole. Without such a line rfind gives npos, the body is
    // the whole text and a hash line is added.
    const std::string body = text.substr(0, text.rfind("#sha256\t"));
    return body + "#sha256\t" + Sha256Hex(body) + "\n";
}

// The number of the line that starts with `start`.
int LineOf(const std::string& text, const std::string& start)
{
    // The newline put before the text lets its first line match too, and makes `at` the offset of
    // the line's start in the text itself. For "a\nb\n" and "b", `at` is 2, one newline lies
    // before it, and the result is 2.
    const std::size_t at = ("\n" + text).find("\n" + start);
    EXPECT_NE(at, std::string::npos) << start;
    int line = 1;
    // The second bound ends the loop when nothing was found and `at` is npos; the EXPECT above has
    // then already failed the test without stopping it.
    for (std::size_t k = 0; k < at && k < text.size(); ++k) line += text[k] == '\n';
    return line;
}

// Gives the first line that starts with the tag. That is the last line of a task file because the
// hash line closes it.
int LastLine(const std::string& text) { return LineOf(text, "#sha256\t"); }

// The text with the space-separated token `index` of task `task`'s row
// (its number and tab removed first) replaced by `token`.
std::string WithToken(const std::string& text, int task, std::size_t index, const std::string& token)
{
    // The newline before and the tab after the number keep task 2 from matching the row of task 12
    // or a number inside a row. The row must exist and must not be the first line of the text.
    const std::string key = "\n" + std::to_string(task) + "\t";
    const std::size_t row = text.find(key) + key.size();
    std::size_t start = row;
    // Each step goes past one separator, so index 0 is the token right after the task's tab. In
    // "4\t1 0 3", index 2 takes two steps and lands on the 3.
    for (std::size_t k = 0; k < index; ++k) start = text.find_first_of(" \t", start) + 1;
    // The newline counts as an end here, so the last token of a row can be replaced without
    // running into the next row.
    const std::size_t end = text.find_first_of(" \t\n", start);
    return text.substr(0, start) + token + text.substr(end);
}

// The hexadecimal digit at `at` changed to another.
std::string Flipped(std::string text, std::size_t at)
{
    // Any digit other than 0 becomes 0, and 0 becomes 1, so the result differs from the input and
    // is still a valid digit. The length of the file does not change.
    text[at] = text[at] == '0' ? '1' : '0';
    return text;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    // Empty parts between separators are kept, but a separator at the very end adds no empty part:
    // "a\nb\n" gives two lines. The comparisons of t_null.tsv count lines on that basis.
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// The value of column `name` in every row of a table with one header line.
std::vector<std::string> Column(const std::string& tsv, const std::string& name)
{
    std::vector<std::string> values;
    std::istringstream in(tsv);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> header = Split(line, '\t');
    // A name that is not in the header gives an index equal to the number of columns. The rows
    // then yield the placeholder text below instead of a read past the end, and the comparison in
    // the test fails visibly.
    const auto at = static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = Split(line, '\t');
        values.push_back(at < fields.size() ? fields[at] : "(no such column)");
    }
    return values;
}

// Runs orvex in dir and, once it has taken over the stop signals and worked a
// moment, sends it `signal`; returns the exit status, its standard error in `err`.
int SignalledRun(const TempDir& dir, const std::string& args, int signal, std::string& err)
{
    // The child leaves through _exit on failure, so it does not run the test program's exit
    // handlers or flush its copied buffers a second time. Status 127 then shows up as the status
    // of the run.
    const pid_t pid = fork();
    if (pid == 0) {
        // The titles in args are relative, so the child has to stand in the folder before it
        // starts orvex.
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(".stderr", "w", stderr)) _exit(127);
        // The shell splits args into words, and its own exec replaces it by orvex. The pid from
        // fork is therefore that of orvex, which both the look into /proc and the kill below
        // depend on.
        execl("/bin/sh", "sh", "-c", (std::string("exec '") + ORVEX_EXE + "' " + args).c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    // The SigCgt mask in /proc holds signal n at bit n - 1: SIGINT, 2, is 0x2 and SIGTERM, 15, is
    // 0x4000.
    const unsigned long long bit = 1ULL << (signal - 1);
    // Polls every 5 ms, for about 10 seconds at most. After that the signal is sent even if no
    // handler was seen, and the caller's check of the status decides.
    for (int i = 0; i < 2000; ++i) {
        std::error_code error;
        // Until both execs are done, the process is the test program or the shell, whose caught
        // signals say nothing about orvex. The error_code overload gives an empty path, not an
        // exception, while the link cannot be read.
        const bool isOrvex = std::filesystem::read_symlink(proc + "/exe", error).filename() == "orvex";
        std::string status = ReadFile(proc + "/status");
        const std::size_t at = status.find("SigCgt:");
        // The tag is 7 characters long; stoull skips the tab after it and stops at the end of the
        // line.
        if (isOrvex && at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) & bit)) break;
        usleep(5000);
    }
    // Handlers may be in place before the work begins, so this gives the run 0.3 seconds to get
    // into its tasks.
    usleep(300000);
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    err = ReadFile(dir / ".stderr");
    // Removed so that a later listing of the folder shows what orvex left there and not this
    // capture.
    std::filesystem::remove(dir / ".stderr");
    // A process killed by the signal itself gives -1, which differs from the 143 or 130 of a run
    // that caught the signal and exited on its own.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The whole run uses two threads and the shards give no -t, so equal files also show that the
// result does not hang on how the tasks were spread. The same shard files then serve the refusals
// further down.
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
    // The shards are named out of order on purpose: merge has to put them in order by their task
    // ranges, not by their place on the command line.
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
    // Makes a shard that differs from the run in seed4 alone. The text starts from the defaults,
    // with 4 permutations, so the second replacement brings the count back to 7. Its range 4-5
    // fills the gap between the other two shards exactly, which leaves its origin as the reason to
    // refuse it.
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
    // The run has 7 tasks, so a range up to 8 is a wrong command line, status 2, where the refused
    // merges above end with status 1.
    EXPECT_EQ(parts.Run("--streams per-task --tasks 6-8 t").status, 2);
    // A shard file that cannot be written is a failed write (1), not a refused command line.
    std::filesystem::create_directory(parts / "t_tasks_1-2.tsv");
    const RunResult blocked = parts.Run("--streams per-task --tasks 1-2 t");
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("t_tasks_1-2.tsv: the file cannot be written there"), std::string::npos) << blocked.err;
}

// Every mode that runs an analysis (any but 1, the study's, as atoi reads
// the first word) shards and merges to the files one process of that mode
// writes; mode 0 reads gene names, every other mode a file of numbers only.
TEST(Shards, EveryAnalysisModeMergesToTheFilesOfItsRun)
{
    for (const int mode : {0, 2, 3, -1, 7}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        std::map<std::string, std::string> files = Analysis(4);
        files["t.marr"] = PlantedData(30, 8, 8, {4, 9, 17}, 5.0, mode == 0);
        TempDir whole, parts;
        Write(whole, files);
        Write(parts, files);
        // The mode word stands between the options and the title, so the same tail serves the
        // whole run and the shards.
        const std::string m = " " + std::to_string(mode) + " t";
        ASSERT_EQ(whole.Run("--streams per-task" + m).status, 0);
        for (const char* range : {"1-1", "2-4"}) {
            const RunResult r = parts.Run(std::string("--streams per-task --tasks ") + range + m);
            ASSERT_EQ(r.status, 0) << range << "\n" << r.err;
            // The merge command below names no mode. The shard has to carry it in its #kind line,
            // and the check of t_run.json after the merge shows that it got through.
            EXPECT_NE(ReadFile(parts / ("t_tasks_" + std::string(range) + ".tsv"))
                          .find("#kind\tanalysis " + std::to_string(mode) + "\n"),
                      std::string::npos);
        }
        const RunResult merged = parts.Run("merge t t_tasks_2-4.tsv t_tasks_1-1.tsv");
        ASSERT_EQ(merged.status, 0) << merged.err;
        ExpectSameFiles(parts, whole,
                        {"t_Original.txt", "t_permutation.txt", "t_Report.txt", "t_sets.tsv", "t_set_genes.tsv",
                         "t_null.tsv", "t.html"});
        EXPECT_EQ(nlohmann::json::parse(ReadFile(parts / "t_run.json"))["mode"],
                  nlohmann::json::parse(ReadFile(whole / "t_run.json"))["mode"]);
    }
}

// The mode word 1 makes each task one simulation, so the five simulations are split as 1-2 and 3-5
// and merged in reverse order. The merge command itself does not repeat the mode word.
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

TEST(Shards, ATaskFileThatIsNotWholeAndSoundIsRefusedByFileAndLine)
{
    TempDir dir;
    Write(dir, Analysis(7));
    Write(dir, Study(5));
    // An analysis and a study share the folder; their titles t and s keep their files apart.
    for (const char* args : {"--tasks 1-3 t", "--tasks 4-7 t", "--tasks 1-2 1 s", "--tasks 3-5 1 s"})
        ASSERT_EQ(dir.Run(std::string("--streams per-task ") + args).status, 0) << args;
    const std::string analysis = ReadFile(dir / "t_tasks_1-3.tsv");
    const std::string study = ReadFile(dir / "s_tasks_3-5.tsv");
    const std::string row2 = "line " + std::to_string(LineOf(analysis, "2\t")) + ": ";
    const std::string row4 = "line " + std::to_string(LineOf(study, "4\t")) + ": the score of task 4: ";
    const std::string last = "line " + std::to_string(LastLine(analysis)) + ": ";
    // The offset 3 passes the newline, the 4 and the tab, so this is the first token of task 4's
    // row. Its value is read because the cases need the opposite one, whichever the study gave.
    const std::string flag = study.substr(study.find("\n4\t") + 3, 1);
    // The first of the 16 hexadecimal digits in task 2's row; adding 15 below reaches the last
    // digit, the smallest change the number can have.
    const std::size_t bits2 = analysis.find("\n2\t") + 3;
    // Tested set 1's first gene: after "#set", its number, its bits and their decimal.
    const std::size_t gene = analysis.find('\t', analysis.find("#set\t1\t") + 7 + 17) + 1;

    // Whether a text goes through Rehashed decides which check must answer. Left alone, a changed
    // flag or gene is caught by the hash and reported at the last line. With the hash made anew,
    // the row's own checks have to find the fault and name its task. The flipped digit in the
    // first case is reported at its row even without a new hash, because the bits no longer match
    // the decimal beside them.
    struct Case {
        std::string name;
        std::string file;  // the damaged copy merged with the other shard of its run, or "" for none
        // The bits 4000000000000000 are the double 2.0, hence the rate of 2 in the message.
        // Cutting 5 bytes takes the final newline and 4 digits of the hash. Cutting 4 bytes before
        // "#sha256" takes the newline and 3 characters of the last row, so the message names the
        // line before the hash line.
        std::string text;
        std::string args;
        // A score holds 4 values, one for each planted set and one for each planted gene of each
        // set: 4 + 1 + 1 * 3 = 8 here. With 100000 and 100000 that is 4 + 100000 + 10000000000 =
        // 10000100004, more than 32 bits hold, so the expected count shows the product did not
        // wrap.
        std::string message;
    } cases[] = {
        {"a flipped digit of outcome_bits, its outcome as it was", "a.tsv", Flipped(analysis, bits2 + 15),
         "merge t a.tsv t_tasks_4-7.tsv", "a.tsv: " + row2 + "the outcome \""},
        {"a changed gene of a tested set", "a.tsv", Flipped(analysis, gene), "merge t a.tsv t_tasks_4-7.tsv",
         "a.tsv: " + last + "the SHA-256 of the lines before this one is "},
        {"a file cut by a few bytes", "a.tsv", analysis.substr(0, analysis.size() - 5), "merge t a.tsv t_tasks_4-7.tsv",
         "a.tsv: " + last + "the #sha256 line is cut or damaged"},
        {"a file cut into its last row", "a.tsv", analysis.substr(0, analysis.rfind("#sha256") - 4),
         "merge t a.tsv t_tasks_4-7.tsv", "a.tsv: line " + std::to_string(LastLine(analysis) - 1) + ": the outcome"},
        {"no #sha256 line (written before shards carried it)", "a.tsv", analysis.substr(0, analysis.rfind("#sha256")),
         "merge t a.tsv t_tasks_4-7.tsv", "a.tsv: " + last + "no #sha256 line ends the file"},
        {"a count of tasks no run has", "a.tsv", Rehashed(Replaced(analysis, "#tasks\t7", "#tasks\t1000000000000")),
         "merge t a.tsv t_tasks_4-7.tsv", "a.tsv: line 6: #tasks \"1000000000000\" is not a number of tasks"},
        {"a huge count of tasks, merged alone", "a.tsv",
         Rehashed(Replaced(analysis, "#tasks\t7", "#tasks\t2000000000")), "merge t a.tsv",
         "tasks 4-2000000000 are in no shard: run them (--tasks 4-2000000000)"},
        {"a missing shard", "", "", "merge t t_tasks_4-7.tsv", "tasks 1-3 are in no shard: run them (--tasks 1-3)"},
        {"a changed flag of a score", "b.tsv", WithToken(study, 4, 0, flag == "1" ? "0" : "1"),
         "merge s s_tasks_1-2.tsv b.tsv",
         "b.tsv: line " + std::to_string(LastLine(study)) + ": the SHA-256 of the lines before this one is "},
        {"a changed flag of a score, hashed anew", "b.tsv", Rehashed(WithToken(study, 4, 0, flag == "1" ? "0" : "1")),
         "merge s s_tasks_1-2.tsv b.tsv", "b.tsv: " + row4 + "the flag of all sets is "},
        {"a flag out of range", "b.tsv", Rehashed(WithToken(study, 4, 5, "2")), "merge s s_tasks_1-2.tsv b.tsv",
         "b.tsv: " + row4 + "the flag of planted gene 1 is 2, not 0 or 1"},
        {"a rate out of range", "b.tsv", Rehashed(WithToken(study, 4, 2, "4000000000000000")),
         "merge s s_tasks_1-2.tsv b.tsv", "b.tsv: " + row4 + "the first false discovery rate is 2, outside 0 to 1"},
        {"a score of other planted sets", "b.tsv",
         Rehashed(Replaced(study, "#planted\t1\t3", "#planted\t100000\t100000")), "merge s b.tsv s_tasks_1-2.tsv",
         "b.tsv: line " + std::to_string(LineOf(study, "3\t")) +
             ": the score of task 3 holds 8 values, not 10000100004"},
    };
    // Both names are added here and again after each merge, so the comparison holds whichever
    // damaged copy a case wrote, and any other new file breaks it.
    const std::set<std::string> before = [&] {
        std::set<std::string> files = dir.Files();
        files.insert({"a.tsv", "b.tsv"});
        return files;
    }();
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;  // the address sanitizer reserves more address space than the limit
#else
    // The unit of ulimit -v is 1024 bytes. The shell sets the limit and orvex inherits it, so
    // reserving room for 2000000000 declared tasks would fail the run instead of giving the
    // expected message.
    const std::string limit = "ulimit -v 204800 && ";  // 200 MB: no allocation for a declared count
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the two names, so the copy of the case before must go first. Removing a
        // file that is not there is no error.
        std::filesystem::remove(dir / "a.tsv");
        std::filesystem::remove(dir / "b.tsv");
        if (!c.file.empty()) WriteFile(dir / c.file, c.text);
        const RunResult r = dir.Run(c.args, "", limit);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Messages quote parts of a tab-separated file, and a tab taken from it must not reach the
        // terminal as it is.
        EXPECT_EQ(r.err.find('\t'), std::string::npos) << "a raw tab in " << r.err;
        std::set<std::string> files = dir.Files();
        files.insert({"a.tsv", "b.tsv"});
        EXPECT_EQ(files, before) << "a refused merge wrote a file";
    }
}

// Settings given on the command line are part of what a run is: merge refuses shards made with
// others than its own and accepts the same shards once it is given the same settings.
TEST(Shards, SettingsGoThroughShardsAndMerge)
{
    // The ranges fit the overridden counts and not those in the input files: 1-4 and 5-6 need the
    // 6 permutations set over 4, and 2-4 needs the 4 simulations set over 3. A setting that was
    // ignored would therefore already fail the shards.
    struct Case {
        std::string name;
        std::map<std::string, std::string> inputs;
        std::string settings;
        // The trailing space belongs to the value, so that mode and title can be joined directly
        // when the mode is empty.
        std::string mode;  // "" or "1 "
        std::string title;
        std::vector<std::string> ranges;
        std::vector<std::string> files;
        std::string without;  // what merge without the settings names
    } cases[] = {
        {"analysis",
         Analysis(4),
         "--set permutations=6 --set sets=2",
         "",
         "t",
         {"1-4", "5-6"},
         {"t_Original.txt", "t_permutation.txt", "t_Report.txt", "t_sets.tsv", "t_null.tsv", "t.html"},
         "t_UI.txt sets (2 in t_tasks_1-4.tsv, 3 in merge)"},
        {"study",
         Study(3),
         "--simulation-set simulations=4 --set=permutations=3",
         "1 ",
         "s",
         {"1-1", "2-4"},
         {"s_report.txt"},
         "s_simu_UI.txt simulations (4 in s_tasks_1-1.tsv, 3 in merge)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir whole, parts;
        Write(whole, c.inputs);
        Write(parts, c.inputs);
        ASSERT_EQ(whole.Run("--streams per-task " + c.settings + " " + c.mode + c.title).status, 0);
        std::string shards;
        for (const std::string& range : c.ranges) {
            const RunResult r =
                parts.Run("--streams per-task --tasks " + range + " " + c.settings + " " + c.mode + c.title);
            ASSERT_EQ(r.status, 0) << r.err;
            shards += " " + c.title + "_tasks_" + range + ".tsv";
        }
        // The refused merge comes first and must leave the shards as they were, because the second
        // merge reads the same files.
        RunResult r = parts.Run("merge " + c.title + shards);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.without), std::string::npos) << r.err;
        r = parts.Run("merge " + c.settings + " " + c.title + shards);
        ASSERT_EQ(r.status, 0) << r.err;
        ExpectSameFiles(parts, whole, c.files);
    }

    // A study's shards beside other simulation parameters than they were run with.
    TempDir dir;
    Write(dir, Study(3));
    ASSERT_EQ(dir.Run("--streams per-task --tasks 1-3 1 s").status, 0);
    // The file is changed after the shard was written, so the shard remembers 3 and merge reads
    // 3.5. The message shows the number 3, not the text 3.0 of the file.
    WriteFile(dir / "s_simu_UI.txt", Replaced(ReadFile(dir / "s_simu_UI.txt"), "mean_trt: 3.0", "mean_trt: 3.5"));
    const RunResult r = dir.Run("merge s s_tasks_1-3.tsv");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("s_simu_UI.txt mean_trt (3 in s_tasks_1-3.tsv, 3.5 in merge)"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "s_report.txt"));
}

TEST(Shards, AStoppedShardWritesNothingAndEndsAsAStoppedRun)
{
    // The expected status is 128 plus the signal number: 143 for SIGTERM, 15, and 130 for SIGINT,
    // 2. The counts near 100000 keep the run from ending before the signal comes, and two of the
    // ranges start after task 1.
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
        // The expected listing is built from the input names, so a partial shard or a temporary
        // file left behind fails the comparison.
        for (const auto& [name, text] : c.inputs) inputs.insert(name);
        EXPECT_EQ(dir.Files(), inputs);
    }
}

// Each case makes one uninterrupted run and one that is stopped and resumed, then checks three
// states in turn: the partial results after the stop, the refusal of a plain run beside the
// checkpoint, and the files and output after the resume. The order matters, since the resume
// removes the checkpoint the earlier checks read.
TEST(Resume, AStoppedRunGoesOnToTheFilesOfAnUninterruptedOne)
{
    struct Case {
        std::string name;
        std::map<std::string, std::string> inputs;
        std::string args;   // without --resume
        std::string after;  // the line after which SIGTERM is sent
        std::vector<std::string> files;
        // The default lets the cases that resume with unchanged arguments leave this last field
        // out.
        std::string resumeArgs = std::string();  // the arguments of the resume (args when empty)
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
        // The classic layout on threads keeps the state of one thread: a run
        // stopped on three threads goes on on one, and the other way round.
        {"single analysis on three threads, resumed on one",
         Analysis(40),
         "-t 3 t",
         "   Permutation #  3\n",
         {"t_Original.txt", "t_permutation.txt", "t_Report.txt", "t_sets.tsv", "t_null.tsv", "t.html"},
         "t"},
        {"single annealing on one thread, resumed on three",
         AnnealingAnalysis(30),
         "2 t",
         "   Permutation #  3\n",
         {"t_Original.txt", "t_permutation.txt", "t_Report.txt", "t_sets.tsv", "t_null.tsv", "t.html"},
         "-t 3 2 t"},
        {"single study on three threads",
         Study(12),
         "-t 3 1 s",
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
        std::string first, stopMessage;
        const int status = StoppedRun(stopped, c.args, c.after, first, &stopMessage);
        // A fast machine may finish before the signal, and that is no failure. The line in `after`
        // must have been printed, though; a run that ended with 0 without it falls through to the
        // assertion and fails.
        if (status == 0 && first.find(c.after) != std::string::npos) continue;  // it ended before the signal came
        ASSERT_EQ(status, 143);
        const bool analysis = c.inputs.count("t.marr") > 0;
        const std::string title = analysis ? "t" : "s";
        ASSERT_TRUE(std::filesystem::exists(stopped / (title + "_checkpoint")));

        // The tables, page and run record are of the tasks committed, and say so.
        const std::string checkpoint = ReadFile(stopped / (title + "_checkpoint"));
        // The 7 is the length of "\ntasks ", so `planned` is the rest of that line, for example
        // 40.
        const size_t tasks = checkpoint.find("\ntasks ") + 7;
        const std::string planned = checkpoint.substr(tasks, checkpoint.find('\n', tasks) - tasks);
        const std::string what = analysis ? " permutations" : " simulations";
        const size_t after = stopMessage.find("orvex: stopped by SIGTERM after ");
        ASSERT_NE(after, std::string::npos) << stopMessage;
        // The 32 is the length of the text searched for above. The number k is read from the
        // message because the run may commit further tasks between the line that triggered the
        // signal and the stop; the checks below measure the files against this k.
        const std::string k = stopMessage.substr(after + 32, stopMessage.find(' ', after + 32) - after - 32);
        EXPECT_NE(stopMessage.find(" after " + k + " of " + planned + what + "; " + title + "_checkpoint holds them"),
                  std::string::npos)
            << stopMessage;
        const nlohmann::json record = nlohmann::json::parse(ReadFile(stopped / (title + "_run.json")));
        EXPECT_EQ(record["partial"], true);
        EXPECT_EQ(record["tasks_committed"], std::stoll(k));
        EXPECT_EQ(record["tasks_planned"], std::stoll(planned));
        EXPECT_EQ(record["stopped_by"], "SIGTERM");
        if (analysis) {
            EXPECT_FALSE(std::filesystem::exists(stopped / "t_Report.txt"));
            const std::vector<std::string> counted = Column(ReadFile(stopped / "t_sets.tsv"), "permutations");
            // The analysis reports 3 sets, the default of the search file, and each row must give
            // k as its count of permutations, not the planned total.
            EXPECT_EQ(counted, std::vector<std::string>(3, k));
            // The genes are those of the whole run, the null its first k permutations.
            EXPECT_EQ(ReadFile(stopped / "t_set_genes.tsv"), ReadFile(whole / "t_set_genes.tsv"));
            const std::vector<std::string> nulls = Split(ReadFile(whole / "t_null.tsv"), '\n');
            // The first 1 + k lines of the whole run's table are its header and k permutations.
            // This holds because the tasks are committed in order, with none left out before the
            // last one.
            EXPECT_EQ(Split(ReadFile(stopped / "t_null.tsv"), '\n'),
                      std::vector<std::string>(nulls.begin(), nulls.begin() + 1 + std::stol(k)));
            EXPECT_NE(ReadFile(stopped / "t.html")
                          .find("<p class=\"partial\">Partial results: the run was stopped after " + k + " of " +
                                planned + " permutations"),
                      std::string::npos);
        } else {
            EXPECT_NE(ReadFile(stopped / "s_simulation.html")
                          .find("<p class=\"partial\">Partial results: " + k + " of the " + planned +
                                " simulations are done"),
                      std::string::npos);
        }

        // A plain run beside the checkpoint refuses; --resume goes on.
        const RunResult plain = stopped.Run(c.args);
        EXPECT_EQ(plain.status, 1);
        EXPECT_NE(plain.err.find("--resume"), std::string::npos);
        EXPECT_NE(plain.err.find("--restart"), std::string::npos);
        // A record after those the checkpoint counts and a torn one, as a
        // kill between a record and its checkpoint leaves, change nothing.
        const std::filesystem::path log = stopped / (title + "_checkpoint.outcomes");
        // An analysis keeps a log of outcomes beside its checkpoint and a study does not, so the
        // extra records are added for an analysis alone.
        EXPECT_EQ(std::filesystem::exists(log), analysis);
        if (analysis) WriteFile(log, ReadFile(log) + "4000000000000000\n40000");
        const RunResult rest = stopped.Run("--resume " + (c.resumeArgs.empty() ? c.args : c.resumeArgs));
        ASSERT_EQ(rest.status, 0) << rest.err;
        // A total of 0 after the slash would mean that the resumed run reported progress before it
        // knew how many tasks there are.
        EXPECT_EQ(rest.err.find("/0, "), std::string::npos) << "progress without its total: " << rest.err;
        // Its progress goes on after the committed tasks, which it does not count as its own.
        EXPECT_NE(
            rest.err.find("orvex: going on after " + k + " of " + planned + what + ", committed by the stopped run"),
            std::string::npos)
            << rest.err;
        const std::string step = analysis ? "orvex: permutation " : "orvex: simulation ";
        EXPECT_EQ(rest.err.find(step + k + "/"), std::string::npos) << rest.err;
        // With k = 3 of 40 permutations, "orvex: permutation 4/40, " must appear, and by the check
        // above "orvex: permutation 3/" must not.
        EXPECT_NE(rest.err.find(step + std::to_string(std::stoll(k) + 1) + "/" + planned + ", "), std::string::npos)
            << rest.err;
        // Joining the two outputs shows at once that no line was lost at the stop and none printed
        // again by the resume.
        EXPECT_TRUE(first + rest.out == all.out) << "standard output of the two parts is not that of the whole run";
        ExpectSameFiles(stopped, whole, c.files);
        EXPECT_FALSE(std::filesystem::exists(stopped / (title + "_checkpoint")));
        EXPECT_FALSE(std::filesystem::exists(log));
        EXPECT_EQ(nlohmann::json::parse(ReadFile(stopped / (title + "_run.json")))["partial"], false);
        EXPECT_EQ(ReadFile(stopped / (title + (analysis ? ".html" : "_simulation.html"))).find("class=\"partial\""),
                  std::string::npos);
    }
}

// Until the first permutation is committed there is nothing to resume, so a stop must leave the
// folder as it was. The three runs share one folder without cleaning: the second would be refused
// if the first had left a checkpoint.
TEST(Resume, AStopDuringTheSearchOnTheDataCommitsNothingAndTheSameCommandStartsOver)
{
    SearchFile ui;
    ui.subsamples = 1000000;  // seconds of stage 1: the stop comes within it
    const std::map<std::string, std::string> inputs = {{"t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 5.0, true)},
                                                       {"t_UI.txt", ui.Text()}};
    for (const std::string args : {"t", "--streams per-task -t 2 t"}) {
        SCOPED_TRACE(args);
        TempDir dir;
        Write(dir, inputs);
        const std::string after = "Original::Stage 1::Subsample # 2\n";
        for (const std::string run : {"first", "again", "--restart"}) {
            SCOPED_TRACE(run);
            // --restart removes a checkpoint and its log before it starts.
            if (run == "--restart") {
                // These hold a first line and nothing more, so they stand for leftovers in the way
                // and not for a run that could go on.
                WriteFile(dir / "t_checkpoint", "orvex-checkpoint 2\n");
                WriteFile(dir / "t_checkpoint.outcomes", "orvex-outcomes 1\n");
            }
            std::string out, err;
            ASSERT_EQ(StoppedRun(dir, run == "--restart" ? "--restart " + args : args, after, out, &err), 143) << err;
            ASSERT_NE(out.find(after), std::string::npos) << "the run did not start";
            // With position 0, rfind matches at the very start or not at all, so this tests that
            // the progress line comes first on standard error.
            EXPECT_EQ(err.rfind("orvex: search on the data as labelled, stage 1, subsample 1/1000000, ", 0), 0u) << err;
            EXPECT_NE(err.find("\norvex: stopped by SIGTERM before the first of 4 permutations was committed: "
                               "nothing is kept to go on from, and the same command starts the run over\n"),
                      std::string::npos)
                << err;
            // No checkpoint to refuse the next run, and no sets to write tables of.
            EXPECT_EQ(dir.Files(), (std::set<std::string>{"t.marr", "t_UI.txt"}));
        }
    }
}

TEST(Resume, ACheckpointOfAnotherRunIsRefused)
{
    TempDir dir;
    Write(dir, Analysis(40));
    std::string out;
    const std::string after = "   Permutation #  2\n";
    // The signal may come too late here as well. Without a checkpoint the rest has nothing to
    // test, so the test is skipped, but a run that ended without the expected line still fails.
    const int status = StoppedRun(dir, "--streams per-task -t 2 t", after, out);
    if (status == 0 && out.find(after) != std::string::npos)
        GTEST_SKIP() << "the run ended before the signal reached it";
    ASSERT_EQ(status, 143);
    // One changed seed makes the inputs those of another run, while the checkpoint stays that of
    // the old one.
    WriteFile(dir / "t_UI.txt", Replaced(ReadFile(dir / "t_UI.txt"), "seed1: 12", "seed1: 13"));
    RunResult r = dir.Run("--resume --streams per-task t");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("other the search parameters or seeds"), std::string::npos) << r.err;
    // The first refusal must have kept the checkpoint, since this one reads it again. The seed is
    // still changed, and the message has to name the layout all the same.
    r = dir.Run("--resume t");  // the other layout
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("layout"), std::string::npos) << r.err;
    // --restart removes it and runs anew; no checkpoint, nothing to resume.
    EXPECT_EQ(dir.Run("--restart --streams per-task t").status, 0);
    // The restarted run went to its end and removed its own checkpoint too, which is why the
    // resume that follows finds none.
    EXPECT_FALSE(std::filesystem::exists(dir / "t_checkpoint"));
    r = dir.Run("--resume --streams per-task t");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("there is no checkpoint"), std::string::npos) << r.err;
}

// Standard output that is closed while the run writes it (the program
// reading a pipe ended) stops the run as a signal does, with status 1 and the
// checkpoint kept; --resume goes on to the files of an uninterrupted run.
// Standard output on a full device stops it so too.
TEST(Resume, StandardOutputThatCannotBeWrittenStopsTheRunWithStatusOne)
{
    TempDir whole, closed, full;
    for (const TempDir* dir : {&whole, &closed, &full}) Write(*dir, Analysis(40));
    ASSERT_EQ(whole.Run("t").status, 0);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child must close its copy of the read end as well. If it kept it, the pipe would
        // still have a reader after the test closes its end, and orvex's writes would not fail.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        if (chdir(closed.path.c_str()) != 0) _exit(127);
        if (!std::freopen(".stderr", "w", stderr)) _exit(127);
        execl(ORVEX_EXE, ORVEX_EXE, "t", static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the test held the write end open, read would not report the end of the output if orvex
    // ended early, and the loop below would wait forever.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    // The output is gathered before it is searched because a line can be split between two reads.
    // The loop also ends when read returns 0, at the end of the output, or an error.
    for (ssize_t n;
         out.find("   Permutation #  3\n") == std::string::npos && (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    // From here on the pipe has no reader, so the next write of the run fails.
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string err = ReadFile(closed / ".stderr");
    std::filesystem::remove(closed / ".stderr");
    // A process that left SIGPIPE at its default would be killed by that write; an ordinary exit
    // shows that orvex noticed the failure itself.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by SIGPIPE";
    // The pipe can take in the remaining lines before the reader closes it, and the run then ends
    // normally with nothing to check.
    if (WEXITSTATUS(status) == 0) GTEST_SKIP() << "the run ended before its reader did";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(err.find("orvex: standard output was closed (the program reading it ended), so the run stopped after "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" of 40 permutations; t_checkpoint holds them, with the lines of the last that did not get "
                       "through: the same command with --resume goes on from there\n"),
              std::string::npos)
        << err;
    const RunResult rest = closed.Run("--resume t");
    ASSERT_EQ(rest.status, 0) << rest.err;
    ExpectSameFiles(closed, whole, {"t_permutation.txt", "t_Report.txt", "t_null.tsv", "t.html"});

    // Writes to /dev/full fail with "No space left on device". The first output is therefore
    // already lost, and the expected message says that no permutation was committed. The result of
    // system is a wait status and has to be unpacked below.
    const int raw =
        std::system(("cd '" + full.path.string() + "' && '" + ORVEX_EXE + "' t > /dev/full 2> .stderr").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    EXPECT_NE(ReadFile(full / ".stderr")
                  .find("orvex: standard output cannot be written (No space left on device), so the run stopped "
                        "before the first of 40 permutations was committed"),
              std::string::npos)
        << ReadFile(full / ".stderr");
}

// A kill after a task's commit reached the checkpoint but before its lines
// reached standard output: the resume writes those lines, once.
TEST(Resume, LinesOfATaskKilledBeforeTheyWereWrittenComeOnceOnResume)
{
    struct Case {
        std::map<std::string, std::string> inputs;
        std::string title;
        std::string args;
        std::string task;  // the start of a task's lines
    } cases[] = {
        {Analysis(40), "t", "t", "   Permutation #  "},
        {Analysis(40), "t", "--streams per-task -t 2 t", "   Permutation #  "},
        {Study(12), "s", "1 s", "Simulation # "},
        {Study(12), "s", "--streams per-task 1 s", "Simulation # "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir whole, stopped;
        Write(whole, c.inputs);
        Write(stopped, c.inputs);
        const RunResult all = whole.Run(c.args);
        ASSERT_EQ(all.status, 0);
        std::string first;
        const std::string after = c.task + "2\n";
        const int status = StoppedRun(stopped, c.args, after, first);
        // A run that finished left no checkpoint to edit, so the case is passed over.
        if (status == 0) continue;  // it ended before the signal came
        ASSERT_EQ(status, 143);
        // As if the kill came between the last commit and its lines: the
        // checkpoint holds them, flagged as not written.
        const std::filesystem::path checkpoint = stopped / (c.title + "_checkpoint");
        const std::string text = ReadFile(checkpoint);
        // What was printed from the last task's heading to the end must equal the lines the
        // checkpoint stores for its last commit; the size before them is their count of bytes.
        const std::size_t last = first.rfind(c.task);
        ASSERT_NE(last, std::string::npos);
        const std::string lines = first.substr(last);
        ASSERT_NE(text.find("\nlines " + std::to_string(lines.size()) + "\n" + lines + "written 1\nstate\n"),
                  std::string::npos)
            << text;
        // Changing the flag to 0 in the checkpoint and cutting the same lines from the captured
        // output keeps the two in step: the checkpoint says they were not written, and the output
        // lacks them.
        WriteFile(checkpoint, Replaced(text, lines + "written 1\n", lines + "written 0\n"));
        first.erase(last);
        const RunResult rest = stopped.Run("--resume " + c.args);
        ASSERT_EQ(rest.status, 0) << rest.err;
        // If the resume left the lines out, the joined output would be too short; if it wrote them
        // twice, too long. Equality shows that they came once and in their place.
        EXPECT_TRUE(first + rest.out == all.out) << "a task's lines lost or repeated";
    }
}
