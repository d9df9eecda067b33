#ifndef ORVEX_CLI_WCOMMANDLINE_H
#define ORVEX_CLI_WCOMMANDLINE_H

#include <string>
#include <vector>

// How the random numbers of a run are laid out: one sequence for the whole
// run (the classic layout), or one generator per permutation or simulation.
enum class CWStreams { Single, PerTask };

// What the command line asks for. Without any option (no argument that
// starts with "-") the classic forms hold unchanged: no argument, the prompt;
// one, the title; two, the mode (read as atoi reads it) and the title; three
// or more, the classic usage line. An argument that is "-" followed by a
// digit is never an option (it is a negative mode). Options may stand
// anywhere; "--" ends them, so a title that starts with "-" follows it. With
// options given, at most two positional arguments stand, the mode read as
// atoi reads it, and the first of them is no subcommand's name (a
// subcommand comes first). A first word of two that is not a whole number
// is read as atoi reads it, and a note says so.
struct CWRunOptions {
    enum class Action {
        Run,           // a run with the fields below
        ClassicUsage,  // the classic usage line on standard output, status 0
        Help,          // the help text on standard output, status 0
        Version,       // the version on standard output, status 0
        Refused,       // message and the usage on standard error, status 2
        Subcommand,    // `subcommand` with its own arguments in `subcommandArgs`
    };
    Action action = Action::Run;
    bool prompt = false;  // the title comes from standard input
    int mode = 0;
    std::string title;
    int threads = 1;  // at least 1: 0 on the command line is every core
    bool threadsGiven = false;
    CWStreams streams = CWStreams::Single;
    bool quiet = false;                       // --quiet: no progress on standard error
    std::vector<std::string> sets;            // --set NAME=VALUE, in command-line order
    std::vector<std::string> simulationSets;  // --simulation-set NAME=VALUE
    long long tasksFirst = 0;                 // --tasks FIRST-LAST (0: every task)
    long long tasksLast = 0;
    bool resume = false;                      // --resume: go on from TITLE_checkpoint
    bool restart = false;                     // --restart: remove TITLE_checkpoint and start anew
    std::string subcommand;                   // import, params or merge
    std::vector<std::string> subcommandArgs;  // the arguments after its name
    std::vector<std::string> commandLine;     // every argument, the program's name first
    std::string message;                      // what is wrong, for Refused
    // Lines for standard error before a run: how a first word that is not a
    // whole number was read as the mode.
    std::vector<std::string> notes;
};

CWRunOptions ParseCommandLine(int argc, const char* const* argv);

// The short usage that follows a refusal, the help text, the version line.
std::string UsageText();
std::string HelpText();
std::string VersionText();
// The usage and options of the subcommand `name` (import, params, merge).
std::string SubcommandHelp(const std::string& name);

// SIGINT and SIGTERM request the stop of the run in progress (its stop
// token, support/WStop.h); the library itself installs no handler. Write
// signals are ignored as IgnoreWriteSignals does.
void InstallStopHandlers();
// SIGPIPE (standard output's reader ended) and SIGXFSZ (a file-size limit)
// are ignored: the write they would end the process in fails instead
// (EPIPE, EFBIG), and the command reports it as a failed write.
void IgnoreWriteSignals();

#endif
