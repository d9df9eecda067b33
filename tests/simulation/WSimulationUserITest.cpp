/*
 * Checks the reading, echoing and checking of the simulation's parameter file, a sequence of 18
 * label and value pairs taken by position. Labels only cause warnings, while a value that cannot
 * be read whole or exceeds a ceiling is refused and ends the reading, with the fields from there
 * on keeping their earlier values. The echo is itself a valid parameter file, and the helpers use
 * this: File makes a plain input, WithValue and EchoWith replace values in an echo, and Read
 * parses the result. Check is a separate later step that judges the values whether they were read
 * or set.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/WSimulationUserI.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// The values start at column 15 on each line and the last line has no line end. WithValue and
// EchoWith rely on both.
const std::string kDefaultEcho =
    " #simulations: 10000\r\n"
    "       #genes: 1000\r\n"
    " #slides_ctrl: 10\r\n"
    " #slides_trt:  10\r\n"
    " #de_sets:     3\r\n"
    " de_set_size:  4\r\n"
    "       alpha:  0.05\r\n"
    "    mean_ctrl: 1\r\n"
    "     str_ctrl: 0.5\r\n"
    "    corr_ctrl: 0.8\r\n"
    "     mean_trt: 3\r\n"
    "mean_diff_trt: 1\r\n"
    "      std_trt: 0.5\r\n"
    "     corr_trt: 0.8\r\n"
    "        seed1: 12\r\n"
    "        seed2: 34\r\n"
    "        seed3: 56\r\n"
    "        seed4: 78";

CWSimulationUserI Read(const std::string& text)
{
    // The object starts with the defaults, so fields the text does not reach still hold them. The
    // stream is local; a test that needs its state afterwards has to make its own.
    CWSimulationUserI ui;
    std::istringstream is(text);
    is >> ui;
    return ui;
}

// The values 1..18 of a file, each after the label word given.
std::string File(const std::string& label, int pairs = 18)
{
    // Each value differs from the default of its field, so a field that was skipped or left unread
    // shows up in ExpectFileValues. pairs must not exceed these 18.
    const char* values[] = {"7",     "50", "4",   "6",    "2",     "3", "0.01", "1.5", "0.25",
                            "0.125", "4",  "0.5", "0.75", "0.375", "1", "2",    "3",   "4"};
    std::string text;
    for (int i = 0; i < pairs; ++i) text += label + " " + values[i] + "\n";
    return text;
}

// The echo of the values of File(), one pair a line, with the value text of
// line `line` (1-based) replaced by `value`.
std::string WithValue(int line, const std::string& value)
{
    // Reading and echoing replaces the label x by the proper labels, so the altered text gives no
    // label warnings of its own.
    std::string text = Written(Read(File("x")));
    std::size_t start = 0;
    for (int l = 1; l < line; ++l) start = text.find("\r\n", start) + 2;
    const std::size_t end = text.find("\r\n", start);
    // The last line has no CR LF, so the search finds nothing there and the value runs to the end
    // of the text.
    return text.replace(start + 15, (end == std::string::npos ? text.size() : end) - start - 15, value);
}

void ExpectFileValues(const CWSimulationUserI& ui)
{
    EXPECT_EQ(ui.simulations, 7);
    EXPECT_EQ(ui.genes, 50);
    EXPECT_EQ(ui.slides_ctrl, 4);
    EXPECT_EQ(ui.slides_trt, 6);
    EXPECT_EQ(ui.de_sets, 2);
    EXPECT_EQ(ui.de_set_size, 3);
    EXPECT_EQ(ui.alpha, 0.01);
    EXPECT_EQ(ui.mean_ctrl, 1.5);
    EXPECT_EQ(ui.str_ctrl, 0.25);
    EXPECT_EQ(ui.corr_ctrl, 0.125);
    EXPECT_EQ(ui.mean_trt, 4.0);  // written as an integer
    EXPECT_EQ(ui.mean_diff_trt, 0.5);
    EXPECT_EQ(ui.std_trt, 0.75);
    EXPECT_EQ(ui.corr_trt, 0.375);
    EXPECT_EQ(ui.seed1, 1);
    EXPECT_EQ(ui.seed2, 2);
    EXPECT_EQ(ui.seed3, 3);
    EXPECT_EQ(ui.seed4, 4);
}

}  // namespace

TEST(SimulationUserI, DefaultsAndTheirEcho)
{
    const CWSimulationUserI ui;
    EXPECT_EQ(ui.simulations, 10000);
    EXPECT_EQ(ui.genes, 1000);
    EXPECT_EQ(ui.de_sets, 3);
    EXPECT_EQ(ui.de_set_size, 4);
    EXPECT_EQ(ui.alpha, 0.05);
    EXPECT_EQ(ui.str_ctrl, 0.5);
    EXPECT_EQ(ui.mean_trt, 3.0);
    EXPECT_EQ(ui.seed1, 12);
    EXPECT_EQ(ui.seed4, 78);
    EXPECT_EQ(ui.FieldsRead(), 0);
    EXPECT_EQ(ui.Refusal(), "");
    EXPECT_TRUE(ui.Warnings().empty());
    EXPECT_EQ(Written(ui), kDefaultEcho);
}

TEST(SimulationUserI, EchoIsAParameterFile)
{
    // The inner Read takes labels that do not match; its echo carries the right ones, which is why
    // the second reading gives no warning.
    const CWSimulationUserI fromEcho = Read(Written(Read(File("x"))));
    ExpectFileValues(fromEcho);
    EXPECT_EQ(fromEcho.FieldsRead(), 18);
    EXPECT_TRUE(fromEcho.ValuesRead());
    EXPECT_EQ(fromEcho.FirstUnreadField(), "");
    EXPECT_EQ(fromEcho.Refusal(), "");
    EXPECT_TRUE(fromEcho.Warnings().empty());
    // The default text must survive a reading and an echo unchanged, byte for byte.
    EXPECT_EQ(Written(Read(kDefaultEcho)), kDefaultEcho);
}

TEST(SimulationUserI, LabelsAreAnyWordsAndOthersWarn)
{
    struct Case {
        std::string label;
        std::size_t warnings;
    };
    const Case cases[] = {{"x", 18}, {"#genes:", 17}, {"genes:", 17}, {std::string(3000, 'L'), 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.substr(0, 10));
        const CWSimulationUserI ui = Read(File(c.label));
        ExpectFileValues(ui);
        EXPECT_EQ(ui.FieldsRead(), 18);
        EXPECT_EQ(ui.Refusal(), "");
        EXPECT_EQ(ui.Warnings().size(), c.warnings);
    }
    EXPECT_EQ(Read(File("x")).Warnings()[1],
              "line 2: the label \"x\" is not the expected \"#genes:\"; the value is taken by position");
}

TEST(SimulationUserI, LabelsMatchWithOrWithoutALeadingHash)
{
    struct Case {
        std::string text;
        std::string secondLabel;  // differs from "#genes:"
    };
    // The second label names de_set_size, but the value 2 goes into genes, the second field. The
    // hash is ignored when labels are compared, yet the warning quotes the label as written.
    const Case cases[] = {{"simulations: 1\n#de_set_size: 2\n", "#de_set_size:"},
                          {"#simulations: 1\nde_set_size: 2\n", "de_set_size:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CWSimulationUserI ui = Read(c.text);
        EXPECT_EQ(ui.simulations, 1);
        EXPECT_EQ(ui.genes, 2);
        // The first label matches; the file ends after the second pair.
        ASSERT_EQ(ui.Warnings().size(), 2u);
        EXPECT_EQ(ui.Warnings()[0], "line 2: the label \"" + c.secondLabel +
                                        "\" is not the expected \"#genes:\"; the value is taken by position");
    }
    EXPECT_EQ(Read("de_set_size: 1").Warnings().size(), 2u);                            // the label and the early end
    // Pairs are separated by any white space, so three of them may share a line.
    EXPECT_EQ(Read("#simulations: 1 #genes: 2 slides_ctrl: 3").Warnings().size(), 1u);  // the early end
}

TEST(SimulationUserI, SixPairsChangeOnlyTheIntegers)
{
    const std::string echo = Written(Read(File("x")));
    // Cutting before the line end that precedes alpha leaves six complete pairs and nothing of the
    // seventh.
    const CWSimulationUserI ui = Read(echo.substr(0, echo.find("\r\n       alpha")));
    EXPECT_EQ(ui.FieldsRead(), 6);
    EXPECT_EQ(ui.FirstUnreadField(), "alpha:");
    EXPECT_EQ(ui.Refusal(), "");
    // An early end is a warning and not a refusal: the values read so far are kept.
    EXPECT_EQ(ui.Warnings(), std::vector<std::string>{"the file ends before \"alpha:\" is read; it and the fields "
                                                      "after it keep their previous values"});
    EXPECT_EQ(ui.simulations, 7);
    EXPECT_EQ(ui.de_set_size, 3);
    // Built from the defaults, so the echoes also agree on the twelve fields that the file did not
    // reach.
    CWSimulationUserI expected;
    expected.simulations = 7;
    expected.genes = 50;
    expected.slides_ctrl = 4;
    expected.slides_trt = 6;
    expected.de_sets = 2;
    expected.de_set_size = 3;
    EXPECT_EQ(Written(ui), Written(expected));
}

TEST(SimulationUserI, ValuesNotReadWholeAreRefusedAndStopTheReading)
{
    struct Case {
        // The line number is also the 1-based position of the field, as the text holds one pair on
        // each line.
        int line;
        std::string value;
        std::string label;
        std::string refusal;  // after "line N: "
    };
    // The whole word has to be a number: plain extraction into an int would take 1 from 1e3 and
    // leave the rest for the next field. The last case adds the 4 control slides already read,
    // 999997 + 4 = 1000001.
    const std::vector<Case> cases = {
        {2, "1e3", "#genes:", "\"#genes:\" takes a whole number, found \"1e3\""},
        {1, "3.7", "#simulations:", "\"#simulations:\" takes a whole number, found \"3.7\""},
        {15, "5x", "seed1:", "\"seed1:\" takes a whole number, found \"5x\""},
        {7, "five", "alpha:", "\"alpha:\" takes a number, found \"five\""},
        {14, "1,5", "corr_trt:", "\"corr_trt:\" takes a number, found \"1,5\""},
        {9, "half", "str_ctrl:", "\"str_ctrl:\" takes a number, found \"half\""},
        {2, "99999999999", "#genes:",
         "\"#genes:\" is out of range, found \"99999999999\" (a whole number from -2147483648 to 2147483647)"},
        {8, "1e999",
         "mean_ctrl:", "\"mean_ctrl:\" is out of range, found \"1e999\" (a number of magnitude up to 1.79769e+308)"},
        {2, "1000001", "#genes:", "\"#genes:\" is 1000001, above the ceiling of 1000000"},
        {3, "1000001", "#slides_ctrl:", "\"#slides_ctrl:\" is 1000001, above the ceiling of 1000000"},
        {4, "999997", "#slides_trt:",
         "\"#slides_trt:\" is 999997: with #slides_ctrl 4 the slides are 1000001, above the ceiling of 1000000"},
    };
    const CWSimulationUserI defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::istringstream is(WithValue(c.line, c.value));
        CWSimulationUserI ui;
        is >> ui;
        // The refusal also sets the stream's failure state, so a caller that tests only the stream
        // notices it.
        EXPECT_TRUE(is.fail());
        EXPECT_EQ(ui.Refusal(), "line " + std::to_string(c.line) + ": " + c.refusal);
        // Reading stops at the refusal, and the unread rest does not bring the warning about an
        // early end as well.
        EXPECT_TRUE(ui.Warnings().empty());
        // The refused field does not count as read, and it is the one named as the first unread
        // field.
        EXPECT_EQ(ui.FieldsRead(), c.line - 1);
        EXPECT_EQ(ui.FirstUnreadField(), c.label);
        EXPECT_EQ(ui.seed4, defaults.seed4);
        // The refused field keeps its value: the echo from that line on is the defaults'.
        const std::vector<std::string> lines = CrLfLines(Written(ui));
        const std::vector<std::string> defaultLines = CrLfLines(kDefaultEcho);
        ASSERT_EQ(lines.size(), 18u);
        const std::vector<std::string> readLines = CrLfLines(Written(Read(File("x"))));
        // Lines before the refused one show the file's values; that line and those after it show
        // the defaults.
        for (int l = 1; l <= 18; ++l) EXPECT_EQ(lines[l - 1], (l < c.line ? readLines : defaultLines)[l - 1]) << l;
    }
}

TEST(SimulationUserI, SlidesKeptFromBeforeCountTowardsTheCeiling)
{
    // The file ends before #slides_trt, which keeps its 10.
    const CWSimulationUserI ui = Read("#simulations: 1\n#genes: 2\n#slides_ctrl: 999995\n");
    // The sum uses the 10 that #slides_trt keeps: 999995 + 10 = 1000005. The message says that
    // this number was not read, since it does not appear in the file.
    EXPECT_EQ(ui.Refusal(),
              "line 3: \"#slides_ctrl:\" is 999995: with #slides_trt (not read) 10 the slides are "
              "1000005, above the ceiling of 1000000");
    // The refused value is not stored.
    EXPECT_EQ(ui.slides_ctrl, 10);
    EXPECT_EQ(ui.FieldsRead(), 2);
    // 999990 + 10 is exactly 1000000, and the ceiling itself is allowed.
    EXPECT_EQ(Read("#simulations: 1\n#genes: 2\n#slides_ctrl: 999990\n").Refusal(), "");
}

TEST(SimulationUserI, AcceptedFormsAndCeilingsGiveWhatTheExtractionGives)
{
    struct Case {
        int line;
        std::string value;
    };
    const std::vector<Case> cases = {
        {1, "+5"},      {1, "007"},    {1, "100000000"},  // #simulations: no ceiling
        {2, "1000000"}, {3, "999994"}, {4, "999996"},     // with 6 and 4 on the other group
        {7, "1."},      {7, "1E3"},    {7, "-0"},        {7, "1e-310"}, {7, ".5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const CWSimulationUserI ui = Read(WithValue(c.line, c.value));
        EXPECT_EQ(ui.Refusal(), "");
        EXPECT_EQ(ui.FieldsRead(), 18);
        if (c.line == 7) {
            double expected = -1;
            std::istringstream(c.value) >> expected;
            // Bits are compared because -0 == 0 holds as a comparison of doubles, which would hide
            // a lost sign.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ui.alpha), std::bit_cast<std::uint64_t>(expected));
        } else {
            int expected = -1;
            std::istringstream(c.value) >> expected;
            // In the order of the file's first four lines, so that the line number selects the
            // field.
            const int values[] = {ui.simulations, ui.genes, ui.slides_ctrl, ui.slides_trt};
            EXPECT_EQ(values[c.line - 1], expected);
        }
        // Its echo reads back as itself.
        const std::string once = Written(ui);
        EXPECT_EQ(Written(Read(once)), once);
    }
}

TEST(SimulationUserI, MissingFileKeepsEveryDefault)
{
    CWSimulationUserI ui;
    // A value other than the default tells fields left alone from fields set back to their
    // defaults.
    ui.simulations = 5;
    // The open fails, so the extraction starts on a stream already in error. That is not a
    // refusal; a caller recognises it by FieldsRead being 0 or ValuesRead being false.
    std::ifstream missing("/nonexistent/orvex_simu_UI.txt");
    missing >> ui;
    EXPECT_EQ(ui.FieldsRead(), 0);
    EXPECT_FALSE(ui.ValuesRead());
    EXPECT_EQ(ui.FirstUnreadField(), "#simulations:");
    EXPECT_EQ(ui.Refusal(), "");
    EXPECT_EQ(ui.simulations, 5);
    EXPECT_EQ(Read("").FieldsRead(), 0);
    EXPECT_EQ(Written(Read("")), kDefaultEcho);
}

namespace {

// The default echo with the values of `settings` (NAME=VALUE, the name
// without '#') in place of theirs.
std::string EchoWith(const std::vector<std::string>& settings)
{
    std::string text = kDefaultEcho;
    for (const std::string& setting : settings) {
        const std::size_t equals = setting.find('=');
        const std::string name = setting.substr(0, equals);
        std::size_t start = 0;
        // Walks line by line until the label of the setting is found, then replaces what follows
        // column 15.
        for (;;) {
            const std::size_t end = text.find("\r\n", start);
            const std::string label = text.substr(start, 15);
            // The name must have a space or '#' in front and a colon behind, so that part of a
            // longer label does not match: sets would not hit #de_sets.
            if (label.find(" " + name + ":") != std::string::npos ||
                label.find("#" + name + ":") != std::string::npos) {
                const std::size_t stop = end == std::string::npos ? text.size() : end;
                text.replace(start + 15, stop - start - 15, setting.substr(equals + 1));
                break;
            }
            // At the last line without a match the test is marked as failed and the text stays as
            // it is, so a misspelt setting cannot pass unnoticed.
            EXPECT_NE(end, std::string::npos) << name;
            if (end == std::string::npos) break;
            start = end + 2;
        }
    }
    return text;
}

}  // namespace

TEST(SimulationUserI, CheckRefusesOrWarnsAboutTheValuesAsReadOrSet)
{
    struct Case {
        std::vector<std::string> settings;
        // Passed to Check. When the seeds are not used to start the generator directly, their
        // values bring neither a refusal nor a warning.
        bool seedsUsed;
        std::string refusal;
        std::vector<std::string> fields;
        std::vector<std::string> warnings;
    };
    const std::string zeroTable =
        "leaves the generator's table all zeros, so that its numbers would be far from random; seed1 to seed3 take 1 "
        "to 178, not all 1, and seed4 0 to 168";
    const std::vector<std::string> seedFields = {"seed1", "seed2", "seed3", "seed4"};
    const std::string mirrored =
        "; a standard deviation is at least 0: the deviates are drawn mirrored, from the "
        "same distribution as with ";
    // Values that make the run pointless, such as a group without slides or seeds giving an
    // all-zero table, are refused. Odd but usable ones, such as a negative standard deviation, are
    // only warned about. The seed refusal lists all four seed fields, even though just seed1 was
    // changed, because the table depends on them together.
    const std::vector<Case> cases = {
        {{}, true, "", {}, {}},
        {{"slides_ctrl=0"},
         false,
         "\"#slides_ctrl:\" is 0; the search compares the control slides with the others, so each group takes at "
         "least 1 slide",
         {"slides_ctrl"},
         {}},
        {{"slides_trt=0"},
         true,
         "\"#slides_trt:\" is 0; the search compares the treatment slides with the others, so each group takes at "
         "least 1 slide",
         {"slides_trt"},
         {}},
        {{"slides_ctrl=1", "slides_trt=1"}, true, "", {}, {}},
        {{"simulations=-1"}, true, "", {}, {"\"#simulations:\" is -1; no data set is simulated, as with 0"}},
        {{"simulations=0"}, true, "", {}, {}},
        {{"str_ctrl=-1", "std_trt=-0.25"},
         true,
         "",
         {},
         {"\"str_ctrl:\" is -1" + mirrored + "1", "\"std_trt:\" is -0.25" + mirrored + "0.25"}},
        {{"str_ctrl=0", "std_trt=0"}, true, "", {}, {}},
        {{"seed1=0"}, true, "\"seed1:\" is 0, which " + zeroTable, seedFields, {}},
        {{"seed1=0"}, false, "", {}, {}},  // per-task: the seeds only choose the simulations' own
        {{"seed2=-5"},
         true,
         "",
         {},
         {"\"seed2:\" is -5, outside the 1 to 178 the generator is made for; it is taken as it is"}},
        {{"seed2=-5"}, false, "", {}, {}},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& s : c.settings) trace += s + " ";
        SCOPED_TRACE(trace + (c.seedsUsed ? "(seeds used)" : "(seeds not used)"));
        // The same settings go in through a file here and through Set below, as Check must judge
        // the values alike whichever way they came.
        const CWSimulationUserI read = Read(EchoWith(c.settings));
        // Reading accepts values that Check goes on to refuse, such as 0 slides; the two stages
        // have separate rules.
        ASSERT_EQ(read.Refusal(), "");
        ASSERT_EQ(read.FieldsRead(), 18);
        CWSimulationUserI set;
        for (const std::string& s : c.settings)
            ASSERT_EQ(set.Set(s.substr(0, s.find('=')), s.substr(s.find('=') + 1)), "");
        // The cast gives both pointers the same type, without which the type of the braced list
        // could not be deduced.
        for (const CWSimulationUserI* ui : {&read, static_cast<const CWSimulationUserI*>(&set)}) {
            const CWValueCheck check = ui->Check(c.seedsUsed);
            EXPECT_EQ(check.refusal, c.refusal);
            EXPECT_EQ(check.fields, c.fields);
            EXPECT_EQ(check.warnings, c.warnings);
        }
    }
}
