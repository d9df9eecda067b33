#include "cli/WSubcommands.h"

#include <iostream>

#include "cli/WCommandLine.h"
#include "cli/WImportCommand.h"
#include "cli/WMergeCommand.h"
#include "cli/WParamsCommand.h"

int RunSubcommand(const std::string& name, const std::vector<std::string>& args)
{
    IgnoreWriteSignals();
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
