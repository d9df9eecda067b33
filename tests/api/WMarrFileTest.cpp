// The data file read as values by the runs' own reader, and its refusals as API errors.
#include "api/WMarrFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/WApiError.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

// The file text mixes tabs and runs of spaces on purpose, as both must separate fields.
TEST(MarrFile, ReadsNamesGroupsAndValuesAsTheRunsDo)
{
    TempDir dir;
    // The header gives 2 genes, 1 slide of group A and 2 of group B, so each row has a name and 1
    // + 2 numbers, and the values come back gene after gene as 2 x 3 = 6 numbers.
    WriteFile(dir / "s.marr", "2 1 2\ng1\t1.5 -2 3e-3\ng2 0 0.1 7\n");
    const CWMarrData data = CWMarrFile::Read((dir / "s.marr").string());
    EXPECT_EQ(data.genes, (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(data.slidesA, 1);
    EXPECT_EQ(data.slidesB, 2);
    EXPECT_EQ(data.values, (std::vector<double>{1.5, -2, 3e-3, 0, 0.1, 7}));
}

TEST(MarrFile, RefusalsAreApiErrorsWithTheRunsMessage)
{
    TempDir dir;
    const std::string name = (dir / "s.marr").string();
    struct Case {
        const char* text;  // nullptr: no file
        std::string start;
    } cases[] = {
        {nullptr, "No such file: " + name},
        {"2 1 1\ng1 1 2\n", "orvex: " + name + ": "},
        {"1 1 1\ng1 1 x\n", "orvex: " + name + ": "},
        {"1 1 1\ng1 1 2 3\n", "orvex: " + name + ": "},
        {"x\n", "orvex: " + name + ": "},
    };
    // The case without a file has to stay first: the later ones write s.marr into the same folder,
    // and it would then be found.
    for (const Case& c : cases) {
        if (c.text) WriteFile(dir / "s.marr", c.text);
        try {
            CWMarrFile::Read(name);
            ADD_FAILURE() << (c.text ? c.text : "no file") << " is refused";
        } catch (const CWApiError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.start, 0), 0u) << e.what();
            // When there is a file, the message must go on after the prefix with a reason; for the
            // missing file, the prefix alone is long enough.
            EXPECT_GT(std::string(e.what()).size(), c.start.size() - (c.text ? 0 : 1)) << e.what();
            EXPECT_EQ(e.Status(), 1);
        }
    }
}
