/*
 * Runs orvex on parameter files and --set options that hold wrong or unusual values and checks how
 * it answers: a refusal ends with status 1, a warning lets the run finish with status 0. A table
 * of cases gives the inputs, arguments and expected texts; the loop after it writes each case into
 * a new folder, runs the program there and compares status, standard output, standard error and,
 * after a refusal, the list of files. Nothing is carried from one case to the next. The inputs are
 * working base files edited by text replacement, so the replaced text has to match what the
 * helpers produce.
 */
#include <gtest/gtest.h>

#include <map>

#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// The base of the simulation cases: 0 simulations, 30 genes, one planted set of 3. With no
// simulation to run, an accepted file yields just the "Simulating" line; cases about a study's
// data sets raise the count to 1 or 2.
const std::string kSimulationFile = SimulationParameters(0, 30, 1, 3);

}  // namespace

TEST(ParameterFiles, WhatTheReadersFindIsReportedOnStandardError)
{
    // The order of the members matters, as the cases are filled in by position. An empty `err` is
    // found in whatever standard error holds, so that check then passes by itself; the per-task
    // seed case relies on `absent` instead, which the other cases leave empty.
    struct Case {
        std::string name;
        std::string args;
        std::map<std::string, std::string> files;
        int status;
        std::string out;  // standard output, the whole of it or (with `outPart`) a part
        bool outPart;
        std::string err;          // a line standard error holds
        std::string absent = "";  // a text it does not hold
    };
    const std::string data = PlantedData(30, 8, 8, {4, 9, 17}, 5.0, true);
    SearchFile tooLarge;
    // One more than the 30 genes of the data set, so the smallest size above the accepted 1 to 30.
    tooLarge.set_size = 31;
    // Several numbers sit at the edge of a rule: 358 is 2 x 179 and -179 is -1 x 179, both refused
    // as multiples, while -7 is outside 1 to 178 but no multiple and merely warns; 953117920 is
    // one more than the permitted 953117919. Expected messages that end in a newline pin the end
    // of the line too; the others leave the rest of it open.
    const std::vector<Case> cases = {
        {"a whole number in exponent form is refused before anything runs",
         "t",
         {{"t.marr", data}, {"t_UI.txt", Replaced(SearchFile{}.Text(), "permutations: 4", "permutations: 1e3")}},
         1,
         "",
         false,
         "orvex: t_UI.txt: line 32: \"permutations:\" takes a whole number, found \"1e3\"\n"},
        {"a set size above the genes is named, and the search fails as it did",
         "t",
         {{"t.marr", data}, {"t_UI.txt", tooLarge.Text()}},
         1,
         "CWBrantSearch::SearchOriginal_OD1::Fatal\r\n",
         true,
         "orvex: t_UI.txt: \"set_size:\" is 31; the search takes 1 to 30 (the genes of the data set)\n"},
        {"a refused simulation value writes no file",
         "1 s",
         {{"s_simu_UI.txt", Replaced(kSimulationFile, "genes: 30", "genes: 3.0")}, {"s_UI.txt", SearchFile{}.Text()}},
         1,
         "Simulating .... \n",
         false,
         "orvex: s_simu_UI.txt: line 2: \"#genes:\" takes a whole number, found \"3.0\"\n"},
        {"a refused search value stops a study before its first data set",
         "1 s",
         {{"s_simu_UI.txt", Replaced(kSimulationFile, "simulations: 0", "simulations: 2")},
          {"s_UI.txt", Replaced(SearchFile{}.Text(), "sets: 3", "sets: 3.7")}},
         1,
         "Simulating .... \n",
         false,
         "orvex: s_UI.txt: line 2: \"sets:\" takes a whole number, found \"3.7\"\n"},
        {"a simulation label other than the expected one warns and runs",
         "1 s",
         {{"s_simu_UI.txt", Replaced(kSimulationFile, "slides_ctrl:", "slides:")}},
         0,
         "Simulating .... \n",
         false,
         "orvex: s_simu_UI.txt: line 3: the label \"slides:\" is not the expected \"#slides_ctrl:\"; the value is "
         "taken by position\n"},
        {"seeds that leave the generator's table all zeros are refused before anything runs",
         "t",
         {{"t.marr", data}, {"t_UI.txt", Replaced(SearchFile{}.Text(), "seed1: 12", "seed1: 0")}},
         1,
         "",
         false,
         "orvex: t_UI.txt: \"seed1:\" is 0, which leaves the generator's table all zeros"},
        {"so are they when --set gives them, which the message names",
         "--set seed2=358 t",
         {{"t.marr", data}, {"t_UI.txt", SearchFile{}.Text()}},
         1,
         "",
         false,
         "orvex: --set seed2=358: \"seed2:\" is 358, a multiple of 179, which leaves"},
        {"a seed outside the generator's range warns and the run goes on",
         "t",
         {{"t.marr", data}, {"t_UI.txt", Replaced(SearchFile{}.Text(), "seed1: 12", "seed1: -7")}},
         0,
         "   Permutation #  4\n",
         true,
         "orvex: t_UI.txt: \"seed1:\" is -7, outside the 1 to 178 the generator is made for; it is taken as it is\n"},
        {"a value the search does not consult warns and the run goes on",
         "--set testing_method=7 t",
         {{"t.marr", data}, {"t_UI.txt", SearchFile{}.Text()}},
         0,
         "   Permutation #  4\n",
         true,
         "orvex: t_UI.txt: \"testing_method:\" is 7; the search has one testing method"},
        {"a permuted annealing whose cooling step is not a number is refused",
         "--set stage2_search_method=0 --set permutation_increment=-2 t",
         {{"t.marr", data}, {"t_UI.txt", SearchFile{}.Text()}},
         1,
         "",
         false,
         "orvex: --set permutation_increment=-2: \"permutation_increment:\" is -2; with \"stage1_increment:\" 1 the "
         "annealing of the permuted runs takes the delta -2, outside the domain"},
        {"more permutations than the per-task layout has seeds for are refused",
         "--streams per-task --set permutations=953117920 t",
         {{"t.marr", data}, {"t_UI.txt", SearchFile{}.Text()}},
         1,
         "",
         false,
         "orvex: --set permutations=953117920: \"permutations:\" is 953117920, above the 953117919 permutations to "
         "which --streams per-task gives seeds of their own"},
        {"a simulated group of no slides is refused before the first data set",
         "1 s",
         {{"s_simu_UI.txt",
           Replaced(Replaced(kSimulationFile, "simulations: 0", "simulations: 2"), "slides_trt: 8", "slides_trt: 0")},
          {"s_UI.txt", SearchFile{}.Text()}},
         1,
         "Simulating .... \n",
         false,
         "orvex: s_simu_UI.txt: \"#slides_trt:\" is 0; the search compares the treatment slides with the others"},
        {"a study's seeds that leave the table all zeros are refused in the single layout",
         "1 s",
         {{"s_simu_UI.txt",
           Replaced(Replaced(kSimulationFile, "simulations: 0", "simulations: 2"), "seed3: 56", "seed3: -179")},
          {"s_UI.txt", SearchFile{}.Text()}},
         1,
         "Simulating .... \n",
         false,
         "orvex: s_simu_UI.txt: \"seed3:\" is -179, a multiple of 179, which leaves"},
        {"in the per-task layout they only choose the simulations' own seeds, and the search's seed nothing",
         "--streams per-task 1 s",
         {{"s_simu_UI.txt",
           Replaced(Replaced(kSimulationFile, "simulations: 0", "simulations: 1"), "seed1: 12", "seed1: 0")},
          {"s_UI.txt", Replaced(SearchFile{}.Text(), "seed1: 12", "seed1: 0")}},
         0,
         "Simulation # 1\n",
         true,
         "",
         "seed1"},
        {"a negative standard deviation warns and the study goes on",
         "1 s",
         {{"s_simu_UI.txt",
           Replaced(Replaced(kSimulationFile, "simulations: 0", "simulations: 1"), "str_ctrl: 0.5", "str_ctrl: -0.5")},
          {"s_UI.txt", SearchFile{}.Text()}},
         0,
         "Simulation # 1\n",
         true,
         "orvex: s_simu_UI.txt: \"str_ctrl:\" is -0.5; a standard deviation is at least 0: the deviates are drawn "
         "mirrored, from the same distribution as with 0.5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The names of the inputs, kept to tell them from files the run adds.
        std::set<std::string> names;
        for (const auto& [name, text] : c.files) {
            WriteFile(dir / name, text);
            names.insert(name);
        }
        const RunResult r = dir.Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // A run that gets as far as a search prints much that is of no interest here, so a
        // characteristic part is enough; the other outputs are compared whole, which also shows
        // that nothing more was printed.
        if (c.outPart)
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (!c.absent.empty()) {
            EXPECT_EQ(r.err.find(c.absent), std::string::npos) << r.err;
        }
        // A refusal must leave the folder with its inputs alone. Accepted runs are exempt, since
        // they may write reports.
        if (c.status == 1) {
            EXPECT_EQ(dir.Files(), names);  // no report written
        }
    }
}
