/*
 * Answers the command lines that ask for no run, and holds the argument parsing the subcommands
 * share. RunOtherThanARun prints the fixed texts itself and passes a subcommand to RunSubcommand,
 * which deals with help and then picks the command by name. That command registers its options on
 * a CLI::App and calls ParseSubcommandArguments, which rewrites the arguments before CLI11 reads
 * them and returns any fault as text for the command to print.
 */
#include "cli/WSubcommands.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/WCommandLine.h"
#include "cli/WImportCommand.h"
#include "cli/WMergeCommand.h"
#include "cli/WParamsCommand.h"
#include "support/WClosestNames.h"

int RunSubcommand(const std::string& name, const std::vector<std::string>& args)
{
    IgnoreWriteSignals();
    // Help is looked for before the command parses anything, so it is answered even beside a wrong
    // option. After "--" a "-h" is a plain word.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help") {
            std::cout << SubcommandHelp(name);
            return 0;
        }
    }
    if (name == "params") return RunParamsCommand(args);
    if (name == "import") return RunImportCommand(args);
    if (name == "merge") return RunMerge(args);
    std::cerr << "orvex: " << name << ": this build has no such subcommand yet" << std::endl;
    return 2;
}

int RunOtherThanARun(const CWRunOptions& options)
{
    switch (options.action) {
    case CWRunOptions::Action::ClassicUsage:
        std::cout << "Usage: Orvex [Simulation] [FileTile]" << std::endl;
        return 0;
    case CWRunOptions::Action::Help:
        std::cout << HelpText();
        return 0;
    case CWRunOptions::Action::Version:
        std::cout << VersionText();
        return 0;
    case CWRunOptions::Action::Refused:
        std::cerr << "orvex: " << options.message << "\n" << UsageText();
        return 2;
    case CWRunOptions::Action::Subcommand:
        return RunSubcommand(options.subcommand, options.subcommandArgs);
    case CWRunOptions::Action::Run:
        break;
    }
    return 0;
}

std::string ParseSubcommandArguments(CLI::App& app, const std::vector<std::string>& args, CWInlineValues inlineValues)
{
    // Without a name this removes the help flag that CLI11 adds by itself.
    app.set_help_flag();
    // Words the parser does not know are kept for app.remaining(), so that the loop at the end can
    // report them with the closest names.
    app.allow_extras();
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    // Added by hand for the suggestions, as the parser no longer has this flag.
    names.emplace_back("--help");
    // Each value joined to its option's name, so that a value that starts
    // with "-" is taken as the value; "--name=VALUE" of a flag refused, and
    // of any option when its value follows as an argument of its own.
    std::vector<std::string> joined;
    bool afterSeparator = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (afterSeparator || arg.compare(0, 2, "--") != 0) {
            joined.push_back(arg);
            continue;
        }
        if (arg == "--") {
            afterSeparator = true;
            joined.push_back(arg);
            continue;
        }
        // Only the first "=" splits: "--set=A=1" gives the name "--set" and the value "A=1".
        // Without one, find returns npos and the name is the whole argument.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const CLI::Option* option = app.get_option_no_throw(name);
        // An unknown option goes on unchanged, to be reported after the parse; a flag, whose
        // expected maximum is 0, has no value to join.
        if (option == nullptr || (equals == std::string::npos && option->get_expected_max() == 0)) {
            joined.push_back(arg);
        } else if (option->get_expected_max() == 0) {
            return name + " takes no value";
        } else if (equals != std::string::npos) {
            if (inlineValues == CWInlineValues::Refused)
                return name + " takes its value as the next argument: " + name + " " + arg.substr(equals + 1);
            joined.push_back(arg);
        } else if (k + 1 == args.size()) {
            return name + " takes a value: " + name + " " + option->get_type_name();
        } else {
            // "--set" followed by "A=1" becomes "--set=A=1", and ++k steps over the value. Even a
            // value of "--" is used up here and does not end the options.
            joined.push_back(name + "=" + args[++k]);
        }
    }
    // CLI11 takes the arguments of a vector from its back, so they must be handed over in reverse
    // order.
    std::vector<std::string> reversed(joined.rbegin(), joined.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        return e.what();
    }
    // The parser keeps the "--" that ends the options among what it did not take.
    for (const std::string& extra : app.remaining())
        if (extra.size() > 1 && extra[0] == '-' && extra != "--")
            return "unknown option " + extra + DidYouMean(extra.substr(0, extra.find('=')), names);
    return "";
}
