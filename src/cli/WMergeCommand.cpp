/*
 * Reads the arguments of `merge` into a CWMergeRequest and leaves the work to CWMerge. The first
 * positional word is the title and the rest are the task files; what the merge returns or throws
 * becomes the exit status.
 */
#include "cli/WMergeCommand.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

#include "api/WMerge.h"
#include "cli/WSubcommands.h"
#include "support/WException.h"
#include "support/WOutput.h"

namespace {

const char* const kUsage =
    "Usage: orvex merge [--set NAME=VALUE]... [--simulation-set NAME=VALUE]... [--] TITLE SHARD...\n";

}  // namespace

int RunMerge(const std::vector<std::string>& args)
{
    CWMergeRequest request;
    std::vector<std::string> positional;
    CLI::App app("orvex merge");
    // The parser fills the request directly, and take_all keeps every repeated setting in the
    // order given.
    app.add_option("--set", request.sets)->type_name("NAME=VALUE")->allow_extra_args(false)->take_all();
    app.add_option("--simulation-set", request.simulationSets)
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false)
        ->take_all();
    app.add_option("positional", positional);
    const std::string refused = ParseSubcommandArguments(app, args, CWInlineValues::Taken);
    if (!refused.empty()) {
        std::cerr << "orvex: merge: " << refused << "\n" << kUsage;
        return 2;
    }
    // Two words are the least that leave a file for the range from begin() + 1 below.
    if (positional.size() < 2) {
        std::cerr << "orvex: merge takes the title and at least one task file\n" << kUsage;
        return 2;
    }
    request.title = positional.front();
    request.shardFiles.assign(positional.begin() + 1, positional.end());
    request.commandLine = {"orvex", "merge"};
    // The arguments go in as they were given, options included, after the two words that args does
    // not hold.
    request.commandLine.insert(request.commandLine.end(), args.begin(), args.end());
    try {
        return CWMerge(request).Run(std::cerr);
    } catch (const CWFatalStop& stop) {
        return stop.status;  // its report is written
    } catch (const CWException& e) {
        std::cout << e << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "orvex: merge: " << e.what() << std::endl;
        return 1;
    }
}
