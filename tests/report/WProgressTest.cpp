#include "report/WProgress.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(Progress, DurationsAndLines)
{
    struct Case {
        double seconds;
        std::string text;
    };
    const Case durations[] = {{0, "0:00"},       {59.4, "0:59"},      {61, "1:01"}, {3599, "59:59"},
                              {3600, "1:00:00"}, {86399, "23:59:59"}, {-1, "0:00"}};
    for (const Case& c : durations) EXPECT_EQ(CWProgress::Duration(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(CWProgress::Line("permutation", 5, 200, 10), "orvex: permutation 5/200, 0:10 elapsed, about 6:30 left");
    EXPECT_EQ(CWProgress::Line("simulation", 3, 3, 75), "orvex: simulation 3/3, 1:15 elapsed, done");
}

TEST(Progress, OneLineEachOrRewrittenInPlaceOnATerminal)
{
    double now = 100;
    auto clock = [&now] { return now; };
    {
        std::ostringstream out;
        CWProgress p("permutation", out, false, clock);
        p.Restart(2);
        now += 4;
        p.Step(1);
        now += 4;
        p.Step(2);
        EXPECT_EQ(
            out.str(),
            "orvex: permutation 1/2, 0:04 elapsed, about 0:04 left\norvex: permutation 2/2, 0:08 elapsed, done\n");
    }
    {
        std::ostringstream out;
        CWProgress p("permutation", out, true, clock);
        p.Restart(10);
        now += 600;
        p.Step(1);  // 1/10, 10:00 elapsed, about 1:30:00 left
        now += 1;
        p.Step(10);  // shorter: blanks cover the rest, then the line ends
        const std::string first = "orvex: permutation 1/10, 10:00 elapsed, about 1:30:00 left";
        const std::string last = "orvex: permutation 10/10, 10:01 elapsed, done";
        EXPECT_EQ(out.str(), "\r" + first + "\r" + last + std::string(first.size() - last.size(), ' ') + "\n");
    }
}
