#ifndef ORVEX_CLI_WSUBCOMMANDS_H
#define ORVEX_CLI_WSUBCOMMANDS_H

#include <string>
#include <vector>

// Runs the subcommand that the first argument names (import, params,
// merge) with the arguments after it; returns the exit status.
int RunSubcommand(const std::string& name, const std::vector<std::string>& args);

struct CWRunOptions;
// What a command line that asks for no run does (the classic usage line,
// help, version, a refusal, a subcommand); returns the exit status.
int RunOtherThanARun(const CWRunOptions& options);

#endif
