// The built executable on a table of command lines: status and first line.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "api/WParameterFields.h"
#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"
#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// Without a line end, find gives npos and substr returns the whole text, so an empty output gives
// "".
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// out must equal the first line exactly, while err only has to be its beginning. An err of ""
// therefore matches whatever standard error holds.
struct Line {
    const char* args;
    int status;
    const char* out;  // the first line of standard output ("" when none)
    const char* err;  // the start of the first line of standard error
};

// A small analysis "t" (t.marr, t_UI.txt) in the folder.
void WriteSmallAnalysis(const TempDir& dir, const std::string& title, const SearchFile& ui = {})
{
    // The planted data has the same arguments on each call, so two titles written here differ only
    // in their parameter files.
    WriteFile(dir / (title + ".marr"), PlantedData(12, 6, 6, {2, 5}, 4.0, true));
    WriteFile(dir / (title + "_UI.txt"), ui.Text());
}

TEST(CommandLineRun, TableOfCommandLines)
{
    // A title with no data file shows how a command line was understood without running a search:
    // "0 -- -x" must look for -x.marr, and "-t 2 -2 t" for t.marr. In the rows below, status 2
    // goes with a command line refused on standard error, and status 1 with a missing file or a
    // refused setting.
    const Line lines[] = {
        // The classic forms.
        {"", 1, "Enter the data-file name without extension: No such file: x.marr", ""},
        {"none", 1, "No such file: none.marr", ""},
        {"x none", 1, "No such file: none.marr", ""},
        {"a b c", 0, "Usage: Orvex [Simulation] [FileTile]", ""},
        {"a b c d", 0, "Usage: Orvex [Simulation] [FileTile]", ""},
        // The exceptions: options, and the subcommands by the first argument only.
        {"-h", 0, "orvex 0.2.0: gene sets that separate two groups of microarray slides", ""},
        {"--help", 0, "orvex 0.2.0: gene sets that separate two groups of microarray slides", ""},
        {"--version", 0, "orvex 0.2.0 (without MPI)", ""},
        {"-- import", 1, "No such file: import.marr", ""},
        {"0 -- -x", 1, "No such file: -x.marr", ""},
        {"-- params", 1, "No such file: params.marr", ""},
        {"0 params", 1, "No such file: params.marr", ""},
        {"params", 2, "", "orvex: params: the title is missing"},
        {"params --bogus t", 2, "", "orvex: params: unknown option --bogus"},
        {"params a b", 2, "", "orvex: params: one title, found another: \"b\""},
        // Options.
        {"--bogus t", 2, "", "orvex: "},
        {"-t abc t", 2, "", "orvex: --threads takes a whole number of 0 or more (0: every core), not \"abc\""},
        {"-t -2 t", 2, "", "orvex: --threads takes a whole number of 0 or more (0: every core), not \"-2\""},
        {"-t 99999 t", 2, "", "orvex: --threads takes at most 4096 threads"},
        {"--thread 2 t", 2, "", "orvex: unknown option --thread (did you mean --threads?)"},
        {"-x t", 2, "", "orvex: unknown option -x;"},
        {"t -x", 2, "", "orvex: unknown option -x;"},
        {"--threads 1 0 t u", 2, "", "orvex: too many arguments"},
        {"-t", 2, "", "orvex: --threads needs a value"},
        {"-t 1 -t 2 t", 2, "", "orvex: --threads is given twice"},
        {"--quiet=1 t", 2, "", "orvex: --quiet takes no value"},
        // Options anywhere, the mode read as atoi reads it, "-" and a digit never an option.
        {"--threads 1 3 t", 1, "No such file: t.marr", ""},
        {"t --threads 1", 1, "No such file: t.marr", ""},
        {"-2 t", 1, "No such file: t.marr", ""},
        {"-2 t u", 0, "Usage: Orvex [Simulation] [FileTile]", ""},
        {"-t 2 -2 t", 1, "No such file: t.marr", ""},
        {"t -- --resume", 1, "No such file: --resume.marr", ""},  // mode atoi("t"), title --resume
        {"t u -- v", 2, "", "orvex: too many arguments"},
        {"--quiet -- -2", 1, "No such file: -2.marr", ""},
        {"-h --bogus", 0, "orvex 0.2.0: gene sets that separate two groups of microarray slides", ""},
        {"import --help", 0, "Usage: orvex import TITLE SOURCE --control LABEL --treatment LABEL [OPTION]...", ""},
        {"params -h", 0, "Usage: orvex params [--simulation] TITLE", ""},
        {"merge --help", 0, "Usage: orvex merge [--set NAME=VALUE]... [--simulation-set NAME=VALUE]... [--]", ""},
        {"merge --bogus", 2, "", "orvex: merge: unknown option --bogus"},
        {"x.marr", 1, "No such file: x.marr.marr",
         "orvex: the title is the data file's name without .marr: orvex x reads"},
        // --set and --simulation-set, refused before anything is read.
        {"--set permutations=abc none", 1, "", "orvex: --set permutations=abc: \"permutations:\" takes a whole number"},
        {"--set nothing=1 none", 1, "", "orvex: --set nothing=1: unknown name \"nothing\"; the names are set_size,"},
        {"--set permutaions=1 none", 1, "",
         "orvex: --set permutaions=1: unknown name \"permutaions\" (did you mean permutations?); the names are"},
        {"--set permutations none", 1, "", "orvex: --set permutations: takes NAME=VALUE"},
        {"--set sets=2000000 none", 1, "", "orvex: --set sets=2000000: \"sets:\" is 2000000, above the ceiling"},
        {"--simulation-set '#genes=1e3' 1 none", 1, "", "orvex: --simulation-set #genes=1e3: \"#genes:\" takes"},
        {"--simulation-set sims=3 1 none", 1, "", "orvex: --simulation-set sims=3: unknown name \"sims\""},
        {"--set permutations=3 none", 1, "No such file: none.marr", ""},
        {"--set stage2_increments=0.5,0.5 none", 1, "No such file: none.marr", ""},
    };
    for (const Line& line : lines) {
        // Each row gets its own empty folder, so none of the titles exists and a file found
        // afterwards was written by that row.
        TempDir dir;
        // The input "x" answers the prompt of the row without arguments. The prompt has no line
        // end, so the question and "No such file: x.marr" share one first line.
        const RunResult r = dir.Run(line.args, "x\n");
        EXPECT_EQ(r.status, line.status) << line.args;
        EXPECT_EQ(FirstLine(r.out), line.out) << line.args;
        EXPECT_EQ(FirstLine(r.err).rfind(line.err, 0), 0u) << line.args << ": " << r.err;
        // The check covers rows that fail and rows with a dash in their arguments. That leaves out
        // just the two usage rows, "a b c" and "a b c d".
        if (line.status != 0 || std::string(line.args).find("-") != std::string::npos) {
            // The folder was empty, so any name at all fails the comparison with "", and the
            // failure prints that name.
            for (const std::string& name : dir.Files()) EXPECT_EQ(name, "") << line.args << " wrote a file";
        }
    }
}

