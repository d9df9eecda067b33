// Program entry: the command line, then the run mode it asks for.
#include "cli/WCommandLine.h"
#include "cli/WRunModes.h"
#include "cli/WSubcommands.h"

int main(int argc, char* argv[])
{
    const CWRunOptions options = ParseCommandLine(argc, argv);
    if (options.action != CWRunOptions::Action::Run) return RunOtherThanARun(options);
    return RunFromCommandLine(options);
}
