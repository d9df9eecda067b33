#include <gtest/gtest.h>

#include <map>

#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

const std::string kSimulationFile = SimulationParameters(0, 30, 1, 3);

}  // namespace

TEST(ParameterFiles, WhatTheReadersFindIsReportedOnStandardError)
{
    struct Case {
        std::string name;
        std::string args;
        std::map<std::string, std::string> files;
        int status;
        std::string out;  // standard output, the whole of it or (with `outPart`) a part
        bool outPart;
        std::string err;  // a line standard error holds
    };
    const std::string data = PlantedData(30, 8, 8, {4, 9, 17}, 5.0, true);
    SearchFile tooLarge;
    tooLarge.set_size = 31;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::set<std::string> names;
        for (const auto& [name, text] : c.files) {
            WriteFile(dir / name, text);
            names.insert(name);
        }
        const RunResult r = dir.Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.outPart)
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.status == 1) {
            EXPECT_EQ(dir.Files(), names);  // no report written
        }
    }
}
