#include "cli/WRunModes.h"

#include <cerrno>
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

#include "api/WFileRun.h"
#include "cli/WSettings.h"
#include "support/WException.h"
#include "support/WNotStartedException.h"
#include "support/WOutput.h"
#include "support/WStop.h"

namespace {

// "orvex mydata.marr" looks for mydata.marr.marr: say what the title is.
void NoteDataFileAsTitle(const std::string& title)
{
    const std::string suffix = ".marr";
    // The size test comes first because the unsigned subtraction would wrap for a shorter title;
    // it also passes over a title that is just ".marr", which would leave no name to suggest.
    if (title.size() <= suffix.size() || title.compare(title.size() - suffix.size(), suffix.size(), suffix) != 0)
        return;
    std::error_code error;
    // For the title mydata.marr this looks for mydata.marr.marr; when that exists the title is
    // right as given and nothing is said. The note is advice only, and the run goes on either way.
    if (std::filesystem::exists(title + suffix, error)) return;
    std::cerr << "orvex: the title is the data file's name without .marr: orvex "
              << title.substr(0, title.size() - suffix.size()) << " reads " << title << std::endl;
}

// A sink's text written to the stream; an empty text is a flush point.
void WriteOrFlush(std::ostream& os, std::string_view text)
{
    if (text.empty())
        os.flush();
    else
        os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::function<void()>& RunPoll()
{
    static std::function<void()> poll;
    return poll;
}

}  // namespace

void SetRunPoll(std::function<void()> poll) { RunPoll() = std::move(poll); }

int RunMode(const std::string& title, const CWRunOptions& options, IWTaskDistributor* distributor)
{
    InstallStopHandlers();
    // The run as the command line gave it, with the title asked for when it was prompted.
    CWFileRunOptions run = options.run;
    run.title = title;
    run.distributor = distributor;
    // The process's standard streams, a flush point flushing them.
    CWRunContext context;
    // Standard output that refuses text (a closed pipe, a full device)
    // stops the run; nothing more is offered to it.
    context.classicOut = [](std::string_view text) {
        if (ClassicOutFailure() != 0) return;
        errno = 0;
        WriteOrFlush(std::cout, text);
        if (!std::cout) {
            NoteClassicOutFailure(errno);
            RequestStop(SIGPIPE);
        }
    };
    context.messages = [](CWMessageKind, std::string_view text) { WriteOrFlush(std::cerr, text); };
    context.progress = !options.run.quiet;
    context.poll = RunPoll();
    return CWFileRun::Run(run, context);
}

int RunFromCommandLine(const CWRunOptions& options, IWTaskDistributor* distributor)
{
    for (const std::string& note : options.notes) std::cerr << note << '\n';
    if (!SettingsAccepted(options)) return 1;
    std::string title = options.run.title;
    if (options.prompt) {
        std::cout << "Enter the data-file name without extension: ";
        std::cout.flush();
        std::cin >> title;
    }
    if (options.run.mode != 1) NoteDataFileAsTitle(title);
    try {
        return RunMode(title, options, distributor);
    } catch (const CWFatalStop& stop) {
        return stop.status;  // its report is written
    } catch (const CWNotStartedException& e) {
        std::cout << e << std::endl;
        return 1;
    } catch (const CWException& e) {
        std::cout << e << std::endl;
        return 1;
    } catch (const std::bad_alloc&) {
        // The readers check their counts before they allocate; what is left
        // is a run larger than the memory it may use.
        std::cerr << "orvex: " << title
                  << (options.run.mode == 1 ? "_simu_UI.txt: out of memory: the study"
                                            : ".marr: out of memory: the analysis")
                  << " needs more memory than this process may use; the files written so far are whole" << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "orvex: " << e.what() << std::endl;
        return 1;
    }
}
