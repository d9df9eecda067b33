#include "report/WProgress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// What a line rewritten in place shows, one entry per rewrite: the text
// after each carriage return, the blanks over a longer line before cut off.
std::vector<std::string> Rewrites(const std::string& text)
{
    std::vector<std::string> shown;
    std::istringstream in(text);
    std::string part;
    std::getline(in, part, '\r');  // before the first: nothing
    while (std::getline(in, part, '\r')) {
        while (!part.empty() && (part.back() == ' ' || part.back() == '\n')) part.pop_back();
        shown.push_back(part);
    }
    return shown;
}

}  // namespace

TEST(Progress, DurationsAndLines)
{
    struct Case {
        double seconds;
        std::string text;
    };
    const Case durations[] = {{0, "0:00"},       {59.4, "0:59"},      {61, "1:01"}, {3599, "59:59"},
                              {3600, "1:00:00"}, {86399, "23:59:59"}, {-1, "0:00"}};
    for (const Case& c : durations) EXPECT_EQ(CWProgress::Duration(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(CWProgress::Line("permutation", 5, 200, 10, 390),
              "orvex: permutation 5/200, 0:10 elapsed, about 6:30 left");
    EXPECT_EQ(CWProgress::Line("permutation", 0, 200, 10, -1),
              "orvex: permutation 0/200, 0:10 elapsed, time left not known yet");
    EXPECT_EQ(CWProgress::Line("simulation", 3, 3, 75, 0), "orvex: simulation 3/3, 1:15 elapsed, done");
    EXPECT_EQ(CWProgress::OriginalLine(1, 3, 100, 4),
              "orvex: search on the data as labelled, stage 1, subsample 3/100, 0:04 elapsed");
    EXPECT_EQ(CWProgress::OriginalLine(2, 2, 5, 41),
              "orvex: search on the data as labelled, stage 2, set 2/5, 0:41 elapsed");
}

// A short analysis: the search on the data as labelled (4 subsamples, 2
// sets) from 101 to 121, then 3 permutations 10 seconds each. Its first
// guess of a permutation's time is that search's 20 seconds; then the
// permutations' own pace.
TEST(Progress, TheSearchOnTheDataThenThePermutationsInPlaceOrAsLines)
{
    const std::vector<std::string> all = {
        "orvex: search on the data as labelled, stage 1, subsample 1/4, 0:01 elapsed",
        "orvex: search on the data as labelled, stage 1, subsample 2/4, 0:03 elapsed",
        "orvex: search on the data as labelled, stage 1, subsample 3/4, 0:07 elapsed",
        "orvex: search on the data as labelled, stage 1, subsample 4/4, 0:08 elapsed",
        "orvex: search on the data as labelled, stage 2, set 1/2, 0:10 elapsed",
        "orvex: search on the data as labelled, stage 2, set 2/2, 0:11 elapsed",
        "orvex: search on the data as labelled done, 0:21 elapsed, about 1:00 left",
        "orvex: permutation 1/3, 0:31 elapsed, about 0:20 left",
        "orvex: permutation 3/3, 0:51 elapsed, done",
    };
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "as lines");
        double now = 100;
        std::ostringstream out;
        CWProgress p("permutation", 3, out, inPlace, [&now] { return now; });
        const struct {
            double at;
            int stage, step, steps;
        } original[] = {{101, 1, 1, 4}, {103, 1, 2, 4}, {107, 1, 3, 4}, {108, 1, 4, 4}, {110, 2, 1, 2}, {111, 2, 2, 2}};
        for (const auto& s : original) {
            now = s.at;
            p.Original(s.stage, s.step, s.steps);
        }
        now = 121;
        p.OriginalDone();
        now = 131;
        p.Step(1);
        EXPECT_EQ(p.LineOpen(), inPlace);
        now = 151;
        p.Step(3);
        EXPECT_FALSE(p.LineOpen());
        if (inPlace) {
            EXPECT_EQ(Rewrites(out.str()), all);
            EXPECT_EQ(out.str().find('\n'), out.str().size() - 1) << "one line, ended after the last step";
        } else {
            // A log: a line when a stage starts, then at most one per five
            // seconds in stage 1, every set of stage 2.
            std::string expected;
            for (size_t k : {0, 2, 4, 5, 6, 7, 8}) expected += all[k] + "\n";
            EXPECT_EQ(out.str(), expected);
        }
    }
}

// After --resume the pace counts only the steps of this process against its
// own time: the steps a stopped run committed took none of it.
TEST(Progress, AResumedRunsTimeLeftIsAtItsOwnPace)
{
    struct Case {
        const char* name;
        bool original;  // the per-task layout does the search on the data again
        std::vector<std::string> lines;
    } cases[] = {
        {"single layout, study",
         false,
         {"orvex: going on after 4 of 10 permutations, committed by the stopped run",
          "orvex: permutation 5/10, 0:30 elapsed, about 2:30 left",
          "orvex: permutation 6/10, 0:40 elapsed, about 1:20 left"}},
        {"per-task layout",
         true,
         {"orvex: going on after 4 of 10 permutations, committed by the stopped run",
          "orvex: search on the data as labelled, stage 1, subsample 1/2, 0:00 elapsed",
          "orvex: search on the data as labelled, stage 2, set 1/1, 0:05 elapsed",
          "orvex: search on the data as labelled done, 0:20 elapsed, about 2:00 left",
          "orvex: permutation 5/10, 0:30 elapsed, about 0:50 left",
          "orvex: permutation 6/10, 0:40 elapsed, about 0:40 left"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double now = 0;
        std::ostringstream out;
        CWProgress p("permutation", 10, out, false, [&now] { return now; });
        p.Resume(4);
        for (long long b = 1; b <= 4; ++b) p.Step(b);  // counted again from the checkpoint: no line
        if (c.original) {
            p.Original(1, 1, 2);
            now = 2;
            p.Original(1, 2, 2);
            now = 5;
            p.Original(2, 1, 1);
            now = 20;
            p.OriginalDone();
        }
        now = 30;
        p.Step(5);
        now = 40;
        p.Step(6);
        std::string expected;
        for (const std::string& line : c.lines) expected += line + "\n";
        EXPECT_EQ(out.str(), expected);
    }
}

TEST(Progress, ALineLeftOpenInPlaceIsEndedForAMessage)
{
    double now = 0;
    std::ostringstream out;
    {
        CWProgress p("permutation", 10, out, true, [&now] { return now; });
        p.Original(1, 1, 3);
        EXPECT_TRUE(p.LineOpen());
        p.EndLine();
        p.EndLine();  // nothing open: nothing written
        EXPECT_FALSE(p.LineOpen());
        EXPECT_EQ(out.str(), "\r" + CWProgress::OriginalLine(1, 1, 3, 0) + "\n");
        now = 1;
        p.Step(1);
    }  // a line left open is ended when the progress goes
    EXPECT_EQ(out.str().back(), '\n');
    std::ostringstream lines;
    CWProgress q("permutation", 10, lines, false, [&now] { return now; });
    now = 3;
    q.Step(2);
    q.EndLine();  // as lines: none is left open
    EXPECT_EQ(lines.str(), "orvex: permutation 2/10, 0:02 elapsed, about 0:08 left\n");
}
