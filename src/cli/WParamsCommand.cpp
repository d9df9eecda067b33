#include "cli/WParamsCommand.h"

#include <filesystem>
#include <iostream>

#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"
#include "support/WAtomicFile.h"
#include "support/WClosestNames.h"

namespace {

const char* const kUsage = "Usage: orvex params [--simulation] TITLE\n";

}  // namespace

int RunParamsCommand(const std::vector<std::string>& args)
{
    bool simulation = false;
    std::string title;
    bool afterSeparator = false;
    for (const std::string& arg : args) {
        if (!afterSeparator && arg == "--") {
            afterSeparator = true;
        } else if (!afterSeparator && arg == "--simulation") {
            simulation = true;
        } else if (!afterSeparator && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "orvex: params: unknown option " << arg << DidYouMean(arg, {"--simulation", "--help"}) << "\n"
                      << kUsage;
            return 2;
        } else if (title.empty() && !arg.empty()) {
            title = arg;
        } else {
            std::cerr << "orvex: params: one title, found another: \"" << arg << "\"\n" << kUsage;
            return 2;
        }
    }
    if (title.empty()) {
        std::cerr << "orvex: params: the title is missing\n" << kUsage;
        return 2;
    }
    const std::string name = title + (simulation ? "_simu_UI.txt" : "_UI.txt");
    std::error_code error;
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
