#include "cli/WSubcommands.h"

#include <iostream>

#include "cli/WImportCommand.h"
#include "cli/WMergeCommand.h"
#include "cli/WParamsCommand.h"

int RunSubcommand(const std::string& name, const std::vector<std::string>& args)
{
    if (name == "params") return RunParamsCommand(args);
    if (name == "import") return RunImportCommand(args);
    if (name == "merge") return RunMerge(args);
    (void)args;
    std::cerr << "orvex: " << name << ": this build has no such subcommand yet" << std::endl;
    return 2;
}
