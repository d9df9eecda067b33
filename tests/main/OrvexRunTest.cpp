/*
 * Runs the orvex command in temporary folders and compares its exit status, standard output,
 * standard error and files with expected text. A test writes the inputs its case needs under a
 * title, calls Run with an argument string, then checks the result and the folder. The arguments
 * choose the work: a bare title or mode 2 analyses TITLE.marr with the search parameters in
 * TITLE_UI.txt, while mode 1 simulates data from TITLE_simu_UI.txt and then needs TITLE_UI.txt for
 * its search. Many checks compare whole strings, so a changed word, space or line ending in the
 * program's messages fails them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// Gene numbers in ascending order. The analysis test compares this vector directly with the genes
// of the first reported set, so the order matters as much as the numbers, and its length has to
// match the set size of 3 used there.
const std::vector<int> kPlanted = {4, 9, 17};

// Writes the two inputs an analysis needs. The names flag has to agree with the mode of the later
// run: mode 0 reads a name at the start of each gene line, mode 2 reads values only.
void WriteAnalysisFiles(const TempDir& dir, const std::string& title, bool names, const SearchFile& ui = {})
{
    WriteFile(dir / (title + ".marr"), PlantedData(30, 8, 8, kPlanted, 5.0, names));
    WriteFile(dir / (title + "_UI.txt"), ui.Text());
}

}  // namespace

TEST(CommandLine, ThreeArgumentsPrintOnlyTheUsageLine)
{
    TempDir dir;
    const RunResult r = dir.Run("a b c");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Usage: Orvex [Simulation] [FileTile]\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.Files().empty());
}

TEST(CommandLine, TitleFromThePromptAndMissingFiles)
{
    TempDir dir;
    // With no arguments the title comes from standard input and ends at the first blank, so "first
    // second" asks for first.marr. The prompt ends without a newline, which is why the error
    // follows on the same line of the expected text.
    RunResult r = dir.Run("", "first second\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Enter the data-file name without extension: No such file: first.marr\n");

    r = dir.Run("x missing");  // a mode that is not a number is 0: the analysis
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "No such file: missing.marr\n");
}

// A missing TITLE_UI.txt: the classic line on standard output, and on
// standard error the command that writes one.
TEST(CommandLine, MissingSearchParameterFileNamesTheCommandThatWritesOne)
{
    // The args text is read as a shell would read it, so a title with a space needs quotes there
    // but none in the title field. The expected hint quotes such a title again, so that it can be
    // pasted as a command. In the per-task layout the missing file is reported before any
    // "Simulation #" line, in the default layout after the first.
    struct Case {
        const char* args;
        const char* title;
        const char* out;
        const char* err;
    } cases[] = {
        {"t", "t", "No such file: t_UI.txt\n",
         "orvex: t_UI.txt: \"orvex params t\" writes one with the default parameters\n"},
        {"2 'my t'", "my t", "No such file: my t_UI.txt\n",
         "orvex: my t_UI.txt: \"orvex params 'my t'\" writes one with the default parameters\n"},
        {"1 s", "s", "Simulating .... \nSimulation # 1\nNo such file: s_UI.txt\n",
         "orvex: s_UI.txt: \"orvex params s\" writes one with the default parameters\n"},
        {"--streams per-task 1 s", "s", "Simulating .... \nNo such file: s_UI.txt\n",
         "orvex: s_UI.txt: \"orvex params s\" writes one with the default parameters\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string title = c.title;
        // Title "s" marks the simulation studies, which get their own parameters but no data file.
        // The others get data, with names only for "t", because "my t" runs in mode 2.
        if (title == "s")
            WriteFile(dir / "s_simu_UI.txt", SimulationParameters(2, 30, 1, 3));
        else
            WriteFile(dir / (title + ".marr"), PlantedData(30, 8, 8, kPlanted, 5.0, title == "t"));
        const RunResult r = dir.Run(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // Studies are left out here: in the default layout one has already written its first data
        // set when it finds the search parameters missing.
        if (title != "s") {
            EXPECT_EQ(dir.Files(), std::set<std::string>{title + ".marr"});
        }
    }
}

// The run reads its inputs before it reports anything; each is reported
// where the run comes to it: the data before the search parameters, those
// before the tables beside the data, a study's own parameters first.
TEST(CommandLine, EachInputIsReportedWhereTheRunComesToIt)
{
    // Common start of the header complaints; each case appends what was found instead of the
    // numbers.
    const std::string data = "orvex: t.marr: line 1: header: expected three whole numbers G A B of at least 0, found ";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, text ("/": a folder)
        const char* args;
        std::string out;
        std::string err;
    } cases[] = {
        {"no data, no parameters", {}, "t", "No such file: t.marr\n", ""},
        {"bad data, parameters refused",
         {{"t.marr", "x\n"}, {"t_UI.txt", "set_size: zz\n"}},
         "t",
         "",
         data + "\"x\"\n"},
        {"a folder for the data",
         {{"t.marr", "/"}, {"t_UI.txt", SearchFile{}.Text()}},
         "t",
         "",
         data + "text that cannot be read\n"},
        {"no parameters, bad tables beside the data",
         {{"t.marr", PlantedData(30, 8, 8, kPlanted, 5.0, true)}, {"t.genes.tsv", "bad\n"}, {"t.import.json", "{"}},
         "t",
         "No such file: t_UI.txt\n",
         "orvex: t_UI.txt: \"orvex params t\" writes one with the default parameters\n"},
        {"parameters warned of, a folder for the samples",
         {{"t.marr", PlantedData(30, 8, 8, kPlanted, 5.0, true)},
          {"t_UI.txt", "set_size: 3\nbogus: 1\n"},
          {"t.samples.tsv", "/"}},
         "t",
         "",
         "orvex: t_UI.txt: line 2: the label \"bogus:\" is not the expected \"sets:\"; the value is taken by "
         "position\norvex: t_UI.txt: the file ends before \"removing_gene_flag:\" is read; it and the fields after "
         "it keep their previous values\norvex: basic_filebuf::underflow error reading the file: Is a directory\n"},
        {"a study's parameters refused, no search parameters",
         {{"t_simu_UI.txt", "simulations: x\n"}},
         "1 t",
         "Simulating .... \n",
         "orvex: t_simu_UI.txt: line 1: \"#simulations:\" takes a whole number, found \"x\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& [name, text] : c.files) {
            // Reading a folder as if it were a file fails after the path has been found to exist,
            // which is a different path through the program from a missing file.
            if (text == "/")
                std::filesystem::create_directory(dir / name);
            else
                WriteFile(dir / name, text);
        }
        // The expected text shows that --quiet holds back neither the errors, nor the parameter
        // warnings, nor the "Simulating" line.
        const RunResult r = dir.Run(std::string("--quiet ") + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(CommandLine, MalformedDataFileIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* args;
        const char* data;
        const char* err;
    } cases[] = {
        {"t", "3 2 2\ngA 1 2 3 4\ngB 2.5 1.5 3.5 0.5 x\ngC 7 8 9 10\n",
         "orvex: t.marr: line 3: gene line 2 (\"gB\") holds 5 values, the header declares 4\n"},
        {"2 t", "3 2 2\n1 2 3 4\n2.5 1.5 3.5\n7 8 9 10\n",
         "orvex: t.marr: line 3: gene line 2 holds 3 values, the header declares 4\n"},
        {"t", "3 2 2\ng1 1 2 3 4\ng2 1 2 x 4\ng3 1 2 3 4\n",
         "orvex: t.marr: line 3: gene line 2 (\"g2\"): expected value 3 of 4 (a number), found \"x\"\n"},
        {"t", "3 2 2\n1.5 2.5 3.5 4.5\n5.5 6.5 7.5 8.5\n9.5 10.5 11.5 12.5\n",
         "orvex: t.marr: line 2: gene line 1 (\"1.5\") holds 3 values, the header declares 4; so does every gene line "
         "up to line 4\n"},
        {"t", "3 2 x\n",
         "orvex: t.marr: line 1: header: expected three whole numbers G A B of at least 0, found \"x\"\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "t.marr", c.data);
        // Valid search parameters, so that the data file alone can be the cause of the refusal.
        WriteFile(dir / "t_UI.txt", SearchFile{}.Text());
        const RunResult r = dir.Run(c.args);
        EXPECT_EQ(r.status, 1) << c.data;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        // The set is in parentheses because the preprocessor would otherwise split the macro's
        // arguments at the comma inside the braces.
        EXPECT_EQ(dir.Files(), (std::set<std::string>{"t.marr", "t_UI.txt"}));
    }
}

TEST(Analysis, FindsThePlantedSetWithNamesAndWithout)
{
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        WriteAnalysisFiles(dir, "t", mode == 0);
        const RunResult r = dir.Run(mode == 0 ? "t" : "2 t");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(dir.Files(),
                  (std::set<std::string>{"t.marr", "t_UI.txt", "t_Original.txt", "t_permutation.txt", "t_Report.txt",
                                         "t_sets.tsv", "t_set_genes.tsv", "t_null.tsv", "t.html", "t_run.json"}));
        EXPECT_NE(r.out.find("   Permutation #  4\n"), std::string::npos);

        const std::string report = ReadFile(dir / "t_Report.txt");
        const std::vector<TestedRow> rows = ParseTestedSets(report, 3);
        // An assertion rather than an expectation, since the lines below index rows[0].
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].genes, kPlanted);
        EXPECT_EQ(rows[0].pvalue, 0.0);
        // None of the 4 permutations counted against the set, and 0/4 gives the p-value 0 checked
        // above.
        EXPECT_EQ(rows[0].counts, "0/4");
        std::set<int> seen;
        for (const TestedRow& row : rows)
            for (int g : row.genes) {
                EXPECT_GT(g, 0);
                // The sets of one report must be disjoint; insert returns false in second when the
                // gene was already seen in this or an earlier set.
                EXPECT_TRUE(seen.insert(g).second) << "gene " << g << " in two sets";
            }

        // Position 0 means that the report begins with this text, not merely that it contains it.
        EXPECT_EQ(report.find("#sets: 3  Set size: 3\r\n"), 0u);
        const std::string original = ReadFile(dir / "t_Original.txt");
        EXPECT_NE(original.find("0/0\r\n"), std::string::npos);
        // The report opens with the whole permutation file followed by a newline. Using the size
        // of the original file also requires both files to be equally long: 0/4 takes the room
        // that 0/0 had. Wider counts, such as 0/10, could make the lengths differ.
        EXPECT_EQ(ReadFile(dir / "t_permutation.txt") + "\n", report.substr(0, original.size() + 1));
        if (mode == 0) {
            EXPECT_NE(report.find("\nReport: \n\nSet 1:\n1). probe_4_at\n2). probe_9_at\n3). probe_17_at\n"),
                      std::string::npos);
            EXPECT_NE(report.find("Gene Name \tMean-A \t Mean-B \t Mean-A/Mean-B \nprobe_4_at\t"), std::string::npos);
        } else {
            EXPECT_EQ(report.find("Report: "), std::string::npos);
            EXPECT_EQ(report.find("probe_"), std::string::npos);
            EXPECT_NE(report.find("\n\nMean Expressions: \n\nMean-A \t Mean-B \t Mean-A/Mean-B \n "),
                      std::string::npos);
        }
    }
}

TEST(Analysis, SameDataAndSeedsGiveIdenticalReports)
{
    // Two folders with the same title, because the title appears in file names and messages and
    // would make the outputs differ by itself.
    TempDir one, two;
    SearchFile ui;
    ui.stage1_method = 0;  // annealing in both stages
    ui.stage2_method = 0;
    ui.permutations = 2;
    WriteAnalysisFiles(one, "t", true, ui);
    WriteAnalysisFiles(two, "t", true, ui);
    const RunResult a = one.Run("t");
    const RunResult b = two.Run("t");
    ASSERT_EQ(a.status, 0) << a.out << a.err;
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(a.out, b.out);
    // The run record t_run.json is not compared, as its times differ from run to run.
    for (const char* name : {"t_Original.txt", "t_permutation.txt", "t_Report.txt"})
        EXPECT_EQ(ReadFile(one / name), ReadFile(two / name)) << name;
    // Shows that annealing really ran, so the equality above covers its random draws too.
    EXPECT_NE(a.out.find("\nInitial Stage  Temp: "), std::string::npos);
}

TEST(Simulation, ZeroSimulationsWriteNothing)
{
    TempDir dir;
    WriteFile(dir / "s_simu_UI.txt", SimulationParameters(0, 30, 1, 3));
    // This is not a data set, and there is no s_UI.txt either. With one simulation or more both
    // would stop the run; with none, neither matters and the file keeps its bytes.
    WriteFile(dir / "s.marr", "untouched");
    const RunResult r = dir.Run("1 s");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Simulating .... \n");
    EXPECT_EQ(ReadFile(dir / "s.marr"), "untouched");
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"s.marr", "s_simu_UI.txt"}));
}

TEST(Simulation, PlantedGenesMustNotOutnumberTheGenes)
{
    TempDir dir;
    // 3 sets of 4 genes need 12 genes, but only 10 are simulated.
    WriteFile(dir / "s_simu_UI.txt", SimulationParameters(2, 10, 3, 4));
    WriteFile(dir / "s_UI.txt", SearchFile{}.Text());
    const RunResult r = dir.Run("1 s");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("s_simu_UI.txt"), std::string::npos);
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"s_UI.txt", "s_simu_UI.txt"}));
}

TEST(Simulation, RecoversAStronglyPlantedSetAndKeepsTotals)
{
    TempDir dir;
    WriteFile(dir / "s_simu_UI.txt", SimulationParameters(5, 30, 1, 3));
    SearchFile ui;
    // One set is planted but two are searched for, which leaves room for a false discovery beside
    // the planted set.
    ui.sets = 2;
    ui.permutations = 19;
    WriteFile(dir / "s_UI.txt", ui.Text());
    const RunResult r = dir.Run("1 s");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Simulation # 5\n"), std::string::npos);
    EXPECT_EQ(dir.Files(),
              (std::set<std::string>{"s.marr", "s_UI.txt", "s_simu_UI.txt", "s_Original.txt", "s_permutation.txt",
                                     "s_report.txt", "s_simulation.tsv", "s_simulation.html", "s_run.json"}));
    const std::string report = ReadFile(dir / "s_report.txt");
    EXPECT_EQ(report.find("Method: Brant\r\n#simulations:   \t5\r\n"), 0u) << report;
    EXPECT_NE(report.find("#Cases in which all sets were recovered: 5    100.0000%\r\n"), std::string::npos) << report;
    // At most one simulation in five with a false discovery of a whole set.
    const std::string tag = "False Discovery Rate 2**: ";
    const size_t at = report.find(tag);
    // Without this stop a missing tag would go unnoticed: npos + 26 wraps round to 25, and the
    // number would be read from an unrelated place.
    ASSERT_NE(at, std::string::npos);
    // With 5 simulations, one false discovery gives 1/5 = 0.2, the largest rate accepted. stod
    // reads the leading number of the ten characters and ignores what follows it.
    EXPECT_LE(std::stod(report.substr(at + tag.size(), 10)), 0.2) << report;
}

TEST(Simulation, MissingParameterFileUsesTheDefaultsWithAWarning)
{
    TempDir dir;
    // With the defaults 1000 genes would be simulated 10000 times; a missing
    // search parameter file stops the run right after the first data set.
    const RunResult r = dir.Run("1 s");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("10000 simulations"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "Simulating .... \nSimulation # 1\nNo such file: s_UI.txt\n");
    // The header "1000  10  10" is exactly 12 characters long: the gene count and the two group
    // sizes, with two spaces between them.
    EXPECT_EQ(ReadFile(dir / "s.marr").substr(0, 12), "1000  10  10");
}

TEST(Analysis, RealLeukaemiaDataSeparatesWithPValueZero)
{
    const std::filesystem::path data = std::filesystem::path(ORVEX_SOURCE_DIR) / "examples" / "all_bt_1000.marr";
    // The skip leaves the test at once, so a source tree without the example data does not fail.
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "no example data";
    TempDir dir;
    // Works on a copy, so the results land in the temporary folder and the example stays
    // untouched.
    std::filesystem::copy_file(data, dir / "all.marr");
    SearchFile ui;
    ui.set_size = 5;
    ui.sets = 2;
    ui.subsamples = 5;
    ui.used_slides = 5;
    ui.stage1_searches = 300;
    ui.stage1_starts = 2;
    ui.stage2_searches = 300;
    ui.stage2_starts = 2;
    ui.chosen_slides = 5;
    ui.permutations = 5;
    WriteFile(dir / "all_UI.txt", ui.Text());
    const RunResult r = dir.Run("all");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = ReadFile(dir / "all_Report.txt");
    // The second argument has to equal ui.set_size, here 5 instead of the 3 used with the default
    // parameters.
    const std::vector<TestedRow> rows = ParseTestedSets(report, 5);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].pvalue, 0.0);
    EXPECT_EQ(rows[0].counts, "0/5");
    EXPECT_GT(rows[0].statistic, 5.0);
    // The names of the probes of set 1 follow in the report.
    EXPECT_NE(report.find("\nSet 1:\n1). "), std::string::npos);
}