// The newcomer's traps: a word read as mode 0, a parameter given as an
// option, an option before a subcommand, a mistyped option of import. Each
// is explained in a line on standard error; standard output and the status
// are those the command line gave before.
TEST(CommandLineRun, TrapsAreExplainedOnStandardErrorAndTheClassicOutputStays)
{
    TempDir dir;
    WriteSmallAnalysis(dir, "t");
    // This run is the reference for the cases that go on in spite of the trap. It also has to come
    // before the listing below, as those cases write the same report names again.
    const RunResult plain = dir.Run("t");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::set<std::string> files = dir.Files();
    // The common end of the hint for a word without leading digits. "2x" gets another hint, since
    // its 2 does count as a mode.
    const std::string modes =
        "; orvex MODE TITLE takes a whole number as MODE (0: data with gene names, 1: the simulation study, another: "
        "data without names)";
    struct Case {
        const char* args;
        int status;
        std::string out;
        std::string err;  // the first line of standard error
    } cases[] = {
        {"run t", 0, plain.out,
         "orvex: \"run\" is no mode number: it was read as mode 0 and \"t\" as the title, as orvex t "
         "reads it" +
             modes},
        {"imprt t", 0, plain.out,
         "orvex: \"imprt\" is neither a subcommand (did you mean import?) nor a mode number: it was read as mode 0 and "
         "\"t\" as the title, as orvex t reads it" +
             modes},
        {"2x none", 1, "No such file: none.marr\n",
         "orvex: \"2x\" was read as mode 2 (its leading digits) and \"none\" as the title: orvex 2 none says the same"},
        {"--permutations 20 t", 2, "",
         "orvex: unknown option --permutations: permutations is a search parameter (TITLE_UI.txt): --set "
         "permutations=20 sets it"},
        {"t --stage1-starts=3", 2, "",
         "orvex: unknown option --stage1-starts: stage1_starts is a search parameter (TITLE_UI.txt): --set "
         "stage1_starts=3 sets it"},
        {"--simulations 5 1 s", 2, "",
         "orvex: unknown option --simulations: simulations is a simulation parameter (TITLE_simu_UI.txt): "
         "--simulation-set simulations=5 sets it"},
        {"--seed1 t", 2, "",
         "orvex: unknown option --seed1: seed1 is a field of both parameter files: --set seed1=VALUE sets it in "
         "TITLE_UI.txt, --simulation-set seed1=VALUE in TITLE_simu_UI.txt"},
        {"--permutatons 20 t", 2, "",
         "orvex: unknown option --permutatons (did you mean --set permutations=20?); a title that starts with \"-\" "
         "follows \"--\""},
        {"-t 4 import u --matrix m.tsv", 2, "",
         "orvex: import is a subcommand and comes first: orvex import ... takes its own options after it (orvex "
         "import --help lists them); a title of that name follows \"--\""},
        {"--quiet params u", 2, "",
         "orvex: params is a subcommand and comes first: orvex params ... takes its own options after it (orvex "
         "params --help lists them); a title of that name follows \"--\""},
        {"import u --contrl a", 2, "", "orvex: import: unknown option --contrl (did you mean --control?)"},
        {"import u --matrix=m.tsv", 2, "",
         "orvex: import: --matrix takes its value as the next argument: --matrix m.tsv"},
    };
    // The cases share one folder, where t has already been run, so a repeated run finds its
    // earlier outputs there.
    for (const Case& c : cases) {
        const RunResult r = dir.Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // Unlike the table above, the whole standard output is compared, which proves that the
        // hint did not change what a classic caller reads.
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(FirstLine(r.err), c.err) << c.args;
        // A run goes on as the classic form did; a refusal writes nothing.
        if (c.status == 0) {
            // The hint must be exactly one line put in front: once it is cut off, standard error
            // has to equal that of the plain run.
            EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), plain.err) << c.args;
        } else if (c.status == 2) {
            // Names are compared here, not contents. The one case with status 1, "2x none", takes
            // neither branch.
            EXPECT_EQ(dir.Files(), files) << c.args;
        }
    }
}

