#ifndef ORVEX_CLI_WIMPORTCOMMAND_H
#define ORVEX_CLI_WIMPORTCOMMAND_H

#include <string>
#include <vector>

// `orvex import TITLE SOURCE --control LABEL --treatment LABEL [OPTION]...`:
// parses the command line and runs CWImport (api/WImport.h), its messages on
// standard error and its summary line on standard output. Returns the exit
// status: 2 for a malformed command line, 1 for a refused source, a file that
// cannot be written or memory running out (one line on standard error naming
// the file).
int RunImportCommand(const std::vector<std::string>& args);

#endif
