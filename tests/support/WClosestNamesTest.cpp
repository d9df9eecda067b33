/*
 * Checks the suggestions made for a mistyped option name: a table pairs each word with the exact,
 * ordered list of names expected, and the finished hint text is compared for one, for several and
 * for no suggestions.
 */
#include "support/WClosestNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ClosestNames, TyposPrefixesAndNothingClose)
{
    const std::vector<std::string> options = {"--threads", "--streams", "--set",  "--simulation-set",
                                              "--resume",  "--restart", "--quiet"};
    const struct {
        std::string word;
        std::vector<std::string> closest;
    } cases[] = {
        {"--thread", {"--threads"}},       {"--Threads", {"--threads"}},  // names are case-sensitive
        {"--tmreads", {"--threads"}},      {"--sterams", {"--streams"}},  // neighbours swapped
        {"--simul", {"--simulation-set"}}, {"--re", {}},                  // too short a prefix to tell
        {"--restrat", {"--restart"}},      {"--verbose", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ClosestNames(c.word, options), c.closest) << c.word;
    EXPECT_EQ(DidYouMean("--set-", options), " (did you mean --set?)");
    // Three of the four candidates are named, in the order given, joined by commas and a final
    // "or".
    EXPECT_EQ(DidYouMean("--colo", {"--colour", "--color", "--cold", "--clone"}),
              " (did you mean --colour, --color or --cold?)");
    EXPECT_EQ(DidYouMean("xyz", options), "");
}
