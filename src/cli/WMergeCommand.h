#ifndef ORVEX_CLI_WMERGECOMMAND_H
#define ORVEX_CLI_WMERGECOMMAND_H

#include <string>
#include <vector>

// orvex merge [--set NAME=VALUE]... [--simulation-set NAME=VALUE]... TITLE
// SHARD...: the final reports of a per-task run from the task files of its
// shards, byte-identical to those of one uninterrupted run: of an analysis
// TITLE_Original.txt, TITLE_permutation.txt and TITLE_Report.txt (with its
// tables, page and run record), of a study its summary TITLE_report.txt.
// Every task file must be whole (its #sha256 line) and sound, the shards of
// one run covering its tasks exactly once, and the parameters merge reads
// (TITLE_UI.txt, for a study also TITLE_simu_UI.txt, each with its settings)
// those the shards were run with. Otherwise what is wrong is named (a file
// and its line, the missing or doubled tasks, the fields that differ), and
// nothing is written: status 1 (2 for a command line merge does not take).
int RunMerge(const std::vector<std::string>& args);

#endif
