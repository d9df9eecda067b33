// Program entry: the command line, then the run mode it asks for.
#include <exception>
#include <iostream>
#include <string>

#include "cli/WCommandLine.h"
#include "cli/WRunModes.h"
#include "cli/WSettings.h"
#include "cli/WSubcommands.h"
#include "support/WException.h"
#include "support/WNotStartedException.h"
#include "support/WOutput.h"

int main(int argc, char* argv[])
{
    const CWRunOptions options = ParseCommandLine(argc, argv);
    if (options.action != CWRunOptions::Action::Run) return RunOtherThanARun(options);
    if (!SettingsAccepted(options)) return 1;

    std::string title = options.title;
    if (options.prompt) {
        std::cout << "Enter the data-file name without extension: ";
        std::cout.flush();
        std::cin >> title;
    }
    if (options.streams == CWStreams::Single && options.threads > 1)
        std::cerr << "orvex: --streams single draws one sequence of random numbers and runs in order; "
                     "--streams per-task is what runs permutations (and simulations) side by side"
                  << std::endl;

    // An exception that escapes the stage searches' own guards ends the run
    // with its printed form, not with an abnormal termination.
    try {
        return RunMode(title, options);
    } catch (const CWFatalStop& stop) {
        return stop.status;  // its report is written
    } catch (const CWNotStartedException& e) {
        std::cout << e << std::endl;
        return 1;
    } catch (const CWException& e) {
        std::cout << e << std::endl;
        return 1;
    } catch (const std::exception& e) {
        // Storage the standard containers could not obtain, for example.
        std::cerr << "orvex: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
