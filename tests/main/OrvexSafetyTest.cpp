// Inputs and folders that must stop a run before it writes anything.
#include <gtest/gtest.h>

#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

const std::vector<int> kPlanted = {4, 9, 17};

}  // namespace

TEST(Safety, SimulationLeavesADataFileItDidNotWrite)
{
    const std::string labelled = PlantedData(30, 8, 8, kPlanted, 5.0, true);
    // Values only, but not in the simulation's columns.
    const std::string unlabelled = PlantedData(30, 8, 8, kPlanted, 5.0, false);
    // Each round gets a folder of its own, since the refusal has to come from s.marr alone and the
    // folder is compared with an exact list of files afterwards.
    for (const std::string& own : {labelled, unlabelled}) {
        TempDir dir;
        WriteFile(dir / "s.marr", own);
        WriteFile(dir / "s_simu_UI.txt", SimulationParameters(1, 30, 1, 3));
        WriteFile(dir / "s_UI.txt", SearchFile{}.Text());
        const RunResult r = dir.Run("1 s");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("s.marr: not a data set that a simulation wrote"), std::string::npos) << r.err;
        // The opening line is printed before the data file is examined, so the output is not
        // empty; comparing the whole of it shows that no simulation or search line followed.
        EXPECT_EQ(r.out, "Simulating .... \n");
        EXPECT_EQ(ReadFile(dir / "s.marr"), own);
        EXPECT_EQ(dir.Files(), (std::set<std::string>{"s.marr", "s_UI.txt", "s_simu_UI.txt"}));
    }

    // A data set an earlier simulation wrote is replaced.
    TempDir dir;
    WriteFile(dir / "s_simu_UI.txt", SimulationParameters(1, 30, 1, 3));
    SearchFile ui;
    ui.permutations = 1;
    WriteFile(dir / "s_UI.txt", ui.Text());
    ASSERT_EQ(dir.Run("1 s").status, 0);
    const std::string first = ReadFile(dir / "s.marr");
    // 31 genes instead of 30 make the second data set recognisable by its header: the ten
    // characters compared below are "31  8  8", the newline and the first space of the next line.
    WriteFile(dir / "s_simu_UI.txt", SimulationParameters(1, 31, 1, 3));
    ASSERT_EQ(dir.Run("1 s").status, 0);
    EXPECT_EQ(ReadFile(dir / "s.marr").substr(0, 10), "31  8  8\n ");
    EXPECT_NE(ReadFile(dir / "s.marr"), first);
}

TEST(Safety, AReportThatCannotBeCreatedStopsTheRunAtOnce)
{
    TempDir dir;
    WriteFile(dir / "t.marr", PlantedData(30, 8, 8, kPlanted, 5.0, true));
    WriteFile(dir / "t_UI.txt", SearchFile{}.Text());
    // A directory under the report's name blocks the file whatever rights the test runs with,
    // which permission bits would not do for root.
    std::filesystem::create_directory(dir / "t_Report.txt");
    const RunResult r = dir.Run("t");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("t_Report.txt: the file cannot be written there"), std::string::npos) << r.err;
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"t.marr", "t_UI.txt", "t_Report.txt"}));
}

TEST(Safety, AHugeHeaderInATinyFileIsRefusedWithinLittleMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
    TempDir dir;
    WriteFile(dir / "t_UI.txt", SearchFile{}.Text());
    // The first and third headers exceed the gene limit. The second stays below it and falls to
    // the size check: 4000000 genes on 1 + 1 slides are 8000000 values, and with 4000000 names
    // that makes 12000000 items of at least 2 bytes, 24000000 in all.
    struct Case {
        const char* header;
        const char* args;
        const char* message;
    } cases[] = {
        {"100000000 1 1", "t", "t.marr: line 1: header \"100000000 1 1\": 100000000 genes are more than the 5000000"},
        {"4000000 1 1", "t",
         "t.marr: line 1: header \"4000000 1 1\": its 8000000 values and 4000000 names need at least "
         "24000000 bytes after the header, but only 0 follow it"},
        {"100000000 0 0", "2 t", "t.marr: line 1: header \"100000000 0 0\": 100000000 genes are more than the 5000000"},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "t.marr", c.header);
        // 200 MB of address space for the whole process.
        const RunResult r = dir.Run(c.args, "", "ulimit -v 204800 && ");
        EXPECT_EQ(r.status, 1) << c.header << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
#endif
}

// A run larger than the memory it may use ends with one line and status 1,
// never an abort, whatever the limit it meets.
TEST(Safety, OutOfMemoryEndsWithOneLineAndStatusOne)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
    TempDir dir;
    WriteFile(dir / "t.marr", PlantedData(3000, 20, 20, {2, 5}, 4.0, true));
    WriteFile(dir / "t_UI.txt", SearchFile{}.Text());
    bool refused = false;
    for (int megabytes = 8; megabytes <= 64; megabytes += 4) {
        const RunResult r = dir.Run("--quiet t", "", "ulimit -v " + std::to_string(megabytes * 1024) + " && ");
        if (r.status == 0) break;
        if (r.status == 127) continue;  // too little for the program to be loaded at all
        // Or to make its static objects before main (the C++ runtime aborts
        // when it cannot allocate even the exception that says so).
        if (r.status == 134 && r.err.rfind("terminate called without an active exception\n", 0) == 0) continue;
        refused = true;
        EXPECT_EQ(r.status, 1) << megabytes << " MB: " << r.err;
        if (r.err.find("out of memory") != std::string::npos) {
            EXPECT_EQ(r.err,
                      "orvex: t.marr: out of memory: the analysis needs more memory than this process may use; "
                      "the files written so far are whole\n");
        }
    }
    EXPECT_TRUE(refused) << "no limit was small enough";
#endif
}
