#ifndef ORVEX_CLI_WMERGECOMMAND_H
#define ORVEX_CLI_WMERGECOMMAND_H

#include <string>
#include <vector>

// orvex merge [--set NAME=VALUE]... [--simulation-set NAME=VALUE]... TITLE
// SHARD...: the command line read into a CWMerge (api/WMerge.h), which
// merges. Status 0 when the files are written, 1 when the merge is refused
// (its messages on standard error, a classic refusal on standard output),
// 2 for a command line merge does not take, or the status of a stop.
int RunMerge(const std::vector<std::string>& args);

#endif
