/*
 * Tests how parameters are set by name, one value at a time, as opposed to being read from a whole
 * file. Set takes a name and a text, applies the same rules as the reader and returns an empty
 * string on success or a message on refusal, in which case the record is unchanged. ApplySettings
 * runs a list of NAME=VALUE texts through it in order, and SourceOf tells which of those texts, or
 * which file, a value came from.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/WParameterSetting.h"
#include "search/WBrantUserI.h"

namespace {

// The whole record as text, which lets one comparison cover all the written fields.
std::string Echo(const CWBrantUserI& ui)
{
    std::ostringstream os;
    os << ui;
    return os.str();
}

// A plus sign and leading zeros are accepted and the number is decimal, so "007" gives 7. The
// names carry the punctuation of the file's labels, as in stage1_searches/start and
// stage1_con._events.
TEST(BrantUserISet, TakesEachKindOfField)
{
    CWBrantUserI ui;
    EXPECT_EQ(ui.Set("permutations", "1000"), "");
    EXPECT_EQ(ui.permutations, 1000);
    EXPECT_EQ(ui.Set("stage1_searches/start", "+2000"), "");
    EXPECT_EQ(ui.stage1_searches_per_start, 2000);
    EXPECT_EQ(ui.Set("stage1_con._events", "007"), "");
    EXPECT_EQ(ui.stage1_con_events, 7);
    EXPECT_EQ(ui.Set("exponent", "1.5"), "");
    EXPECT_EQ(ui.exponent, 1.5);
    EXPECT_EQ(ui.Set("stage2_tolerance", "2.5e-3"), "");
    EXPECT_EQ(ui.stage2_tolerance, 2.5e-3);
    EXPECT_EQ(ui.Set("seed4", "-3"), "");
    EXPECT_EQ(ui.seed4, -3);
}

TEST(BrantUserISet, EveryNameIsALabelOfTheFile)
{
    const std::vector<std::string> names = CWBrantUserI::Names();
    ASSERT_EQ(names.size(), 40u);
    EXPECT_EQ(names.front(), "set_size");
    EXPECT_EQ(names.back(), "seed4");
    // Walks the names and the written record in step: one label is taken, then the rest of its
    // line is skipped, which also passes over the several values of the increments.
    std::istringstream echo(Echo(CWBrantUserI()));
    for (const std::string& name : names) {
        std::string label;
        echo >> label;
        EXPECT_EQ(label, name + ":");
        echo.ignore(1000, '\n');
        EXPECT_EQ(CWBrantUserI::CheckSetting(name, name == "stage2_increments" ? "0.5,0.5" : "1"), "") << name;
    }
}

// Setting sets changes the length of the increments at once. Shrinking from 5 to 3 keeps the first
// three, growing to 4 adds the default and does not bring back the old 0.4, and a negative number
// leaves none; an empty list is then the right value.
TEST(BrantUserISet, SetsResizeTheIncrementsAsReadingDoes)
{
    CWBrantUserI ui;
    ASSERT_EQ(ui.Set("stage2_increments", "0.1,0.2,0.3,0.4,0.5"), "");
    ASSERT_EQ(ui.Set("sets", "3"), "");
    ASSERT_EQ(ui.stage2_increments.GetSize(), 3);
    EXPECT_EQ(ui.stage2_increments[3], 0.3);
    ASSERT_EQ(ui.Set("sets", "4"), "");
    ASSERT_EQ(ui.stage2_increments.GetSize(), 4);
    EXPECT_EQ(ui.stage2_increments[3], 0.3);
    EXPECT_EQ(ui.stage2_increments[4], CWBrantUserI::kDefaultIncrement);
    ASSERT_EQ(ui.Set("sets", "-1"), "");
    EXPECT_EQ(ui.stage2_increments.GetSize(), 0);
    EXPECT_EQ(ui.Set("stage2_increments", ""), "");
}

// Set takes the list with commas, while the file separates the values by blanks. A record set one
// way has to survive being written and read the other way.
TEST(BrantUserISet, TheIncrementsAsTheFileWouldHoldThem)
{
    CWBrantUserI ui;
    ASSERT_EQ(ui.Set("sets", "3"), "");
    ASSERT_EQ(ui.Set("stage2_increments", "0.8,0.7,0.8"), "");
    CWBrantUserI read;
    std::istringstream in(Echo(ui));
    in >> read;
    EXPECT_EQ(read.Refusal(), "");
    EXPECT_EQ(Echo(read), Echo(ui));
    EXPECT_EQ(read.stage2_increments[2], 0.7);
}

struct Refused {
    const char* name;
    const char* value;
    const char* message;
};

// Messages are compared by their beginning, since some go on after the part given here. The text
// of the record before and after shows that a refused value changes nothing, even where a list
// fails only at its third value.
TEST(BrantUserISet, RefusesAsTheReaderDoesAndLeavesTheRecord)
{
    const Refused cases[] = {
        {"permutations", "1e3", "\"permutations:\" takes a whole number, found \"1e3\""},
        {"sets", "3.7", "\"sets:\" takes a whole number, found \"3.7\""},
        {"sets", "2000000", "\"sets:\" is 2000000, above the ceiling of 1000000"},
        {"seed1", "99999999999", "\"seed1:\" is out of range, found \"99999999999\""},
        {"exponent", "inf", "\"exponent:\" takes a number, found \"inf\""},
        {"exponent", "1,5", "\"exponent:\" takes a number, found \"1,5\""},
        {"exponent", "1e999", "\"exponent:\" is out of range, found \"1e999\""},
        {"exponent", "", "\"exponent:\" takes a number, found \"\""},
        {"permutations", "1 2", "\"permutations:\" takes a whole number, found \"1 2\""},
        {"stage2_increments", "0.8,0.8", "\"stage2_increments:\" takes 5 numbers separated by commas"},
        {"stage2_increments", "0.8,0.8,x,0.8,0.8", "\"stage2_increments:\" value 3 takes a number, found \"x\""},
        {"stage2_increments", "0.8,0.8,,0.8,0.8", "\"stage2_increments:\" value 3 takes a number, found \"\""},
        {"set_size:", "3",
         "unknown name \"set_size:\" (did you mean set_size?); the names are set_size, sets, removing_gene_flag,"},
        {"Permutations", "3", "unknown name \"Permutations\""},
    };
    for (const Refused& c : cases) {
        CWBrantUserI ui;
        const std::string before = Echo(ui);
        const std::string message = ui.Set(c.name, c.value);
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << "=" << c.value << ": " << message;
        EXPECT_EQ(Echo(ui), before) << c.name;
    }
}

TEST(BrantUserISet, TheCheckLeavesTheCountToTheFile)
{
    // Without a record there is no number of sets to compare with, so two values pass here
    // although the default is five. The values themselves are still checked.
    EXPECT_EQ(CWBrantUserI::CheckSetting("stage2_increments", "0.8,0.7"), "");
    EXPECT_NE(CWBrantUserI::CheckSetting("stage2_increments", "0.8,abc"), "");
    EXPECT_NE(CWBrantUserI::CheckSetting("nothing", "1"), "");
}

TEST(ParameterSettings, AppliedInOrderUntilTheFirstRefusal)
{
    CWBrantUserI ui;
    // The order counts: sets=2 has to come first, because two increments would be refused while
    // sets is still 5.
    EXPECT_EQ(ApplySettings(ui, {"sets=2", "stage2_increments=0.5,0.25", "permutations=7"}, "--set"), "");
    EXPECT_EQ(ui.sets, 2);
    EXPECT_EQ(ui.stage2_increments[2], 0.25);
    EXPECT_EQ(ui.permutations, 7);
    // The setting before the refused one stays in force and the one after it is not reached, so
    // permutations ends as 8 and not 9.
    EXPECT_EQ(ApplySettings(ui, {"permutations=8", "permutations", "permutations=9"}, "--set"),
              "--set permutations: takes NAME=VALUE");
    EXPECT_EQ(ui.permutations, 8);
    EXPECT_EQ(ApplySettings(ui, {"=3"}, "--set"), "--set =3: takes NAME=VALUE");
    EXPECT_EQ(ApplySettings(ui, {"sets=x"}, "--set"), "--set sets=x: \"sets:\" takes a whole number, found \"x\"");
}

TEST(ParameterSettings, TheSourceOfAValueIsTheLastSettingOfItElseTheFile)
{
    const std::vector<std::string> seeds = {"seed1", "seed2", "seed3", "seed4"};
    EXPECT_EQ(SourceOf(seeds, {}, "--set", "t_UI.txt"), "t_UI.txt");
    // Names are compared whole, so seeds=1 does not count as a setting of seed1.
    EXPECT_EQ(SourceOf(seeds, {"permutations=3", "seeds=1"}, "--set", "t_UI.txt"), "t_UI.txt");
    // Both seed1 and seed3 are set; the later text in the list is the one named.
    EXPECT_EQ(SourceOf(seeds, {"seed1=0", "permutations=3", "seed3=-3"}, "--set", "t_UI.txt"), "--set seed3=-3");
    // A leading # is ignored on either side of the comparison, and a text without an equals sign
    // is passed over.
    EXPECT_EQ(SourceOf({"slides_ctrl"}, {"#slides_ctrl=0", "no setting"}, "--simulation-set", "s_simu_UI.txt"),
              "--simulation-set #slides_ctrl=0");
    EXPECT_EQ(SourceOf({"#slides_trt"}, {"slides_trt=0"}, "--simulation-set", "s_simu_UI.txt"),
              "--simulation-set slides_trt=0");
}

}  // namespace
