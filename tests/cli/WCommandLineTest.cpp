/*
 * Checks how a command line becomes a CWRunOptions, from the bare mode-and-title form to options,
 * subcommands and refusals. The tests hand their arguments to Parse, which puts a program name in
 * front and calls ParseCommandLine, and then look at the action before the fields that belong to
 * it. An accepted run is judged by its mode, title and settings, a refused one by its message. No
 * run is started, and no state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/WCommandLine.h"

namespace {

// The pointers in argv point into args, which lives until the call has returned, so whatever the
// options keep must be copies. No null pointer follows the last entry: the parser has to go by the
// count.
CWRunOptions Parse(std::vector<std::string> args)
{
    // This must come before c_str() is taken, because the insertion moves the strings and would
    // leave earlier pointers dangling.
    args.insert(args.begin(), "orvex");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

using Action = CWRunOptions::Action;

}  // namespace

TEST(CommandLineParse, ClassicFormsWithoutOptions)
{
    // No argument asks for a prompt, a single "1" or "-2" is a title, two are mode and title, and
    // three give the classic usage. The mode is read up to the first character that is no digit:
    // "7abc" gives 7, "x" gives 0.
    struct Case {
        std::vector<std::string> args;
        Action action;
        bool prompt;
        int mode;
        std::string title;
    } cases[] = {
        {{}, Action::Run, true, 0, ""},
        {{"data"}, Action::Run, false, 0, "data"},
        {{"1"}, Action::Run, false, 0, "1"},  // one argument is the title
        {{"1", "sim"}, Action::Run, false, 1, "sim"},
        {{"x", "data"}, Action::Run, false, 0, "data"},  // atoi of text is 0
        {{"7abc", "data"}, Action::Run, false, 7, "data"},
        {{"a", "b", "c"}, Action::ClassicUsage, false, 0, ""},
        {{"-"}, Action::Run, false, 0, "-"},  // a lone dash is no option
        // "-" and a digit is a negative mode, never an option.
        {{"-2", "data"}, Action::Run, false, -2, "data"},
        {{"-0", "data"}, Action::Run, false, 0, "data"},
        {{"+3", "data"}, Action::Run, false, 3, "data"},
        {{"-2"}, Action::Run, false, 0, "-2"},
        {{"-2", "a", "b"}, Action::ClassicUsage, false, 0, ""},
    };
    for (const Case& c : cases) {
        const CWRunOptions o = Parse(c.args);
        // The rows have no names, so a failure prints the number of arguments instead.
        EXPECT_EQ(o.action, c.action) << c.args.size();
        // In the usage rows the prompt, mode and title columns are only fillers.
        if (c.action != Action::Run) continue;
        EXPECT_EQ(o.prompt, c.prompt);
        EXPECT_EQ(o.run.mode, c.mode);
        EXPECT_EQ(o.run.title, c.title);
        EXPECT_EQ(o.run.threads, 1);
        EXPECT_EQ(o.run.layout, CWLayout::Single);
    }
}

TEST(CommandLineParse, OptionsBeforeTheClassicArguments)
{
    // The two options take "4" and "per-task" as their values, which leaves "2" and "data" as the
    // classic pair.
    CWRunOptions o = Parse({"-t", "4", "--streams", "per-task", "2", "data"});
    ASSERT_EQ(o.action, Action::Run);
    EXPECT_EQ(o.run.threads, 4);
    EXPECT_TRUE(o.threadsGiven);
    EXPECT_EQ(o.run.layout, CWLayout::PerTask);
    EXPECT_EQ(o.run.mode, 2);
    EXPECT_EQ(o.run.title, "data");

    o = Parse({"--threads=0", "data"});
    ASSERT_EQ(o.action, Action::Run);
    // The number of cores depends on the machine, so only the lower bound can be checked.
    EXPECT_GE(o.run.threads, 1);  // every core
    // Here the value is joined to the short option, and "--" turns "-x", refused as an option
    // elsewhere, into a title.
    o = Parse({"-t3", "--", "-x"});
    ASSERT_EQ(o.action, Action::Run);
    EXPECT_EQ(o.run.title, "-x");
    // The "--" may also stand between mode and title; the 0 before it still counts as the mode.
    o = Parse({"--streams", "single", "0", "--", "-y"});
    ASSERT_EQ(o.action, Action::Run);
    EXPECT_EQ(o.run.mode, 0);
    EXPECT_EQ(o.run.title, "-y");
    // Options alone leave no classic argument, so the prompt stays on.
    o = Parse({"-t", "2"});
    ASSERT_EQ(o.action, Action::Run);
    EXPECT_TRUE(o.prompt);

    // Options after the mode and the title; the mode read as atoi reads it.
    o = Parse({"-2", "data", "--threads", "3", "--resume"});
    ASSERT_EQ(o.action, Action::Run) << o.message;
    EXPECT_EQ(o.run.mode, -2);
    EXPECT_EQ(o.run.title, "data");
    EXPECT_EQ(o.run.threads, 3);
    EXPECT_TRUE(o.run.resume);
    o = Parse({"-t", "2", "x", "data"});
    ASSERT_EQ(o.action, Action::Run) << o.message;
    EXPECT_EQ(o.run.mode, 0);
    // Only the first "=" separates name and value, so the value is "a=1". Both spellings add to
    // the same list in the order given, even with the mode between them.
    o = Parse({"--set=a=1", "7z", "--set", "b=2", "data"});
    ASSERT_EQ(o.action, Action::Run) << o.message;
    EXPECT_EQ(o.run.sets, (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(o.run.mode, 7);

    o = Parse({"--set", "permutations=10", "--set", "sets=3", "--simulation-set", "#genes=50", "--quiet", "--tasks",
               "3-9", "--resume", "t"});
    ASSERT_EQ(o.action, Action::Run) << o.message;
    EXPECT_EQ(o.run.sets, (std::vector<std::string>{"permutations=10", "sets=3"}));
    EXPECT_EQ(o.run.simulationSets, (std::vector<std::string>{"#genes=50"}));
    EXPECT_TRUE(o.run.quiet);
    EXPECT_TRUE(o.run.resume);
    EXPECT_EQ(o.run.tasksFirst, 3);
    EXPECT_EQ(o.run.tasksLast, 9);
    EXPECT_EQ(o.run.title, "t");
    // The eleven arguments above and the program name that Parse adds.
    EXPECT_EQ(o.run.commandLine.size(), 12u);

    // Only the first argument names a subcommand; a title of that name follows "--".
    o = Parse({"merge", "t", "a.tsv"});
    ASSERT_EQ(o.action, Action::Subcommand);
    EXPECT_EQ(o.subcommand, "merge");
    EXPECT_EQ(o.subcommandArgs, (std::vector<std::string>{"t", "a.tsv"}));
    EXPECT_EQ(Parse({"0", "import"}).run.title, "import");
    o = Parse({"--", "params"});
    EXPECT_EQ(o.action, Action::Run);
    EXPECT_EQ(o.run.title, "params");

    EXPECT_EQ(Parse({"--help"}).action, Action::Help);
    EXPECT_EQ(Parse({"-h", "data"}).action, Action::Help);
    EXPECT_EQ(Parse({"--version"}).action, Action::Version);
}

TEST(CommandLineParse, MalformedOptionsAreRefused)
{
    // Once an option is present, three classic arguments are refused instead of giving the classic
    // usage. The list also holds an option given twice, values that are absent or malformed, a
    // value for a flag, a reversed or zero-based task range, and two options that exclude each
    // other.
    const std::vector<std::vector<std::string>> cases = {
        {"-t", "abc", "data"},
        {"-t", "1.5", "data"},
        {"-t", "-1", "data"},
        {"--streams", "bad", "data"},
        {"--no-such", "data"},
        {"-t", "2", "data", "-t", "3"},
        {"-t", "2", "0", "a", "b"},
        {"-x"},
        {"0", "-x"},
        {"-t"},
        {"--tasks", "5-3", "t"},
        {"--tasks", "0-3", "t"},
        {"--tasks", "3", "t"},
        {"--resume", "--restart", "t"},
        {"--set", "a=1", "b=2", "t", "u"},
        {"--quiet=yes", "t"},
        {"-t", "--quiet", "t"},
    };
    for (const auto& args : cases) {
        const CWRunOptions o = Parse(args);
        EXPECT_EQ(o.action, Action::Refused) << args[0] << " " << args.size();
        EXPECT_FALSE(o.message.empty());
    }
}

TEST(CommandLineParse, RefusalsSayWhatIsWrong)
{
    // The messages are compared whole. They name the long option even where "-t" was typed, and
    // the "-2" after "-t" is taken as its value, not as a mode.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-t", "abc", "t"}, "--threads takes a whole number of 0 or more (0: every core), not \"abc\""},
        {{"-t", "-2", "t"}, "--threads takes a whole number of 0 or more (0: every core), not \"-2\""},
        {{"--thread", "2", "t"},
         "unknown option --thread (did you mean --threads?); a title that starts with \"-\" "
         "follows \"--\""},
        {{"t", "--resum"},
         "unknown option --resum (did you mean --resume?); a title that starts with \"-\" "
         "follows \"--\""},
        {{"--streams", "pertask", "t"}, "--streams takes single or per-task, not \"pertask\""},
    };
    for (const auto& c : cases) {
        const CWRunOptions o = Parse(c.args);
        EXPECT_EQ(o.action, Action::Refused) << c.message;
        EXPECT_EQ(o.message, c.message);
    }
}
