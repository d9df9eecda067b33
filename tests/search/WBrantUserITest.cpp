/*
 * Exercises the record of search parameters: its text of 40 labelled fields, the reading of that
 * text by position, and the checks of its values before a search. A read leaves its outcome in the
 * record itself, as a refusal, warnings and the first field not read, and the next read replaces
 * them. Many tests write a record whose values all differ from the defaults, spoil one token or
 * line of the text and read it back, so that a field that was read can be told from one that was
 * not. Joined puts one token on a line, which ties the line numbers in messages to token
 * positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "search/WBrantUserI.h"
#include "stats/WCrossValidation3.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

// Splits at white space, so the carriage returns of the written form vanish along with the padding
// before the labels.
std::vector<std::string> Tokens(const std::string& text)
{
    std::istringstream is(text);
    std::vector<std::string> tokens;
    for (std::string t; is >> t;) tokens.push_back(t);
    return tokens;
}

// One token a line: token k, counted from 0, stands on line k + 1.
std::string Joined(const std::vector<std::string>& tokens)
{
    std::string text;
    for (const std::string& t : tokens) text += t + "\n";
    return text;
}

// Reads over the record passed in, so fields the text does not reach keep that record's values.
// The state of the stream is lost here; tests that look at it make their own stream.
CWBrantUserI Read(const std::string& text, CWBrantUserI ui = CWBrantUserI())
{
    std::istringstream is(text);
    is >> ui;
    return ui;
}

// A record with no default value left, increments 0.25, 0.5, 0.75.
CWBrantUserI Changed()
{
    CWBrantUserI ui;
    ui.set_size = 4;
    ui.sets = 3;
    ui.removing_gene_flag = 0;
    ui.subsamples = 7;
    ui.used_slides_A = 3;
    ui.used_slides_B = 2;
    ui.stage1_search_method = 0;
    ui.stage1_searches_per_start = 123;
    ui.stage1_starts = 9;
    ui.stage1_initial_rate = 0.875;
    ui.stage1_IniTransitions = 11;
    ui.stage1_size_factor = 2.5;
    ui.stage1_stages = 13;
    ui.stage1_increment = 1.125;
    ui.stage1_con_events = 3;
    ui.stage1_tolerance = 0.0025;
    ui.stage2_search_method = 0;
    ui.stage2_searches_per_start = 456;
    ui.stage2_starts = 8;
    ui.stage2_initial_rate = 0.625;
    ui.stage2_IniTransitions = 17;
    ui.stage2_size_factor = 1.5;
    ui.stage2_stages = 19;
    // The size has to agree with sets, because the reader takes as many increments from the text
    // as sets says. Indices start at 1.
    ui.stage2_increments.ReSetSize(3);
    ui.stage2_increments[1] = 0.25;
    ui.stage2_increments[2] = 0.5;
    ui.stage2_increments[3] = 0.75;
    ui.stage2_con_events = 4;
    ui.stage2_tolerance = 0.0125;
    ui.cross_validations = 21;
    // A negative level is a value of its own, so reading it back also covers the sign.
    ui.cross_validation_level = -1;
    ui.cross_frequency = 3;
    ui.chosen_slides_from_A = 4;
    ui.chosen_slides_from_B = 6;
    ui.permutations = 50;
    ui.testing_method = 2;
    ui.exponent = 0.5;
    ui.permutation_increment = 0.75;
    ui.permutation_sets = 3;
    ui.seed1 = 1;
    ui.seed2 = 2;
    ui.seed3 = 3;
    ui.seed4 = 4;
    return ui;
}

// A written form (one field per line) with the value text of line `line`
// (1-based; the increments are line 24) replaced by `value`.
std::string WithValue(const std::string& written, int line, const std::string& value)
{
    // Works on the written form alone, where line numbers and field numbers agree; in the
    // one-token-a-line form of Joined they do not.
    std::vector<std::string> lines = CrLfLines(written);
    std::string& changed = lines[line - 1];
    // Keeps the text up to and including ": " and replaces everything after it. An empty value is
    // allowed and leaves the label alone on its line, as needed for a record without increments.
    changed = changed.substr(0, changed.find(": ") + 2) + value;
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// Token position of a label in the written form of a record with `sets`
// increments (labels and values alternate, the increments follow label 24).
int LabelToken(int field, int sets)
{
    // Each field before this one takes two tokens, but field 24 takes one label and `sets` values.
    // With 3 increments field 24 starts at token 46 and field 25 at 2 x 24 + 3 - 1 = 50; with
    // none, field 25 starts at 47.
    const int before = 2 * (field - 1);
    return field <= 24 ? before : before + sets - 1;
}

}  // namespace

TEST(BrantUserI, Defaults)
{
    const CWBrantUserI ui;
    EXPECT_EQ(ui.set_size, 5);
    EXPECT_EQ(ui.sets, 5);
    EXPECT_EQ(ui.subsamples, 100);
    EXPECT_EQ(ui.stage1_searches_per_start, 10000);
    EXPECT_EQ(ui.stage1_initial_rate, 0.95);
    EXPECT_EQ(ui.stage1_tolerance, 0.001);
    EXPECT_EQ(ui.stage2_searches_per_start, 5000);
    EXPECT_EQ(ui.stage2_stages, 1000);
    EXPECT_EQ(ui.cross_validation_level, 1);
    EXPECT_EQ(ui.permutations, 200);
    EXPECT_EQ(ui.permutation_increment, 0.95);
    EXPECT_EQ(ui.permutation_sets, 2);
    EXPECT_EQ(ui.seed1, 12);
    EXPECT_EQ(ui.seed4, 78);
    // The increments are indexed from 1 to sets, not from 0.
    ASSERT_EQ(ui.stage2_increments.GetFirstIndex(), 1);
    ASSERT_EQ(ui.stage2_increments.GetLastIndex(), 5);
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(ui.stage2_increments[j], 0.8);
    // A record that was never read counts as complete: no unread field, no refusal and no warning.
    EXPECT_EQ(ui.FirstUnreadField(), "");
    EXPECT_EQ(ui.Refusal(), "");
    EXPECT_TRUE(ui.Warnings().empty());
}

TEST(BrantUserI, WrittenForm)
{
    const std::string text = Written(CWBrantUserI());
    // The last line ends with a line break as well, like those before it.
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    const std::vector<std::string> lines = CrLfLines(text);
    ASSERT_EQ(lines.size(), 40u);
    // Labels are right-aligned in 22 columns, so the colon stands in the same place on every line.
    for (const std::string& line : lines) EXPECT_EQ(line.substr(22, 2), ": ") << line;
    EXPECT_EQ(lines[0], "              set_size: 5");
    EXPECT_EQ(lines[7], " stage1_searches/start: 10000");
    EXPECT_EQ(lines[9], "   stage1_initial_rate: 0.95");
    EXPECT_EQ(lines[11], "    stage1_size_factor: 3");
    EXPECT_EQ(lines[14], "    stage1_con._events: 2");
    EXPECT_EQ(lines[15], "      stage1_tolerance: 0.001");
    // Each increment is written with a blank before it, which gives two blanks after the colon and
    // none at the end of the line.
    EXPECT_EQ(lines[23], "     stage2_increments:  0.8 0.8 0.8 0.8 0.8");
    EXPECT_EQ(lines[27], "cross_validation_level: 1");
    EXPECT_EQ(lines[39], "                 seed4: 78");
}

TEST(BrantUserI, WrittenFormReadsBack)
{
    const CWBrantUserI changed = Changed();
    const std::string text = Written(changed);
    std::istringstream is(text);
    CWBrantUserI back;
    is >> back;
    EXPECT_FALSE(is.fail());
    EXPECT_EQ(back.FirstUnreadField(), "");
    EXPECT_EQ(back.Refusal(), "");
    EXPECT_TRUE(back.Warnings().empty());
    // Equal text covers all fields at once. The single checks below it catch a value that is
    // written and read consistently but lands in the wrong member.
    EXPECT_EQ(Written(back), text);
    EXPECT_EQ(back.sets, 3);
    ASSERT_EQ(back.stage2_increments.GetLastIndex(), 3);
    EXPECT_EQ(back.stage2_increments[3], 0.75);
    EXPECT_EQ(back.stage2_con_events, 4);
    EXPECT_EQ(back.cross_validation_level, -1);
    EXPECT_EQ(back.seed4, 4);

    // Doubles are written with six significant digits.
    CWBrantUserI fine;
    // More digits than the writer keeps, so the value that comes back is the rounded 1.23457 and
    // not the one set.
    fine.exponent = 1.23456789;
    EXPECT_EQ(Read(Written(fine)).exponent, 1.23457);
}

TEST(BrantUserI, AnyLabelWordsReadAlikeAndWarn)
{
    const CWBrantUserI changed = Changed();
    const std::string text = Written(changed);
    const std::vector<std::string> tokens = Tokens(text);
    // Besides a short word there are two very long ones, which must not be cut in two and so shift
    // the tokens, and the first field's own label, which is right in one place and wrong in the
    // others.
    const std::vector<std::string> words = {"x", std::string(600, 'q'), std::string(5000, 'w'), "set_size:"};
    for (const std::string& word : words) {
        SCOPED_TRACE(word.substr(0, 10));
        std::vector<std::string> relabelled = tokens;
        // Replaces the labels and leaves the values alone; the 3 is the number of increments in
        // the record written above.
        for (int field = 1; field <= 40; ++field) relabelled[LabelToken(field, 3)] = word;
        const CWBrantUserI back = Read(Joined(relabelled));
        EXPECT_EQ(back.FirstUnreadField(), "");
        EXPECT_EQ(back.Refusal(), "");
        EXPECT_EQ(Written(back), text);
        // Every label but a matching first one; one token a line.
        const std::size_t warned = word == "set_size:" ? 39 : 40;
        ASSERT_EQ(back.Warnings().size(), warned);
        if (word == "x") {
            EXPECT_EQ(back.Warnings()[0],
                      "line 1: the label \"x\" is not the expected \"set_size:\"; the value is taken by position");
        }
        // Messages show at most 40 characters of a word taken from the file and then "...", so a
        // label of 5000 characters does not flood the output.
        const std::string shown = word.size() > 40 ? word.substr(0, 40) + "..." : word;
        EXPECT_EQ(back.Warnings().back(), "line " + std::to_string(LabelToken(40, 3) + 1) + ": the label \"" + shown +
                                              "\" is not the expected \"seed4:\"; the value is taken by position");
    }
}

TEST(BrantUserI, LabelsMatchWithOrWithoutALeadingHash)
{
    struct Case {
        std::string label;
        bool warns;
    };
    // Apart from one leading hash the label has to match exactly: a second hash, a missing colon,
    // another case or another word each give a warning.
    const Case cases[] = {{"set_size:", false}, {"#set_size:", false}, {"##set_size:", true},
                          {"set_size", true},   {"Set_size:", true},   {"#sets:", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> tokens = Tokens(Written(Changed()));
        tokens[0] = c.label;
        const CWBrantUserI ui = Read(Joined(tokens));
        EXPECT_EQ(ui.Refusal(), "");
        // The value is taken whether or not the label matches, since fields are told apart by
        // their position.
        EXPECT_EQ(ui.set_size, 4);
        ASSERT_EQ(ui.Warnings().size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(ui.Warnings()[0].substr(0, 8), "line 1: ");
        }
    }
}

TEST(BrantUserI, ExtraIncrementShiftsTheLaterFields)
{
    std::vector<std::string> tokens = Tokens(Written(Changed()));
    // Inserted in front of the label of field 25, right after the three increments that the reader
    // expects.
    tokens.insert(tokens.begin() + LabelToken(25, 3), "0.9");
    CWBrantUserI before = Changed();
    // These three values are neither defaults nor those in the text, so finding them afterwards
    // proves that the fields were left alone.
    before.stage2_con_events = 77;
    before.stage2_tolerance = 0.5;
    before.seed4 = 99;
    const CWBrantUserI ui = Read(Joined(tokens), before);
    // "0.9" is taken as the label of stage2_con._events, whose value is then
    // the word "stage2_con._events:": refused, nothing from there on is read.
    const int line = LabelToken(25, 3) + 1;  // one token a line
    EXPECT_EQ(ui.Refusal(), "line " + std::to_string(line + 1) +
                                ": \"stage2_con._events:\" takes a whole number, found \"stage2_con._events:\"");
    ASSERT_EQ(ui.Warnings().size(), 1u);
    EXPECT_EQ(ui.Warnings()[0], "line " + std::to_string(line) +
                                    ": the label \"0.9\" is not the expected \"stage2_con._events:\"; the value is "
                                    "taken by position");
    EXPECT_EQ(ui.FirstUnreadField(), "stage2_con._events:");
    // The increments before the extra one were already read and are kept.
    EXPECT_EQ(ui.stage2_increments[3], 0.75);
    EXPECT_EQ(ui.stage2_con_events, 77);
    EXPECT_EQ(ui.stage2_tolerance, 0.5);
    EXPECT_EQ(ui.seed4, 99);
}

TEST(BrantUserI, NoIncrements)
{
    CWBrantUserI zero;
    zero.sets = 0;
    // Sets and increments are separate members, so a record without sets needs the array emptied
    // as well.
    zero.stage2_increments.ReSetSize(0);
    zero.stage2_con_events = 6;
    const std::string text = Written(zero);
    // The increments line stays in place with nothing after its colon, so the text still has a
    // line for every field.
    EXPECT_NE(text.find("\r\n     stage2_increments: \r\n    stage2_con._events: 6\r\n"), std::string::npos) << text;
    const CWBrantUserI back = Read(text);
    EXPECT_EQ(back.FirstUnreadField(), "");
    EXPECT_TRUE(back.Warnings().empty());
    EXPECT_EQ(back.sets, 0);
    // With 0 sets the reader takes no value here, and the next token is rightly the label of field
    // 25.
    EXPECT_EQ(back.stage2_increments.GetSize(), 0);
    EXPECT_EQ(back.stage2_con_events, 6);
    EXPECT_EQ(back.seed4, 78);
}

TEST(BrantUserI, NegativeSetsLeaveNoIncrement)
{
    std::vector<std::string> tokens = Tokens(Written(CWBrantUserI()));
    tokens[3] = "-2";  // the value of sets
    // Takes out the five default increments, tokens 47 to 51, so the label of field 25 follows
    // that of field 24 directly.
    tokens.erase(tokens.begin() + LabelToken(24, 5) + 1, tokens.begin() + LabelToken(24, 5) + 6);
    // A value other than the default 78, to show that the last field is still read from its place.
    // Position 0 increments: label at token 77, value at 78.
    tokens[LabelToken(40, 0) + 1] = "5";
    const CWBrantUserI ui = Read(Joined(tokens));
    EXPECT_EQ(ui.sets, -2);
    EXPECT_EQ(ui.stage2_increments.GetSize(), 0);
    // Here the first unread field does not mean that reading stopped: the increments alone were
    // passed over, with a warning and no refusal.
    EXPECT_EQ(ui.FirstUnreadField(), "stage2_increments:");
    EXPECT_EQ(ui.Refusal(), "");
    EXPECT_EQ(ui.Warnings(), std::vector<std::string>{"line 4: \"sets:\" is -2: no \"stage2_increments:\" value is "
                                                      "read and no stage-2 set is searched"});
    EXPECT_EQ(ui.stage2_con_events, 2);  // the fields after it are still read
    EXPECT_EQ(ui.seed4, 5);
    // The writer handles a negative number of sets as it does none, by an empty value.
    EXPECT_NE(Written(ui).find("     stage2_increments: \r\n"), std::string::npos);
}

TEST(BrantUserI, UnreadFieldsKeepTheirValues)
{
    const std::vector<std::string> all = Tokens(Written(Changed()));
    // One token a line: token k is on line k + 1.
    struct Case {
        std::string name;
        std::vector<std::string> tokens;
        // Fields up to this number must show the values of the text, the later ones the defaults.
        int fieldsRead;
        std::string firstUnread;
        std::string refusal;  // empty: the file ends early, and a warning says so
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, 0, "set_size:", ""});
    // Sixteen tokens are eight whole pairs. The next case adds the label of field 9 without its
    // value, which must leave the same state.
    cases.push_back({"ends before the label of field 9", {all.begin(), all.begin() + 16}, 8, "stage1_starts:", ""});
    cases.push_back({"ends after the label of field 9", {all.begin(), all.begin() + 17}, 8, "stage1_starts:", ""});
    {
        std::vector<std::string> t = all;
        t[15] = "abc";  // value of stage1_searches/start
        cases.push_back({"word for a number", t, 7, "stage1_searches/start:",
                         "line 16: \"stage1_searches/start:\" takes a whole number, found \"abc\""});
    }
    {
        std::vector<std::string> t = all;
        t[15] = "99999999999";
        cases.push_back({"int out of range", t, 7, "stage1_searches/start:",
                         "line 16: \"stage1_searches/start:\" is out of range, found \"99999999999\" (a whole "
                         "number from -2147483648 to 2147483647)"});
    }
    {
        std::vector<std::string> t = all;
        t[19] = "nope";  // value of stage1_initial_rate, a double
        cases.push_back({"word for a double", t, 9,
                         "stage1_initial_rate:", "line 20: \"stage1_initial_rate:\" takes a number, found \"nope\""});
    }
    const std::vector<std::string> changedLines = CrLfLines(Written(Changed()));
    const std::vector<std::string> defaultLines = CrLfLines(Written(CWBrantUserI()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream is(Joined(c.tokens));
        CWBrantUserI ui;  // over the defaults
        is >> ui;
        // Both a refusal and an early end leave the stream failed, so callers that look only at
        // the stream notice either.
        EXPECT_TRUE(is.fail());
        EXPECT_EQ(ui.FirstUnreadField(), c.firstUnread);
        EXPECT_EQ(ui.Refusal(), c.refusal);
        if (c.refusal.empty())
            EXPECT_EQ(ui.Warnings(), std::vector<std::string>{"the file ends before \"" + c.firstUnread +
                                                              "\" is read; it and the fields after it keep their "
                                                              "previous values"});
        else
            EXPECT_TRUE(ui.Warnings().empty());
        // Comparing written lines covers every field without naming each member.
        const std::vector<std::string> lines = CrLfLines(Written(ui));
        ASSERT_EQ(lines.size(), 40u);
        for (int field = 1; field <= 40; ++field) {
            if (field == 24) continue;  // the increments line follows `sets`: below
            const std::vector<std::string>& expected = field <= c.fieldsRead ? changedLines : defaultLines;
            EXPECT_EQ(lines[field - 1], expected[field - 1]);
        }
        // Sets is field 2. Once it is read as 3 the array shrinks to three, even if reading stops
        // before the increments; in the empty case it keeps the default five. None of the texts
        // reaches the increments, so the values stay 0.8.
        const int increments = c.fieldsRead >= 2 ? 3 : 5;  // as many as `sets`, none read
        ASSERT_EQ(ui.stage2_increments.GetLastIndex(), increments);
        for (int j = 1; j <= increments; ++j) EXPECT_EQ(ui.stage2_increments[j], 0.8);
    }
}

TEST(BrantUserI, IncrementsNotReadKeepDefinedValues)
{
    std::vector<std::string> tokens = Tokens(Written(CWBrantUserI()));
    tokens[3] = "7";                       // sets
    // Keeps 49 tokens: the label of the increments at 46 and the values at 47 and 48, although
    // seven values are announced.
    tokens.resize(LabelToken(24, 5) + 3);  // label and two increments, then the end
    tokens[LabelToken(24, 5) + 1] = "0.125";
    tokens[LabelToken(24, 5) + 2] = "0.25";
    CWBrantUserI before;
    // Old values that differ from 0.8, so kept entries can be told from newly made ones.
    for (int j = 1; j <= 5; ++j) before.stage2_increments[j] = 0.1 * j;
    const CWBrantUserI ui = Read(Joined(tokens), before);
    EXPECT_EQ(ui.FirstUnreadField(), "stage2_increments:");
    EXPECT_EQ(ui.Warnings(), std::vector<std::string>{"the file ends before \"stage2_increments:\" value 3 is read; "
                                                      "it and the fields after it keep their previous values"});
    ASSERT_EQ(ui.stage2_increments.GetLastIndex(), 7);
    // The first two come from the text, 3 to 5 keep what the record held before, and 6 and 7 are
    // new and take the default. The products are written as in the loop above because 0.1 * 3 is
    // not the same double as 0.3.
    const double expected[] = {0.125, 0.25, 0.1 * 3, 0.1 * 4, 0.1 * 5, 0.8, 0.8};
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(ui.stage2_increments[j], expected[j - 1]) << j;
    EXPECT_EQ(ui.stage2_con_events, 2);

    // The next complete read clears the note.
    std::istringstream full(Written(Changed()));
    // Starts from the record with the note still set, so the empty note afterwards is the work of
    // this read.
    CWBrantUserI again = ui;
    full >> again;
    EXPECT_EQ(again.FirstUnreadField(), "");
    EXPECT_TRUE(again.Warnings().empty());
    EXPECT_EQ(again.stage2_increments.GetLastIndex(), 3);
}

TEST(BrantUserI, IncrementsFollowSetsWhenTheFileEndsBeforeThem)
{
    std::vector<std::string> tokens = Tokens(Written(CWBrantUserI()));
    tokens[3] = "7";  // sets
    // Ten tokens are five fields, up to used_slides_A, well before the increments.
    tokens.resize(10);
    const CWBrantUserI ui = Read(Joined(tokens));
    EXPECT_EQ(ui.FirstUnreadField(), "used_slides_B:");
    EXPECT_EQ(ui.sets, 7);
    // The array follows the number of sets even though the reader never got to the increments, so
    // later code can index 1 to sets.
    ASSERT_EQ(ui.stage2_increments.GetLastIndex(), 7);
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(ui.stage2_increments[j], 0.8);

    tokens[3] = "-1";
    const CWBrantUserI negative = Read(Joined(tokens));
    EXPECT_EQ(negative.FirstUnreadField(), "used_slides_B:");
    // A negative number of sets sizes the array to nothing, not to a negative length.
    EXPECT_EQ(negative.stage2_increments.GetSize(), 0);
}

TEST(BrantUserI, WriterStaysWithinTheIncrements)
{
    CWBrantUserI ui;
    // The writer goes by the length of the array. Going by sets, it would read three entries past
    // the end here.
    ui.sets = 8;  // changed without resizing the increments
    EXPECT_NE(Written(ui).find("     stage2_increments:  0.8 0.8 0.8 0.8 0.8\r\n"), std::string::npos);
}

TEST(BrantUserI, ValuesNotReadWholeAreRefusedNamingFieldAndLine)
{
    struct Case {
        // The line in the written form, which is also the number of the field.
        int line;
        std::string value;
        std::string label;
        std::string refusal;  // after "line N: "
    };
    const std::string outOfRangeInt = " (a whole number from -2147483648 to 2147483647)";
    const std::string outOfRangeReal = " (a number of magnitude up to 1.79769e+308)";
    // A value has to be consumed to its last character. If "3.7" were taken as 3, the rest ".7"
    // would become the next label and shift every later field. A byte that cannot be printed is
    // shown as an escape, and a long value is cut after 40 characters.
    const std::vector<Case> cases = {
        {32, "1e3", "permutations:", "\"permutations:\" takes a whole number, found \"1e3\""},
        {2, "3.7", "sets:", "\"sets:\" takes a whole number, found \"3.7\""},
        {37, "5x", "seed1:", "\"seed1:\" takes a whole number, found \"5x\""},
        {10, "five", "stage1_initial_rate:", "\"stage1_initial_rate:\" takes a number, found \"five\""},
        {34, "1,5", "exponent:", "\"exponent:\" takes a number, found \"1,5\""},
        {34, "0x10", "exponent:", "\"exponent:\" takes a number, found \"0x10\""},
        {34, "inf", "exponent:", "\"exponent:\" takes a number, found \"inf\""},
        {34, "1e", "exponent:", "\"exponent:\" takes a number, found \"1e\""},
        {31, "4\x01", "chosen_slides_from_B:", "\"chosen_slides_from_B:\" takes a whole number, found \"4\\x01\""},
        {33, "1" + std::string(60, 'z'),
         "testing_method:", "\"testing_method:\" takes a whole number, found \"1" + std::string(39, 'z') + "...\""},
        {24, "0.25 x 0.75", "stage2_increments:", "\"stage2_increments:\" value 2 takes a number, found \"x\""},
        {40, "-2147483649", "seed4:", "\"seed4:\" is out of range, found \"-2147483649\"" + outOfRangeInt},
        {33, std::string(50, '7'), "testing_method:",
         "\"testing_method:\" is out of range, found \"" + std::string(40, '7') + "...\"" + outOfRangeInt},
        {34, "1e999", "exponent:", "\"exponent:\" is out of range, found \"1e999\"" + outOfRangeReal},
        {34, "-1e999", "exponent:", "\"exponent:\" is out of range, found \"-1e999\"" + outOfRangeReal},
    };
    const std::string written = Written(Changed());
    const std::vector<std::string> changedLines = CrLfLines(written);
    const std::vector<std::string> defaultLines = CrLfLines(Written(CWBrantUserI()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 10));
        std::istringstream is(WithValue(written, c.line, c.value));
        CWBrantUserI ui;
        is >> ui;
        EXPECT_TRUE(is.fail());
        EXPECT_EQ(ui.Refusal(), "line " + std::to_string(c.line) + ": " + c.refusal);
        EXPECT_EQ(ui.FirstUnreadField(), c.label);
        // A refusal stands alone: the early stop adds no warning that the text ended.
        EXPECT_TRUE(ui.Warnings().empty());
        // The field and every later one keep their values.
        const std::vector<std::string> lines = CrLfLines(Written(ui));
        for (int line = 1; line <= 40; ++line) {
            if (line == 24) continue;  // the increments: below
            // Lines before the refused one must hold the values of the text; the refused line and
            // all after it the defaults.
            EXPECT_EQ(lines[line - 1], (line < c.line ? changedLines : defaultLines)[line - 1]) << line;
        }
        // The second increment is the bad one: the first was stored before the refusal, and the
        // second keeps its default.
        if (c.line == 24) {
            ASSERT_EQ(ui.stage2_increments.GetLastIndex(), 3);
            EXPECT_EQ(ui.stage2_increments[1], 0.25);
            EXPECT_EQ(ui.stage2_increments[2], 0.8);
        }
        // The next read that takes every value clears the refusal.
        std::istringstream again(written);
        // The stream is new, but the record is the one that was refused, so this shows that no
        // refusal outlives a good read.
        again >> ui;
        EXPECT_EQ(ui.Refusal(), "");
        EXPECT_EQ(Written(ui), written);
    }
}

TEST(BrantUserI, AcceptedFormsGiveWhatTheExtractionGives)
{
    // A sign, leading zeros and both ends of the int range are all whole numbers to the standard
    // extraction, and so to the reader.
    const std::vector<std::string> wholes = {"+5", "007", "-0", "+0", "2147483647", "-2147483648"};
    // Also what underflows to a subnormal value or to 0, as `>>` gives it.
    const std::vector<std::string> reals = {
        "1.",     "1E3",     ".5",     "-0",       "+.5e+2", "2.5e-3", "-5", "1e308", "1.7976931348623157e308",
        "1e-310", "-1e-400", "0e-999", "0.1234565"};
    const std::string written = Written(Changed());
    for (const std::string& text : wholes) {
        SCOPED_TRACE(text);
        int expected = -1;
        // The expected value comes from the standard library's own extraction of the same text,
        // not from a constant.
        std::istringstream(text) >> expected;
        const CWBrantUserI ui = Read(WithValue(written, 32, text));  // permutations
        EXPECT_EQ(ui.Refusal(), "");
        EXPECT_EQ(ui.permutations, expected);
        // The last field still has its value, so the accepted text was taken as exactly one token.
        EXPECT_EQ(ui.seed4, 4);
    }
    for (const std::string& text : reals) {
        SCOPED_TRACE(text);
        double expected = -1;
        std::istringstream(text) >> expected;
        const CWBrantUserI ui = Read(WithValue(written, 34, text));  // exponent
        EXPECT_EQ(ui.Refusal(), "");
        // Compares the bits, because == takes -0 and 0 as equal and would miss a lost sign, as
        // with "-0" or "-1e-400".
        EXPECT_EQ(std::bit_cast<std::uint64_t>(ui.exponent), std::bit_cast<std::uint64_t>(expected));
        EXPECT_EQ(ui.seed4, 4);
    }
    // Any white space separates, a line break is not needed.
    std::string oneLine = Written(Changed());
    // Carriage returns become tabs and line feeds become vertical tabs. Both are white space, but
    // the text is now a single line.
    for (char& c : oneLine)
        if (c == '\r' || c == '\n') c = c == '\r' ? '\t' : '\v';
    const CWBrantUserI ui = Read(oneLine);
    EXPECT_EQ(ui.Refusal(), "");
    EXPECT_EQ(Written(ui), written);
}

TEST(BrantUserI, CountsThatSizeTheSearchHaveACeiling)
{
    struct Case {
        std::string text;
        std::string refusal;
    };
    // The short cases end early on purpose: that only warns, so their refusal stays empty unless
    // the ceiling is passed.
    const std::string written = Written(Changed());
    // The ceiling of 1000000 itself is allowed and one more is refused. It holds for set_size,
    // sets, subsamples and cross_validations; a count such as the searches per start takes the
    // whole int range.
    const std::vector<Case> cases = {
        {"set_size: 1000000\n", ""},
        {"set_size: 1000001\n", "line 1: \"set_size:\" is 1000001, above the ceiling of 1000000"},
        {"set_size: 4\nsets: 1000000\n", ""},
        {"set_size: 4\nsets: 100000000\n", "line 2: \"sets:\" is 100000000, above the ceiling of 1000000"},
        {WithValue(written, 4, "1000000"), ""},
        {WithValue(written, 4, "1000001"), "line 4: \"subsamples:\" is 1000001, above the ceiling of 1000000"},
        {WithValue(written, 27, "1000000"), ""},
        {WithValue(written, 27, "2147483647"),
         "line 27: \"cross_validations:\" is 2147483647, above the ceiling of 1000000"},
        {WithValue(written, 32, "100000000"), ""},  // permutations sizes nothing
        {WithValue(written, 8, "2147483647"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30));
        const CWBrantUserI ui = Read(c.text);
        EXPECT_EQ(ui.Refusal(), c.refusal);
    }
    const CWBrantUserI large = Read("set_size: 4\nsets: 1000000\n");
    // The largest number accepted really sizes the array, so the ceiling also limits the memory a
    // file can ask for here.
    EXPECT_EQ(large.stage2_increments.GetLastIndex(), 1000000);
    const CWBrantUserI refused = Read("set_size: 4\nsets: 100000000\n");
    // The refusal comes before the value is stored or the array resized: both still have the
    // default 5.
    EXPECT_EQ(refused.sets, 5);
    EXPECT_EQ(refused.stage2_increments.GetLastIndex(), 5);
}

TEST(BrantUserI, ProblemsNameTheFieldAndTheRangeTheSearchNeeds)
{
    struct Case {
        std::string name;
        // A plain function pointer is enough, since the lambdas capture nothing; each changes a
        // fresh default record.
        void (*change)(CWBrantUserI&);
        // The number of genes in the data set, which is the upper end for set_size: 30 of 30
        // passes and 31 does not.
        int genes;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases = {
        {"defaults", [](CWBrantUserI&) {}, 30, {}},
        {"set_size at the genes", [](CWBrantUserI& u) { u.set_size = 30; }, 30, {}},
        {"set_size above the genes",
         [](CWBrantUserI& u) { u.set_size = 31; },
         30,
         {"\"set_size:\" is 31; the search takes 1 to 30 (the genes of the data set)"}},
        {"set_size 0",
         [](CWBrantUserI& u) { u.set_size = 0; },
         30,
         {"\"set_size:\" is 0; the search takes 1 to 30 (the genes of the data set)"}},
        {"no genes", [](CWBrantUserI&) {}, 0, {"\"set_size:\" is 5; the data set has no genes to search"}},
        {"no subsample",
         [](CWBrantUserI& u) { u.subsamples = 0; },
         30,
         {"\"subsamples:\" is 0; the search takes at least 1"}},
        {"negative cross-validations",
         [](CWBrantUserI& u) { u.cross_validations = -1; },
         30,
         {"\"cross_validations:\" is -1; the search takes at least 0"}},
        {"no cross-validation", [](CWBrantUserI& u) { u.cross_validations = 0; }, 30, {}},
        {"no descent start in stage 1",
         [](CWBrantUserI& u) { u.stage1_starts = 0; },
         30,
         {"\"stage1_starts:\" is 0; descent in stage 1 takes at least 1"}},
        {"no descent start in stage 2",
         [](CWBrantUserI& u) { u.stage2_starts = -2; },
         30,
         {"\"stage2_starts:\" is -2; descent in stage 2 takes at least 1"}},
        {"annealing uses no starts",
         [](CWBrantUserI& u) {
             u.stage1_search_method = 0;
             u.stage2_search_method = 0;
             u.stage1_starts = u.stage2_starts = -1;
         },
         30,
         {}},
        {"descent in stage 2 only",
         [](CWBrantUserI& u) {
             u.stage1_search_method = 0;
             u.stage1_starts = u.stage2_starts = 0;
         },
         30,
         {"\"stage2_starts:\" is 0; descent in stage 2 takes at least 1"}},
        {"method 2 anneals both stages",
         [](CWBrantUserI& u) {
             u.stage1_search_method = 2;
             u.stage1_starts = u.stage2_starts = 0;
         },
         30,
         {}},
        {"several, in the file's order",
         [](CWBrantUserI& u) {
             // Three faults at once must all be listed, in the order of the fields in the file,
             // rather than only the first one.
             u.set_size = -1;
             u.subsamples = -3;
             u.cross_validations = -4;
         },
         30,
         {"\"set_size:\" is -1; the search takes 1 to 30 (the genes of the data set)",
          "\"subsamples:\" is -3; the search takes at least 1",
          "\"cross_validations:\" is -4; the search takes at least 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWBrantUserI ui;
        c.change(ui);
        // Starts are checked only for a stage that uses descent. With stage 1 set to method 2 both
        // stages anneal, so 0 starts pass in stage 2 as well, although its own method is still 1.
        EXPECT_EQ(ui.Problems(c.genes), c.problems);
    }
}

// The first writing may round a value to six digits. From then on reading and writing must give
// the same bytes, or a file would change each time it is passed through.
TEST(BrantUserI, AnyAcceptedTextIsWrittenAlikeAfterOneMoreCycle)
{
    const std::string written = Written(Changed());
    // These lie where rounding or range could break the cycle. The largest double, for one, is
    // written as 1.79769e+308, which is slightly smaller and so can be read again. Texts that end
    // early are included, since the record they leave is complete too.
    const std::vector<std::string> texts = {
        WithValue(written, 34, "2.2250738585072014e-308"),  // the smallest normal double
        WithValue(written, 34, "1.23457e-320"),             // written as 1.23467e-320, which then reads back as itself
        WithValue(written, 34, "-1e-400"),
        WithValue(written, 34, "1.7976931348623157e308"),
        WithValue(written, 34, "-0"),
        WithValue(written, 34, "9.999995e5"),
        WithValue(written, 10, "0.1234565"),
        WithValue(WithValue(written, 2, "0"), 24, ""),
        WithValue(WithValue(written, 2, "-3"), 24, ""),
        WithValue(written, 24, "4.9e-324 1e308 -0"),
        "set_size: 4\nsets: 7\n",
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        const CWBrantUserI first = Read(text);
        // A refused text would leave mostly defaults, and the comparison below would then pass
        // without testing the value.
        ASSERT_EQ(first.Refusal(), "");
        const std::string once = Written(first);
        const CWBrantUserI second = Read(once);
        EXPECT_EQ(second.Refusal(), "");
        EXPECT_EQ(Written(second), once);
    }
}

TEST(BrantUserI, MissingFileLineNamesACommandTheShellTakesAsItIs)
{
    struct Case {
        const char* title;
        const char* line;
    } cases[] = {
        {"t", "orvex: t_UI.txt: \"orvex params t\" writes one with the default parameters"},
        {"runs/all_bt-1.5",
         "orvex: runs/all_bt-1.5_UI.txt: \"orvex params runs/all_bt-1.5\" writes one with the "
         "default parameters"},
        {"my data", "orvex: my data_UI.txt: \"orvex params 'my data'\" writes one with the default parameters"},
        {"it's", "orvex: it's_UI.txt: \"orvex params 'it'\\''s'\" writes one with the default parameters"},
        {"-x", "orvex: -x_UI.txt: \"orvex params -- -x\" writes one with the default parameters"},
        {"$HOME", "orvex: $HOME_UI.txt: \"orvex params '$HOME'\" writes one with the default parameters"},
    };
    // A title of plain characters stands as it is; one with a blank or a dollar sign is put in
    // single quotes. A quote inside it closes the quoting, is escaped and opens it again, so it's
    // becomes 'it'\''s'. A title that starts with a dash needs "--" first, so that it is not taken
    // for an option. The file name in front is shown unquoted.
    for (const Case& c : cases) EXPECT_EQ(MissingSearchParametersLine(c.title), c.line);
}

namespace {

// The written form of the defaults with the values of `settings` (NAME=VALUE)
// in place of theirs, as a file would hold them.
std::string FileWith(const std::vector<std::string>& settings)
{
    // Starts from the written defaults, so fields that are not among the settings keep values that
    // pass the checks.
    std::vector<std::string> lines = CrLfLines(Written(CWBrantUserI()));
    for (const std::string& setting : settings) {
        const std::size_t equals = setting.find('=');
        const std::string label = setting.substr(0, equals) + ": ";
        bool found = false;
        for (std::string& line : lines) {
            const std::size_t at = line.find(label);
            // Only blanks may precede the label. Without this, "sets: " would also match the end
            // of "permutation_sets: " and change both lines.
            if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
            line = line.substr(0, at + label.size()) + setting.substr(equals + 1);
            found = true;
        }
        // A setting whose name matches no line would silently test the defaults, so it fails the
        // test instead.
        EXPECT_TRUE(found) << label;
    }
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// The common end of the messages that refuse seeds; the cases put the seed and its value in front.
const std::string kZeroTable =
    "leaves the generator's table all zeros, so that its numbers would be far from random; seed1 to seed3 take 1 to "
    "178, not all 1, and seed4 0 to 168";

// A refusal over the seeds lists all four fields, even where its text names a single one, because
// the seeds fill the generator's table together.
const std::vector<std::string> kSeedFields = {"seed1", "seed2", "seed3", "seed4"};

}  // namespace

TEST(BrantUserI, CheckRefusesOrWarnsAboutTheValuesAsReadOrSet)
{
    struct Case {
        std::vector<std::string> settings;
        // Whether the search's own seeds start the generator. If not, neither a refusal nor a
        // warning about them is due.
        bool seedsUsed;
        std::string refusal;
        // The fields a refusal is about, by name and without the colon; empty when nothing is
        // refused.
        std::vector<std::string> fields;
        std::vector<std::string> warnings;
    };
    // The placeholders stand for the permutation increment, the stage 1 increment and their
    // product, which the lambda below fills in.
    const std::string permutedDelta =
        "\"permutation_increment:\" is %p; with \"stage1_increment:\" %s the annealing of the permuted runs takes the "
        "delta %d";
    const auto delta = [&permutedDelta](const std::string& p, const std::string& s, const std::string& d) {
        return Replaced(Replaced(Replaced(permutedDelta, "%p", p), "%s", s), "%d", d);
    };
    // Both factors are named, since changing either one changes the delta.
    const std::vector<std::string> deltaFields = {"permutation_increment", "stage1_increment"};
    // The refusal includes -1 itself, where the logarithm has no finite value. With 0.95 and -2
    // the delta is -1.9, and 1 + delta is negative.
    const std::string outsideLog =
        ", outside the domain of its cooling step ln(1 + delta) / 3, which takes a delta above -1";
    // A delta above -1 and up to 0 only warns: the logarithm exists but is not positive, as ln(1 +
    // 0) / 3 = 0, so nothing cools.
    const std::string noFall =
        ", at most 0, so that its temperature does not fall (its cooling step is ln(1 + delta) / 3)";
    // Seeds that are multiples of 179 count as 0, such as 358 = 2 x 179 and -179; other values out
    // of range only warn. The delta is checked only where permuted annealing will run, so descent
    // in both stages or 0 permutations lets -3 pass. If both the delta and a seed are at fault,
    // the delta is the one reported.
    const std::vector<Case> cases = {
        {{}, true, "", {}, {}},
        {{"seed1=0"}, true, "\"seed1:\" is 0, which " + kZeroTable, kSeedFields, {}},
        {{"seed1=0"}, false, "", {}, {}},  // a study: the search's seeds seed nothing
        {{"seed2=358"}, true, "\"seed2:\" is 358, a multiple of 179, which " + kZeroTable, kSeedFields, {}},
        {{"seed3=-179"}, true, "\"seed3:\" is -179, a multiple of 179, which " + kZeroTable, kSeedFields, {}},
        {{"seed1=-1", "seed2=-2", "seed3=-3"},
         true,
         "\"seed1:\" to \"seed3:\" are -1, -2 and -3, all negative: with \"seed4:\" 78 this " + kZeroTable,
         kSeedFields,
         {}},
        {{"seed1=-7"},
         true,
         "",
         {},
         {"\"seed1:\" is -7, outside the 1 to 178 the generator is made for; it is taken as it is"}},
        {{"seed1=-7"}, false, "", {}, {}},
        {{"seed2=500", "seed4=169"},
         true,
         "",
         {},
         {"\"seed2:\" is 500, outside the 1 to 178 the generator is made for; it is taken as it is",
          "\"seed4:\" is 169, outside the 0 to 168 the generator is made for; it is taken as it is"}},
        {{"seed4=-1"},
         true,
         "",
         {},
         {"\"seed4:\" is -1, outside the 0 to 168 the generator is made for; it is taken as it is"}},
        {{"seed1=1", "seed2=1", "seed3=1"},
         true,
         "",
         {},
         {"\"seed1:\" to \"seed3:\" are all 1, which the generator is not made for (it takes 1 to 178, not all 1); "
          "they are taken as they are"}},
        {{"seed1=178", "seed2=1", "seed3=1", "seed4=0"}, true, "", {}, {}},
        {{"seed4=168"}, true, "", {}, {}},
        {{"permutations=-5"}, true, "", {}, {"\"permutations:\" is -5; no permutation is run, as with 0"}},
        {{"testing_method=7"},
         true,
         "",
         {},
         {"\"testing_method:\" is 7; the search has one testing method, 1 (maximum-statistic permutation p-values), "
          "and does not consult this field"}},
        // The delta of the permuted runs' annealing: refused outside the
        // logarithm's domain, warned about where the temperature does not fall.
        {{"stage1_search_method=0", "permutation_increment=-3"},
         true,
         delta("-3", "1", "-3") + outsideLog,
         deltaFields,
         {}},
        {{"stage2_search_method=2", "permutation_increment=-1"},
         false,
         delta("-1", "1", "-1") + outsideLog,
         deltaFields,
         {}},
        {{"stage1_search_method=0", "stage1_increment=-2"},
         true,
         delta("0.95", "-2", "-1.9") + outsideLog,
         deltaFields,
         {}},
        {{"stage1_search_method=0", "permutation_increment=0"}, true, "", {}, {delta("0", "1", "0") + noFall}},
        {{"stage1_search_method=0", "permutation_increment=-0.5"}, true, "", {}, {delta("-0.5", "1", "-0.5") + noFall}},
        {{"permutation_increment=-3"}, true, "", {}, {}},  // descent in both stages: no permuted annealing
        {{"stage1_search_method=0", "permutation_increment=-3", "permutations=0"}, true, "", {}, {}},
        {{"seed1=0", "stage1_search_method=0", "permutation_increment=-3", "testing_method=0"},
         true,
         delta("-3", "1", "-3") + outsideLog,
         deltaFields,
         {}},  // a refused run reports only why
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& s : c.settings) trace += s + " ";
        SCOPED_TRACE(trace + (c.seedsUsed ? "(seeds used)" : "(seeds not used)"));
        // The same settings reach one record through a file's text and the other through Set, and
        // both must be judged alike.
        const CWBrantUserI read = Read(FileWith(c.settings));
        ASSERT_EQ(read.Refusal(), "");
        CWBrantUserI set;
        for (const std::string& s : c.settings)
            ASSERT_EQ(set.Set(s.substr(0, s.find('=')), s.substr(s.find('=') + 1)), "");
        // The cast gives both pointers one type, without which the list of the loop could not be
        // deduced.
        for (const CWBrantUserI* ui : {&read, static_cast<const CWBrantUserI*>(&set)}) {
            // With 30 genes the default set_size of 5 is in range, so the gene count adds no
            // finding of its own.
            const CWValueCheck check = ui->Check(30, c.seedsUsed);
            EXPECT_EQ(check.refusal, c.refusal);
            EXPECT_EQ(check.fields, c.fields);
            EXPECT_EQ(check.warnings, c.warnings);
        }
    }
}

// The slides drawn per group are those the search's cross-validations take:
// the stage-1 object is made from used_slides_A/B, the stage-2 one from
// chosen_slides_from_A/B and then given cross_validation_level.
TEST(BrantUserI, SlidesDrawnAreThoseTheCrossValidationsTake)
{
    struct Case {
        int a, b;    // the groups
        int nA, nB;  // the fields of both stages
        int level;   // cross_validation_level
        CWStageSlides stage1, stage2;
    };
    // If either group has fewer slides than asked for, both take half of their own number, rounded
    // down: 4 and 3 give 2 and 1, while 1 and 8 give 0 and 4. If both take all their slides, every
    // draw would be the same, so draws is false.
    const Case cases[] = {
        {4, 3, 5, 5, 1, {2, 1, true}, {2, 1, true}},    // more than a group has: both halve
        {8, 8, 3, 4, 1, {3, 4, true}, {3, 4, true}},    // as asked
        {8, 8, 8, 2, 1, {8, 8, false}, {8, 8, false}},  // all of a group: one draw of all slides
        {8, 8, 3, 4, -1, {3, 4, true}, {8, 8, false}},  // level -1: stage 2 takes every slide
        {8, 8, 0, 2, 1, {0, 2, true}, {0, 2, true}},    // none of a group
        {1, 8, 2, 2, 1, {0, 4, true}, {0, 4, true}},    // a group of one slide halves to none
        {8, 8, -3, 2, 1, {0, 2, true}, {0, 2, true}},   // a count below 0 draws none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "+" + std::to_string(c.b) + ", " + std::to_string(c.nA) + " and " +
                     std::to_string(c.nB) + ", level " + std::to_string(c.level));
        CWBrantUserI p;
        // Both stages get the same numbers, so a difference between them can come only from the
        // level, which acts on stage 2.
        p.used_slides_A = p.chosen_slides_from_A = c.nA;
        p.used_slides_B = p.chosen_slides_from_B = c.nB;
        p.cross_validation_level = c.level;
        const CWSlidesDrawn drawn = p.SlidesDrawn(c.a, c.b);
        // The level for stage 1 is 0 here, whatever the case says, because the record's level
        // belongs to stage 2.
        for (const auto& [got, want, level] :
             {std::tuple{drawn.stage1, c.stage1, 0}, std::tuple{drawn.stage2, c.stage2, c.level}}) {
            EXPECT_EQ(got.a, want.a);
            EXPECT_EQ(got.b, want.b);
            EXPECT_EQ(got.draws, want.draws);
            // The expected values are checked against the real cross-validation object too, so the
            // forecast and the drawing cannot drift apart. The last argument asks for 3 samples,
            // which the check of the draws below relies on.
            CWCrossValidation3 cv(c.a, c.b, c.nA, c.nB, 3);
            cv.SetCVLevel(level);
            // The object may keep a count below 0 as it was given, whereas the forecast reports
            // such a count as 0.
            EXPECT_EQ(got.a, std::max(cv.GetSlidesA(), 0));
            EXPECT_EQ(got.b, std::max(cv.GetSlidesB(), 0));
            EXPECT_EQ(got.draws, cv.GetSamples() == 3);  // without draws one draw of all slides
        }
    }
}

// Every run, merge and binding reads a parameter file through
// ReadParameterFile: the file's name before each of the reader's messages.
TEST(BrantUserI, ReadParameterFileNamesTheFileInEveryMessage)
{
    const TempDir dir;
    // The full path, since the messages have to repeat the name exactly as it was passed in.
    const std::string name = (dir / "t_UI.txt").string();
    struct Case {
        std::string text;  // empty: no file
        bool found;
        std::string refusal;
        std::vector<std::string> warnings;
        // Shows how far the read got: 5 is the default and stands both when there is no file and
        // when the value of sets is refused.
        int sets;  // as read
    };
    const std::string prefix = "orvex: " + name + ": ";
    const std::vector<Case> cases = {
        {"", false, "", {}, 5},
        {"set_size: 3\nsets: 2\n",
         true,
         "",
         {prefix + "the file ends before \"removing_gene_flag:\" is read; it and the fields after it keep their "
                   "previous values"},
         2},
        {"set_size: 3\nsets: 3.5\n", true, prefix + "line 2: \"sets:\" takes a whole number, found \"3.5\"", {}, 5},
        {"set_size: 3\nset_count: 1\n",
         true,
         "",
         {prefix + "line 2: the label \"set_count:\" is not the expected \"sets:\"; the value is taken by position",
          prefix + "the file ends before \"removing_gene_flag:\" is read; it and the fields after it keep their "
                   "previous values"},
         1},
    };
    for (const Case& c : cases) {
        // Removes the file of the case before, so that a case without a text really finds none;
        // removing a file that is not there is no error.
        std::filesystem::remove(name);
        if (c.found) WriteFile(name, c.text);
        CWBrantUserI ui;
        const CWParameterFileRead read = ReadParameterFile(name, ui);
        EXPECT_EQ(read.found, c.found) << c.text;
        // A missing file is told by found alone: it gives neither a refusal nor a warning, and the
        // caller decides what that means.
        EXPECT_EQ(read.refusal, c.refusal) << c.text;
        EXPECT_EQ(read.warnings, c.warnings) << c.text;
        EXPECT_EQ(ui.sets, c.sets) << c.text;
    }
}
