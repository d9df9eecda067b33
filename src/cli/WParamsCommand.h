#ifndef ORVEX_CLI_WPARAMSCOMMAND_H
#define ORVEX_CLI_WPARAMSCOMMAND_H

#include <string>
#include <vector>

// `orvex params [--simulation] TITLE`: writes TITLE_UI.txt (or
// TITLE_simu_UI.txt) with the defaults; an existing file is never replaced.
// Returns the exit status (2 for a malformed command line, 1 for a refusal).
int RunParamsCommand(const std::vector<std::string>& args);

#endif