// The words are searched for one by one, so the help may be laid out anew as long as each of them
// still appears somewhere in it.
TEST(CommandLineRun, HelpNamesTheSubcommandsAndEveryOptionWithItsDefault)
{
    TempDir dir;
    const std::string help = dir.Run("--help").out;
    for (const char* word : {"orvex import TITLE", "orvex params", "orvex merge", "--set NAME=VALUE",
                             "--simulation-set NAME=VALUE", "--threads N", "(default 1", "--streams", "(default single",
                             "--quiet", "--tasks FIRST-LAST", "--resume", "--restart", "--version", "README"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    // Every file a run can write.
    for (const char* file :
         {"TITLE_Original.txt", "TITLE_permutation.txt", "TITLE_Report.txt", "TITLE_sets.tsv", "TITLE_set_genes.tsv",
          "TITLE_null.tsv", "TITLE.html", "TITLE_run.json", "TITLE_checkpoint", "TITLE_checkpoint.outcomes",
          "TITLE_report.txt", "TITLE_simulation.tsv", "TITLE_simulation.html", "TITLE_tasks_FIRST-LAST.tsv",
          "TITLE.samples.tsv", "TITLE_simu_UI.txt"})
        EXPECT_NE(help.find(file), std::string::npos) << file;
    // Each subcommand's own usage names its options.
    const std::string import = dir.Run("import --help").out;
    // These options belong to import and come after the subcommand, so they are looked for in its
    // own usage and not in the general help.
    for (const char* word :
         {"--matrix", "--samples", "--group-column", "--sample-column", "--gct", "--cls", "--series-matrix",
          "--group-field", "--control", "--treatment", "--force", "--drop-missing"})
        EXPECT_NE(import.find(word), std::string::npos) << word;
    EXPECT_NE(dir.Run("params --help").out.find("--simulation"), std::string::npos);
}

// The mode of the classic forms is C's atoi of the first of two arguments:
// 0 reads gene names, any value but 1 reads numbers only. Each form gives the
// reports of the mode it stands for.
TEST(CommandLineRun, ClassicModesAsAtoiReadsThem)
{
    // Two data files from the same planting arguments: n has gene names and is read in mode 0, u
    // has numbers only and is read in the other modes.
    TempDir dir;
    WriteFile(dir / "n.marr", PlantedData(12, 6, 6, {2, 5}, 4.0, true));
    WriteFile(dir / "u.marr", PlantedData(12, 6, 6, {2, 5}, 4.0, false));
    WriteFile(dir / "n_UI.txt", SearchFile{}.Text());
    WriteFile(dir / "u_UI.txt", SearchFile{}.Text());
    // Runs one command line and joins its standard output with two of its report files, so a
    // single comparison covers the three. The reports are read straight after the run, because the
    // next run of the same title overwrites them.
    auto reports = [&](const std::string& args, const std::string& title) {
        const RunResult r = dir.Run(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        return r.out + ReadFile(dir / (title + "_Report.txt")) + ReadFile(dir / (title + "_permutation.txt"));
    };
    // The references use the plain modes 0 and 2; each case below must give the same text as one
    // of them.
    const std::string named = reports("0 n", "n");
    const std::string unnamed = reports("2 u", "u");
    // The two references must differ visibly, or the comparisons below could not tell which mode a
    // run had taken.
    ASSERT_NE(named.find("Gene Name"), std::string::npos);
    EXPECT_EQ(unnamed.find("Gene Name"), std::string::npos);
    // atoi skips a sign and stops at the first character that is no digit: "-0" and "x" give 0,
    // "+3" gives 3, "007" gives 7 and "2x" gives 2. The expected text is held by reference to
    // named and unnamed, which outlive the table.
    struct Case {
        const char* args;
        const char* title;
        const std::string& expected;
    } cases[] = {
        {"-0 n", "n", named},    {"x n", "n", named},    {"-2 u", "u", unnamed},      {"+3 u", "u", unnamed},
        {"007 u", "u", unnamed}, {"2x u", "u", unnamed}, {"-t 1 -2 u", "u", unnamed}, {"-2 u --quiet", "u", unnamed},
    };
    for (const Case& c : cases) EXPECT_EQ(reports(c.args, c.title), c.expected) << c.args;
}

TEST(CommandLineRun, SetOnTheCommandLineIsTheSameAsInTheFile)
{
    TempDir dir;
    SearchFile file;
    WriteSmallAnalysis(dir, "t", file);
    // Three fields change in the copy, the same three that the command line sets for t. The two
    // increments fit the two sets, since a list given with --set that does not match the number of
    // sets is refused.
    SearchFile changed = file;
    changed.permutations = 2;
    changed.sets = 2;
    changed.increments = {0.5, 0.7};
    WriteSmallAnalysis(dir, "u", changed);

    // The command line separates the increments with commas, where the parameter file uses spaces.
    // sets is given before the list, but the two are judged together, not one by one.
    const RunResult set = dir.Run("--set permutations=2 --set sets=2 --set stage2_increments=0.5,0.7 t");
    const RunResult plain = dir.Run("u");
    ASSERT_EQ(set.status, 0) << set.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Standard error names the HTML report by its title, so that one name is exchanged before the
    // texts are compared. The standard output must be equal as it stands.
    EXPECT_EQ(set.err, Replaced(plain.err, "HTML report: u.html", "HTML report: t.html"));
    EXPECT_EQ(set.out, plain.out);
    // Both runs are in the same folder under their own titles, so neither overwrites the reports
    // of the other.
    for (const char* report : {"_Original.txt", "_permutation.txt", "_Report.txt"})
        EXPECT_EQ(ReadFile(dir / (std::string("t") + report)), ReadFile(dir / (std::string("u") + report))) << report;
}

TEST(CommandLineRun, SettingsTheSearchCannotUseAreRefusedBeforeAnythingIsWritten)
{
    // In the second case the later stage2_increments replaces the earlier one, and neither the
    // list of three nor the final list of two fits 4 sets. In the third, 1e999 lies beyond the
    // largest double, about 1.8e308.
    const char* const cases[] = {
        "--set stage2_increments=0.5,0.7 t",  // the file says sets 3
        "--set stage2_increments=0.5,0.7,0.1 --set sets=4 --set stage2_increments=1,1 t",
        "--set exponent=1e999 t",  // out of range
    };
    // A fresh folder for each case keeps the count of files below exact.
    for (const char* args : cases) {
        TempDir dir;
        WriteSmallAnalysis(dir, "t");
        const RunResult r = dir.Run(args);
        EXPECT_EQ(r.status, 1) << args;
        // The refusal must point at --set and not at the parameter file, which is fine by itself.
        EXPECT_EQ(FirstLine(r.err).rfind("orvex: --set ", 0), 0u) << args << ": " << r.err;
        // The two files are t.marr and t_UI.txt, the input written above.
        EXPECT_EQ(dir.Files().size(), 2u) << args;
    }
}

TEST(CommandLineRun, SimulationSetReachesTheStudy)
{
    TempDir dir;
    WriteFile(dir / "s_simu_UI.txt", SimulationParameters(3, 20, 1, 3));
    WriteFile(dir / "s_UI.txt", SearchFile{}.Text());
    // The # is quoted because a shell would take it for the start of a comment and drop the rest
    // of the line, the mode and the title included.
    const RunResult r = dir.Run("--simulation-set simulations=1 --simulation-set '#genes=15' 1 s");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Simulation # 1"), std::string::npos);
    // The first simulation must appear and a second must not, which together show that the study
    // ran exactly the one asked for.
    EXPECT_EQ(r.out.find("Simulation # 2"), std::string::npos);
    // The study writes its simulated data under its own title, and the header of a data file
    // starts with the number of genes, here the 15 from the command line.
    EXPECT_EQ(ReadFile(dir / "s.marr").rfind("15 ", 0), 0u);

    // Settings last for one run, so this one starts again from the file and changes only de_sets.
    // The limit on planted genes must be checked with the new value in place, not with the file's.
    const RunResult planted = dir.Run("--simulation-set de_sets=9 1 s");
    EXPECT_EQ(planted.status, 1);
    EXPECT_NE(planted.err.find("outnumber the genes"), std::string::npos) << planted.err;
}

TEST(ParamsCommand, WritesDefaultsThatReadBackAndNeverReplacesAFile)
{
    TempDir dir;
    RunResult r = dir.Run("params t");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "t_UI.txt: the default search parameters\n");
    r = dir.Run("params --simulation t");
    ASSERT_EQ(r.status, 0) << r.err;
    // The set must match exactly, so params may write nothing besides the two parameter files.
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"t_UI.txt", "t_simu_UI.txt"}));

    std::istringstream search(ReadFile(dir / "t_UI.txt"));
    CWBrantUserI ui;
    // The default seed1 is 12, so it is spoiled before reading: the object can equal a default one
    // again only if the value really came from the file.
    ui.seed1 = 0;
    search >> ui;
    EXPECT_EQ(ui.Refusal(), "");
    EXPECT_TRUE(ui.Warnings().empty());
    // Both objects are compared through their written form, which covers the fields that the
    // format carries.
    EXPECT_EQ(Written(ui), Written(CWBrantUserI()));
    // The bytes of earlier releases, and the API's plain form.
    EXPECT_EQ(ReadFile(dir / "t_UI.txt"), R"(set_size: 5
sets: 5
removing_gene_flag: 1
subsamples: 100
used_slides_A: 5
used_slides_B: 5
stage1_search_method: 1
stage1_searches/start: 10000
stage1_starts: 36
stage1_initial_rate: 0.95
stage1_IniTransitions: 2500
stage1_size_factor: 3
stage1_stages: 10000
stage1_increment: 1
stage1_con._events: 2
stage1_tolerance: 0.001
stage2_search_method: 1
stage2_searches/start: 5000
stage2_starts: 36
stage2_initial_rate: 0.95
stage2_IniTransitions: 1000
stage2_size_factor: 3
stage2_stages: 1000
stage2_increments: 0.8 0.8 0.8 0.8 0.8
stage2_con._events: 2
stage2_tolerance: 0.001
cross_validations: 100
cross_validation_level: 1
cross_frequency: 1
chosen_slides_from_A: 5
chosen_slides_from_B: 5
permutations: 200
testing_method: 1
exponent: 1
permutation_increment: 0.95
permutation_sets: 2
seed1: 12
seed2: 34
seed3: 56
seed4: 78
)");
    // The command and the API must give the same bytes, so a change to the plain form has to show
    // up in both this and the literal text above.
    EXPECT_EQ(ReadFile(dir / "t_UI.txt"),
              CWParameterFields::SearchFileText(CWBrantUserI(), CWParameterFields::Form::Plain));

    std::istringstream simulation(ReadFile(dir / "t_simu_UI.txt"));
    CWSimulationUserI simu;
    // seed4 is the last field of the file, with 78 as its default, so spoiling it also proves that
    // reading got to the end.
    simu.seed4 = 0;
    simulation >> simu;
    // The file has 18 lines with one field each: 14 of the study and 4 seeds.
    EXPECT_EQ(simu.FieldsRead(), 18);
    EXPECT_TRUE(simu.Warnings().empty());
    EXPECT_EQ(Written(simu), Written(CWSimulationUserI()));
    EXPECT_EQ(ReadFile(dir / "t_simu_UI.txt"), R"(simulations: 10000
genes: 1000
slides_ctrl: 10
slides_trt: 10
de_sets: 3
de_set_size: 4
alpha: 0.05
mean_ctrl: 1
str_ctrl: 0.5
corr_ctrl: 0.8
mean_trt: 3
mean_diff_trt: 1
std_trt: 0.5
corr_trt: 0.8
seed1: 12
seed2: 34
seed3: 56
seed4: 78
)");
    EXPECT_EQ(ReadFile(dir / "t_simu_UI.txt"),
              CWParameterFields::SimulationFileText(CWSimulationUserI(), CWParameterFields::Form::Plain));

    // The text is no valid parameter file, so a refusal here rests on the file being there and not
    // on what it says.
    WriteFile(dir / "t_UI.txt", "mine");
    r = dir.Run("params t");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(FirstLine(r.err), "orvex: t_UI.txt: the file exists and is left as it is (params never replaces a file)");
    // The status alone would not show a file that was emptied before the refusal, so the content
    // is read again.
    EXPECT_EQ(ReadFile(dir / "t_UI.txt"), "mine");
}

