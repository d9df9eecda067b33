#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "search/WBrantUserI.h"

namespace {

std::string Written(const CWBrantUserI& ui)
{
    std::ostringstream os;
    os << ui;
    return os.str();
}

std::vector<std::string> Tokens(const std::string& text)
{
    std::istringstream is(text);
    std::vector<std::string> tokens;
    for (std::string t; is >> t;) tokens.push_back(t);
    return tokens;
}

std::string Joined(const std::vector<std::string>& tokens)
{
    std::string text;
    for (const std::string& t : tokens) text += t + "\n";
    return text;
}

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
    ui.stage2_increments.ReSetSize(3);
    ui.stage2_increments[1] = 0.25;
    ui.stage2_increments[2] = 0.5;
    ui.stage2_increments[3] = 0.75;
    ui.stage2_con_events = 4;
    ui.stage2_tolerance = 0.0125;
    ui.cross_validations = 21;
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

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Token position of a label in the written form of a record with `sets`
// increments (labels and values alternate, the increments follow label 24).
int LabelToken(int field, int sets)
{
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
    ASSERT_EQ(ui.stage2_increments.GetFirstIndex(), 1);
    ASSERT_EQ(ui.stage2_increments.GetLastIndex(), 5);
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(ui.stage2_increments[j], 0.8);
    EXPECT_EQ(ui.FirstUnreadField(), "");
}

TEST(BrantUserI, WrittenForm)
{
    const std::string text = Written(CWBrantUserI());
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 40u);
    for (const std::string& line : lines) EXPECT_EQ(line.substr(22, 2), ": ") << line;
    EXPECT_EQ(lines[0], "              set_size: 5");
    EXPECT_EQ(lines[7], " stage1_searches/start: 10000");
    EXPECT_EQ(lines[9], "   stage1_initial_rate: 0.95");
    EXPECT_EQ(lines[11], "    stage1_size_factor: 3");
    EXPECT_EQ(lines[14], "    stage1_con._events: 2");
    EXPECT_EQ(lines[15], "      stage1_tolerance: 0.001");
    EXPECT_EQ(lines[23], "     stage2_increments:  0.8 0.8 0.8 0.8 0.8");
    EXPECT_EQ(lines[27], "cross_validation_level: 1");
    EXPECT_EQ(lines[39], "                 seed4: 78");
}

TEST(BrantUserI, WrittenFormReadsBack)
{
    const CWBrantUserI changed = Changed();
    const std::string text = Written(changed);
    const CWBrantUserI back = Read(text);
    EXPECT_EQ(back.FirstUnreadField(), "");
    EXPECT_EQ(Written(back), text);
    EXPECT_EQ(back.sets, 3);
    ASSERT_EQ(back.stage2_increments.GetLastIndex(), 3);
    EXPECT_EQ(back.stage2_increments[3], 0.75);
    EXPECT_EQ(back.stage2_con_events, 4);
    EXPECT_EQ(back.cross_validation_level, -1);
    EXPECT_EQ(back.seed4, 4);

    // Doubles are written with six significant digits.
    CWBrantUserI fine;
    fine.exponent = 1.23456789;
    EXPECT_EQ(Read(Written(fine)).exponent, 1.23457);
}

TEST(BrantUserI, AnyLabelWordsReadAlike)
{
    const CWBrantUserI changed = Changed();
    const std::string text = Written(changed);
    const std::vector<std::string> tokens = Tokens(text);
    const std::vector<std::string> words = {"x", std::string(600, 'q'), std::string(5000, 'w'), "set_sizes:"};
    for (const std::string& word : words) {
        std::vector<std::string> relabelled = tokens;
        for (int field = 1; field <= 40; ++field) relabelled[LabelToken(field, 3)] = word;
        const CWBrantUserI back = Read(Joined(relabelled));
        EXPECT_EQ(back.FirstUnreadField(), "") << word.substr(0, 10);
        EXPECT_EQ(Written(back), text) << word.substr(0, 10);
    }
}

TEST(BrantUserI, ExtraIncrementShiftsTheLaterFields)
{
    std::vector<std::string> tokens = Tokens(Written(Changed()));
    tokens.insert(tokens.begin() + LabelToken(25, 3), "0.9");
    CWBrantUserI before = Changed();
    before.stage2_con_events = 77;
    before.stage2_tolerance = 0.5;
    before.seed4 = 99;
    const CWBrantUserI ui = Read(Joined(tokens), before);
    // "0.9" is taken as the label of stage2_con._events, whose value is then
    // the word "stage2_con._events:": nothing from there on is read.
    EXPECT_EQ(ui.FirstUnreadField(), "stage2_con._events:");
    EXPECT_EQ(ui.stage2_increments[3], 0.75);
    EXPECT_EQ(ui.stage2_con_events, 77);
    EXPECT_EQ(ui.stage2_tolerance, 0.5);
    EXPECT_EQ(ui.seed4, 99);
}

TEST(BrantUserI, NoIncrements)
{
    CWBrantUserI zero;
    zero.sets = 0;
    zero.stage2_increments.ReSetSize(0);
    zero.stage2_con_events = 6;
    const std::string text = Written(zero);
    EXPECT_NE(text.find("\r\n     stage2_increments: \r\n    stage2_con._events: 6\r\n"), std::string::npos) << text;
    const CWBrantUserI back = Read(text);
    EXPECT_EQ(back.FirstUnreadField(), "");
    EXPECT_EQ(back.sets, 0);
    EXPECT_EQ(back.stage2_increments.GetSize(), 0);
    EXPECT_EQ(back.stage2_con_events, 6);
    EXPECT_EQ(back.seed4, 78);
}

