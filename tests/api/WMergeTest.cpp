// CWMerge on values: its refusals on the stream it is given, nothing written.
#include "api/WMerge.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

TEST(ApiMerge, RefusalsAreNamedOnTheGivenStreamAndWriteNothing)
{
    TempDir dir;
    const std::string title = (dir / "t").string();
    // This path is only named and not written, so the cases with a refused setting must fail on
    // the setting before the task file is looked for.
    const std::string shard = (dir / "t_tasks_1-2.tsv").string();
    struct Case {
        const char* what;
        CWMergeRequest request;
        std::string message;  // the first line
    } cases[] = {
        {"no task file", {title, {}, {}, {}, {}}, "orvex: merge takes the title and at least one task file"},
        {"a setting of no field",
         {title, {shard}, {"nothing=1"}, {}, {}},
         "orvex: --set nothing=1: unknown name \"nothing\""},
        {"a simulation setting refused",
         {title, {shard}, {}, {"simulations=x"}, {}},
         "orvex: --simulation-set simulations=x: "},
        {"a task file that is not there", {title, {shard}, {}, {}, {}}, "orvex: " + shard + ": no such task file"},
        {"a file that is no task file",
         {title, {(dir / "t_UI.txt").string()}, {}, {}, {}},
         "orvex: " + (dir / "t_UI.txt").string() + ": line 1: not a task file"},
    };
    // The parameter file is in place before the folder is listed, and it doubles as the input that
    // exists but is no task file.
    WriteFile(dir / "t_UI.txt", SearchFile{}.Text());
    const auto before = dir.Files();
    for (const Case& c : cases) {
        // A new stream for each case keeps the expected text at position 0, where the prefix check
        // looks for it.
        std::ostringstream messages;
        EXPECT_EQ(CWMerge(c.request).Run(messages), 1) << c.what;
        EXPECT_EQ(messages.str().rfind(c.message, 0), 0u) << c.what << ": " << messages.str();
        // The listing holds file names, so a refusal that left even an empty output behind would
        // show here.
        EXPECT_EQ(dir.Files(), before) << c.what;
    }
}
