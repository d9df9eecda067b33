/*
 * Writes a file of default parameters for a title, for the search or for the simulation.
 * RunParamsCommand checks the command line first, then that the file name is free, and only then
 * makes the text from a default-constructed parameter object and writes it in one call. A bad
 * command line gives status 2, a taken name or a failed write 1.
 */
#include "cli/WParamsCommand.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "cli/WSubcommands.h"
#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"
#include "support/WAtomicFile.h"

namespace {

const char* const kUsage = "Usage: orvex params [--simulation] TITLE\n";

}  // namespace

int RunParamsCommand(const std::vector<std::string>& args)
{
    bool simulation = false;
    std::vector<std::string> positional;
    CLI::App app("orvex params");
    app.add_flag("--simulation", simulation);
    app.add_option("positional", positional);
    const std::string refused = ParseSubcommandArguments(app, args, CWInlineValues::Taken);
    if (!refused.empty()) {
        std::cerr << "orvex: params: " << refused << "\n" << kUsage;
        return 2;
    }
    if (positional.empty() || positional.front().empty()) {
        std::cerr << "orvex: params: the title is missing\n" << kUsage;
        return 2;
    }
    if (positional.size() > 1) {
        std::cerr << "orvex: params: one title, found another: \"" << positional[1] << "\"\n" << kUsage;
        return 2;
    }
    const std::string& title = positional.front();
    // The title "mydata" gives mydata_UI.txt, or mydata_simu_UI.txt with --simulation.
    const std::string name = title + (simulation ? "_simu_UI.txt" : "_UI.txt");
    std::error_code error;
    // symlink_status does not follow links, so a symbolic link whose target is gone still counts
    // as an existing file. With `error` passed, a failed look-up does not throw.
    if (std::filesystem::exists(std::filesystem::symlink_status(name, error))) {
        std::cerr << "orvex: " << name << ": the file exists and is left as it is (params never replaces a file)"
                  << std::endl;
        return 1;
    }
    std::string reason;
    // The defaults in the plain form (the API's CWParameterFields::Form::Plain).
    const std::string text = simulation ? PlainText(CWSimulationUserI()) : PlainText(CWBrantUserI());
    if (!TryWriteWholeFile(name, text, &reason)) {
        std::cerr << "orvex: " << name << ": the file cannot be written (" << reason << ")" << std::endl;
        return 1;
    }
    std::cout << name << ": the default " << (simulation ? "simulation" : "search") << " parameters" << std::endl;
    return 0;
}