TEST(BrantUserI, NegativeSetsLeaveNoIncrement)
{
    std::vector<std::string> tokens = Tokens(Written(CWBrantUserI()));
    tokens[3] = "-2";  // the value of sets
    tokens.erase(tokens.begin() + LabelToken(24, 5) + 1, tokens.begin() + LabelToken(24, 5) + 6);
    tokens[LabelToken(40, 0) + 1] = "5";
    const CWBrantUserI ui = Read(Joined(tokens));
    EXPECT_EQ(ui.sets, -2);
    EXPECT_EQ(ui.stage2_increments.GetSize(), 0);
    EXPECT_EQ(ui.FirstUnreadField(), "stage2_increments:");
    EXPECT_EQ(ui.stage2_con_events, 2);  // the fields after it are still read
    EXPECT_EQ(ui.seed4, 5);
    EXPECT_NE(Written(ui).find("     stage2_increments: \r\n"), std::string::npos);
}

TEST(BrantUserI, UnreadFieldsKeepTheirValues)
{
    const std::vector<std::string> all = Tokens(Written(Changed()));
    struct Case {
        std::string name;
        std::vector<std::string> tokens;
        int fieldsRead;
        std::string firstUnread;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, 0, "set_size:"});
    cases.push_back({"ends before the label of field 9", {all.begin(), all.begin() + 16}, 8, "stage1_starts:"});
    cases.push_back({"ends after the label of field 9", {all.begin(), all.begin() + 17}, 8, "stage1_starts:"});
    {
        std::vector<std::string> t = all;
        t[15] = "abc";  // value of stage1_searches/start
        cases.push_back({"word for a number", t, 7, "stage1_searches/start:"});
    }
    {
        std::vector<std::string> t = all;
        t[15] = "99999999999";
        cases.push_back({"int out of range", t, 7, "stage1_searches/start:"});
    }
    {
        std::vector<std::string> t = all;
        t[19] = "nope";  // value of stage1_initial_rate, a double
        cases.push_back({"word for a double", t, 9, "stage1_initial_rate:"});
    }
    const std::vector<std::string> changedLines = Lines(Written(Changed()));
    const std::vector<std::string> defaultLines = Lines(Written(CWBrantUserI()));
    for (const Case& c : cases) {
        const CWBrantUserI ui = Read(Joined(c.tokens));  // over the defaults
        EXPECT_EQ(ui.FirstUnreadField(), c.firstUnread) << c.name;
        const std::vector<std::string> lines = Lines(Written(ui));
        ASSERT_EQ(lines.size(), 40u) << c.name;
        for (int field = 1; field <= 40; ++field) {
            if (field == 24) continue;  // the increments line follows `sets`: below
            const std::vector<std::string>& expected = field <= c.fieldsRead ? changedLines : defaultLines;
            EXPECT_EQ(lines[field - 1], expected[field - 1]) << c.name;
        }
        const int increments = c.fieldsRead >= 2 ? 3 : 5;  // as many as `sets`, none read
        ASSERT_EQ(ui.stage2_increments.GetLastIndex(), increments) << c.name;
        for (int j = 1; j <= increments; ++j) EXPECT_EQ(ui.stage2_increments[j], 0.8) << c.name;
    }
}

TEST(BrantUserI, IncrementsNotReadKeepDefinedValues)
{
    std::vector<std::string> tokens = Tokens(Written(CWBrantUserI()));
    tokens[3] = "7";  // sets
    tokens.resize(LabelToken(24, 5) + 3);  // label and two increments, then the end
    tokens[LabelToken(24, 5) + 1] = "0.125";
    tokens[LabelToken(24, 5) + 2] = "0.25";
    CWBrantUserI before;
    for (int j = 1; j <= 5; ++j) before.stage2_increments[j] = 0.1 * j;
    const CWBrantUserI ui = Read(Joined(tokens), before);
    EXPECT_EQ(ui.FirstUnreadField(), "stage2_increments:");
    ASSERT_EQ(ui.stage2_increments.GetLastIndex(), 7);
    const double expected[] = {0.125, 0.25, 0.1 * 3, 0.1 * 4, 0.1 * 5, 0.8, 0.8};
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(ui.stage2_increments[j], expected[j - 1]) << j;
    EXPECT_EQ(ui.stage2_con_events, 2);

    // The next complete read clears the note.
    std::istringstream full(Written(Changed()));
    CWBrantUserI again = ui;
    full >> again;
    EXPECT_EQ(again.FirstUnreadField(), "");
    EXPECT_EQ(again.stage2_increments.GetLastIndex(), 3);
}

TEST(BrantUserI, IncrementsFollowSetsWhenTheFileEndsBeforeThem)
{
    std::vector<std::string> tokens = Tokens(Written(CWBrantUserI()));
    tokens[3] = "7";  // sets
    tokens.resize(10);
    const CWBrantUserI ui = Read(Joined(tokens));
    EXPECT_EQ(ui.FirstUnreadField(), "used_slides_B:");
    EXPECT_EQ(ui.sets, 7);
    ASSERT_EQ(ui.stage2_increments.GetLastIndex(), 7);
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(ui.stage2_increments[j], 0.8);

    tokens[3] = "-1";
    const CWBrantUserI negative = Read(Joined(tokens));
    EXPECT_EQ(negative.FirstUnreadField(), "used_slides_B:");
    EXPECT_EQ(negative.stage2_increments.GetSize(), 0);
}

TEST(BrantUserI, WriterStaysWithinTheIncrements)
{
    CWBrantUserI ui;
    ui.sets = 8;  // changed without resizing the increments
    EXPECT_NE(Written(ui).find("     stage2_increments:  0.8 0.8 0.8 0.8 0.8\r\n"), std::string::npos);
}
