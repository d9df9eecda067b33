#ifndef ORVEX_CLI_WCOMMANDLINE_H
#define ORVEX_CLI_WCOMMANDLINE_H

#include <string>
#include <vector>

#include "api/WFileRun.h"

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
    // The run asked for, as the run modes take it (its title empty with
    // `prompt`; its threads resolved, 0 on the command line being the CPUs
    // the run may use).
    CWFileRunOptions run;
    bool threadsGiven = false;
    std::string subcommand;                   // import, params or merge
    std::vector<std::string> subcommandArgs;  // the arguments after its name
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
