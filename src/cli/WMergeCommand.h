#ifndef ORVEX_CLI_WMERGECOMMAND_H
#define ORVEX_CLI_WMERGECOMMAND_H

#include <string>
#include <vector>

// orvex merge TITLE SHARD...: the final reports of a per-task run from the
// task files of its shards, byte-identical to those of one uninterrupted run:
// of an analysis TITLE_Original.txt, TITLE_permutation.txt and
// TITLE_Report.txt (the data file is read for names and values), of a study
// its summary TITLE_report.txt. The shards must be of one run and cover its
// tasks exactly once; what is missing, doubled or foreign is named.
int RunMerge(const std::vector<std::string>& args);

#endif
