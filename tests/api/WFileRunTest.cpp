#include "api/WFileRun.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "support/WInputFile.h"
#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// The opens of every file while one run on files works.
std::map<std::string, int> OpensOf(const CWFileRunOptions& options, int& status)
{
    std::map<std::string, int> opens;
    CWInputFile::SetOpenHookForTests([&opens](const std::string& name) { ++opens[name]; });
    CWRunContext context;
    std::string out;
    context.classicOut = [&out](std::string_view text) { out.append(text); };
    try {
        status = CWFileRun::Run(options, context);
    } catch (...) {
        CWInputFile::SetOpenHookForTests(nullptr);
        throw;
    }
    CWInputFile::SetOpenHookForTests(nullptr);
    return opens;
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
            WriteFile(t + ".marr", testsupport::PlantedData(40, 6, 6, {5, 8, 13}, 4.0, true));
            WriteFile(t + "_UI.txt", testsupport::SearchFile{}.Text());
            WriteFile(t + ".samples.tsv", "column\tsample\tgroup\tlabel\n1\ts1\tA\tctrl\n");
            WriteFile(t + ".genes.tsv", "row\tid\tsymbol\tdescription\n");
            WriteFile(t + ".import.json", "{}\n");
            CWFileRunOptions options;
            options.title = t;
            options.layout = layout;
            options.quiet = true;
            int status = -1;
            const std::map<std::string, int> opens = OpensOf(options, status);
            EXPECT_EQ(status, 0);
            for (const char* input : {".marr", "_UI.txt", ".samples.tsv", ".genes.tsv", ".import.json"}) {
                const auto found = opens.find(t + input);
                EXPECT_EQ(found == opens.end() ? 0 : found->second, 1) << input;
            }
        }
        {
            TempDir dir;
            const std::string s = (dir / "s").string();
            WriteFile(s + "_simu_UI.txt", testsupport::SimulationParameters(3, 30, 1, 3));
            testsupport::SearchFile search;
            search.permutations = 2;
            WriteFile(s + "_UI.txt", search.Text());
            CWFileRunOptions options;
            options.title = s;
            options.mode = 1;
            options.layout = layout;
            options.quiet = true;
            int status = -1;
            const std::map<std::string, int> opens = OpensOf(options, status);
            EXPECT_EQ(status, 0);
            for (const char* input : {"_simu_UI.txt", "_UI.txt"}) {
                const auto found = opens.find(s + input);
                EXPECT_EQ(found == opens.end() ? 0 : found->second, 1) << input;
            }
            // The data sets it writes are read from memory, not from TITLE.marr.
            EXPECT_EQ(opens.count(s + ".marr"), 0u);
        }
    }
}

}  // namespace
