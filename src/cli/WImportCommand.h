#ifndef ORVEX_CLI_WIMPORTCOMMAND_H
#define ORVEX_CLI_WIMPORTCOMMAND_H

#include <string>
#include <vector>

// `orvex import TITLE SOURCE... --control LABEL --treatment LABEL [--force]
// [--drop-missing]`: writes TITLE.marr (labelled, the control group's
// samples first, each group in the source's order, values that read back to
// the same doubles) and TITLE.samples.tsv (column, sample, group, label),
// both or neither: a file that cannot be written leaves both as they were.
// Returns the exit status: 2 for a malformed command line, 1 for a refused
// source, a file that cannot be written or memory running out (one line on
// standard error naming the file).
int RunImportCommand(const std::vector<std::string>& args);

#endif
