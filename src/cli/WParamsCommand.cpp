#include "cli/WParamsCommand.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "cli/WSubcommands.h"
#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"
#include "support/WAtomicFile.h"

namespace {

// The records' echo, one field per line with single blanks between its
// tokens, the label without the echo's leading '#'.
std::string Plain(const std::string& echo)
{
    std::istringstream lines(echo);
    std::string text;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream tokens(line);
        std::string joined;
        for (std::string token; tokens >> token;) {
            if (joined.empty() && token.size() > 1 && token[0] == '#') token.erase(0, 1);
            joined += (joined.empty() ? "" : " ") + token;
        }
        if (!joined.empty()) text += joined + "\n";
    }
    return text;
}

const char* const kUsage = "Usage: orvex params [--simulation] TITLE\n";

// The default parameter files, one "label: value" line per field in the
// order the readers take them.
std::string DefaultSearchParameterText()
{
    std::ostringstream os;
    os << CWBrantUserI();
    return Plain(os.str());
}

std::string DefaultSimulationParameterText()
{
    std::ostringstream os;
    os << CWSimulationUserI();
    return Plain(os.str());
}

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
    const std::string name = title + (simulation ? "_simu_UI.txt" : "_UI.txt");
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(name, error))) {
        std::cerr << "orvex: " << name << ": the file exists and is left as it is (params never replaces a file)"
                  << std::endl;
        return 1;
    }
    std::string reason;
    if (!TryWriteWholeFile(name, simulation ? DefaultSimulationParameterText() : DefaultSearchParameterText(),
                           &reason)) {
        std::cerr << "orvex: " << name << ": the file cannot be written (" << reason << ")" << std::endl;
        return 1;
    }
    std::cout << name << ": the default " << (simulation ? "simulation" : "search") << " parameters" << std::endl;
    return 0;
}
