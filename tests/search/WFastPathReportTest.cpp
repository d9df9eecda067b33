/*
 * Runs a whole search twice on the same planted data, with the fast scoring path on and then off,
 * and compares the report files and console progress as text. The switch is static state shared by
 * the process, so the helper sets it before a run and turns it on again afterwards. Reseeding
 * before each run starts both from the same generator state.
 */
#include <gtest/gtest.h>

#include "api/WTitleInputs.h"
#include "search/WBrantSearch.h"
#include "stats/WCrossValidation3.h"
#include "stats/WRNG.h"
#include "testsupport/Engine.h"
#include "testsupport/Expectations.h"
#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// Runs one analysis in-process from a fresh generator and returns its three
// report files.
std::vector<std::string> Analyse(const TempDir& dir, bool fast)
{
    CWCrossValidation3::SetFastPath(fast);
    Reseed();
    CWBrantSearch search;
    CWTitleInputs::Load(search, (dir / "t").string(), 0);
    search.SetSeeds();
    std::string progress;
    {
        CoutCapture capture;
        search.StartSearch();
        search.Save();
        progress = capture.Text();
    }
    CWCrossValidation3::SetFastPath(true);
    return {ReadFile(dir / "t_Original.txt"), ReadFile(dir / "t_permutation.txt"), ReadFile(dir / "t_Report.txt"),
            progress};
}

}  // namespace

TEST(FastPathReports, ByteIdenticalToTheReferencePath)
{
    struct Case {
        int method;
        double exponent;
        int level;
    };
    const Case cases[] = {{1, 1.0, 1}, {0, 1.0, 2}, {1, 0.5, 3}, {0, 2.0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " " << c.exponent << " " << c.level);
        TempDir dir;
        SearchFile ui;
        ui.stage1_method = c.method;
        ui.stage2_method = c.method;
        ui.exponent = c.exponent;
        ui.permutations = 2;
        WriteFile(dir / "t.marr", PlantedData(30, 8, 8, {4, 9, 17}, 2.0, true));
        WriteFile(dir / "t_UI.txt", Replaced(ui.Text(), "cross_validation_level: 1",
                                             "cross_validation_level: " + std::to_string(c.level)));
        // Both runs write the same file names, so the first run's texts are read into memory
        // before the second run replaces them.
        const std::vector<std::string> fast = Analyse(dir, true);
        const std::vector<std::string> reference = Analyse(dir, false);
        ASSERT_EQ(fast.size(), reference.size());
        for (size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(fast[i], reference[i]) << "file " << i;
        // Equality alone would also hold for two empty reports, so this pins real content: index 2
        // is t_Report.txt, which must announce three sets of size 3.
        EXPECT_NE(fast[2].find("#sets: 3  Set size: 3\r\n"), std::string::npos);
    }
}