TEST(ParamsCommand, ARunReadsItsOwnDefaults)
{
    TempDir dir;
    ASSERT_EQ(dir.Run("params t").status, 0);
    // params writes parameters and no data, so the data file has to be supplied before the title
    // can be run.
    WriteFile(dir / "t.marr", PlantedData(12, 6, 6, {2, 5}, 4.0, true));
    // The defaults, made small enough for a test on the command line.
    const RunResult r = dir.Run(
        "--set set_size=2 --set sets=1 --set subsamples=2 --set stage1_searches/start=20 --set stage1_starts=1 "
        "--set stage2_searches/start=20 --set stage2_starts=1 --set cross_validations=3 --set permutations=1 "
        "--set used_slides_A=3 --set used_slides_B=3 --set chosen_slides_from_A=3 --set chosen_slides_from_B=3 t");
    // The settings lower sets to 1 while the file still lists five stage2_increments, and the run
    // must accept that. A list from the file may thus be longer than the number of sets.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("t_UI.txt"), std::string::npos) << r.err;  // no warning about the file
    // The report has to start with the values from the command line, 1 set of size 2, and not with
    // the 5 and 5 of the file.
    EXPECT_EQ(ReadFile(dir / "t_Report.txt").rfind("#sets: 1  Set size: 2", 0), 0u);
}

}  // namespace
