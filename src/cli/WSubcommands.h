#ifndef ORVEX_CLI_WSUBCOMMANDS_H
#define ORVEX_CLI_WSUBCOMMANDS_H

#include <string>
#include <vector>

namespace CLI {
class App;
}

// Runs the subcommand that the first argument names (import, params,
// merge) with the arguments after it; returns the exit status.
int RunSubcommand(const std::string& name, const std::vector<std::string>& args);

struct CWRunOptions;
// What a command line that asks for no run does (the classic usage line,
// help, version, a refusal, a subcommand); returns the exit status.
int RunOtherThanARun(const CWRunOptions& options);

// How a subcommand's options take a value: "--name VALUE" and
// "--name=VALUE", or only "--name VALUE" (the second form refused with the
// form to type).
enum class CWInlineValues { Taken, Refused };

// The arguments of a subcommand parsed by `app`: its options (anywhere,
// before "--") and its positional arguments (every one after "--"). ""
// when they are well formed, else what is wrong: an option app has not
// (with the closest names), a flag given a value, or the parser's message.
// The help flag is the caller's (RunSubcommand answers it).
std::string ParseSubcommandArguments(CLI::App& app, const std::vector<std::string>& args, CWInlineValues inlineValues);

#endif
