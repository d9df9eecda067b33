#include "api/WFileRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "api/WMerge.h"
#include "support/WInputFile.h"
#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// The opens of every file while `work` works (its status in status).
std::map<std::string, int> OpensOf(const std::function<int()>& work, int& status)
{
    std::map<std::string, int> opens;
    CWInputFile::SetOpenHookForTests([&opens](const std::string& name) { ++opens[name]; });
    try {
        status = work();
    } catch (...) {
        CWInputFile::SetOpenHookForTests(nullptr);
        throw;
    }
    CWInputFile::SetOpenHookForTests(nullptr);
    return opens;
}

int RunOnFiles(const CWFileRunOptions& options)
{
    CWRunContext context;
    std::string out;
    context.classicOut = [&out](std::string_view text) { out.append(text); };
    return CWFileRun::Run(options, context);
}

// The opens of every file while one run on files works.
std::map<std::string, int> OpensOf(const CWFileRunOptions& options, int& status)
{
    return OpensOf([&options] { return RunOnFiles(options); }, status);
}

// The files title + suffix, each opened exactly once.
void ExpectOpenedOnce(const std::map<std::string, int>& opens, const std::string& title,
                      std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes) {
        const auto found = opens.find(title + suffix);
        EXPECT_EQ(found == opens.end() ? 0 : found->second, 1) << suffix;
    }
}

// An analysis's input files, with a table beside the data of each kind.
void WriteAnalysisInputs(const std::string& t)
{
    WriteFile(t + ".marr", testsupport::PlantedData(40, 6, 6, {5, 8, 13}, 4.0, true));
    WriteFile(t + "_UI.txt", testsupport::SearchFile{}.Text());
    WriteFile(t + ".samples.tsv", "column\tsample\tgroup\tlabel\n1\ts1\tA\tctrl\n");
    WriteFile(t + ".genes.tsv", "row\tid\tsymbol\tdescription\n");
    WriteFile(t + ".import.json", "{}\n");
}

void WriteStudyInputs(const std::string& s)
{
    WriteFile(s + "_simu_UI.txt", testsupport::SimulationParameters(3, 30, 1, 3));
    testsupport::SearchFile search;
    search.permutations = 2;
    WriteFile(s + "_UI.txt", search.Text());
}

// An analysis and a study open each of their input files once, whatever
// their layout: the search, the warnings, the records, the page, the
// progress and the run record take what the run read.
TEST(FileRun, AnAnalysisAndAStudyOpenEachInputFileOnce)
{
    for (const CWLayout layout : {CWLayout::Single, CWLayout::PerTask}) {
        SCOPED_TRACE(CWRunSettings::LayoutName(layout));
        {
            TempDir dir;
            const std::string t = (dir / "t").string();
            WriteAnalysisInputs(t);
            CWFileRunOptions options;
            options.title = t;
            options.layout = layout;
            options.quiet = true;
            int status = -1;
            const std::map<std::string, int> opens = OpensOf(options, status);
            EXPECT_EQ(status, 0);
            ExpectOpenedOnce(opens, t, {".marr", "_UI.txt", ".samples.tsv", ".genes.tsv", ".import.json"});
        }
        {
            TempDir dir;
            const std::string s = (dir / "s").string();
            WriteStudyInputs(s);
            CWFileRunOptions options;
            options.title = s;
            options.mode = 1;
            options.layout = layout;
            options.quiet = true;
            int status = -1;
            const std::map<std::string, int> opens = OpensOf(options, status);
            EXPECT_EQ(status, 0);
            ExpectOpenedOnce(opens, s, {"_simu_UI.txt", "_UI.txt"});
            // The data sets it writes are read from memory, not from TITLE.marr.
            EXPECT_EQ(opens.count(s + ".marr"), 0u);
        }
    }
}

// A merge of an analysis's shards and of a study's opens each input file
// and each task file once: the data check, the search, the records and the
// page take what the merge read.
TEST(FileRun, AMergeOpensEachInputFileOnce)
{
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string t = (dir / "t").string();
        if (mode == 1)
            WriteStudyInputs(t);
        else
            WriteAnalysisInputs(t);
        CWMergeRequest request;
        request.title = t;
        // The shards, each run by a process of its own as on a cluster.
        for (const std::string range : {"1-1", mode == 1 ? "2-3" : "2-4"}) {
            const testsupport::RunResult shard =
                dir.Run(std::string(mode == 1 ? "1 " : "") + "--quiet --streams per-task --tasks " + range + " t");
            ASSERT_EQ(shard.status, 0) << shard.err;
            request.shardFiles.push_back(t + "_tasks_" + range + ".tsv");
        }
        std::ostringstream messages;
        int status = -1;
        const std::map<std::string, int> opens = OpensOf([&] { return CWMerge(request).Run(messages); }, status);
        EXPECT_EQ(status, 0) << messages.str();
        for (const std::string& shard : request.shardFiles) EXPECT_EQ(opens.count(shard) ? opens.at(shard) : 0, 1);
        if (mode == 1) {
            ExpectOpenedOnce(opens, t, {"_simu_UI.txt", "_UI.txt"});
            EXPECT_EQ(opens.count(t + ".marr"), 0u);
        } else {
            ExpectOpenedOnce(opens, t, {".marr", "_UI.txt", ".samples.tsv", ".genes.tsv", ".import.json"});
        }
    }
}

// Runs on files one after another in one process give what a fresh process
// gives each: every run draws from a generator of its own, seeded as a new
// process's is, not from what an earlier run left.
TEST(FileRun, RunsOneAfterAnotherInAProcessGiveWhatAFreshProcessGives)
{
    TempDir dir;
    const std::string t = (dir / "t").string();
    WriteFile(t + ".marr", testsupport::PlantedData(40, 6, 6, {5, 8, 13}, 4.0, true));
    WriteFile(t + "_UI.txt", testsupport::SearchFile{}.Text());
    const testsupport::RunResult fresh = dir.Run("--quiet t");
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    const std::string report = testsupport::ReadFile(dir / "t_Report.txt");
    for (const CWLayout layout : {CWLayout::Single, CWLayout::PerTask, CWLayout::Single}) {
        SCOPED_TRACE(CWRunSettings::LayoutName(layout));
        CWFileRunOptions options;
        options.title = t;
        options.layout = layout;
        options.quiet = true;
        ASSERT_EQ(RunOnFiles(options), 0);
        if (layout == CWLayout::Single) {
            EXPECT_EQ(testsupport::ReadFile(dir / "t_Report.txt"), report);
        }
    }
}
}  // namespace
