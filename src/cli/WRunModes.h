#ifndef ORVEX_CLI_WRUNMODES_H
#define ORVEX_CLI_WRUNMODES_H

#include <functional>
#include <string>

#include "cli/WCommandLine.h"

class IWTaskDistributor;

// The two run modes on the title: the simulation study for mode 1, otherwise
// the analysis of TITLE.marr with the mode as its names switch, in the layout
// and on the threads the options give (a per-task run's tasks on the
// distributor's ranks when it is given). Returns the exit status; failures
// that end the run are thrown as in the search (CWFatalStop, CWException).
int RunMode(const std::string& title, const CWRunOptions& options, IWTaskDistributor* distributor = nullptr);

// A run as the command line asks for it (options.action is Run): the
// settings checked, the title asked for on standard input when the command
// line has none, then RunMode; an exception that escapes the stage searches'
// own guards ends the run with its printed form and status 1, not with an
// abnormal termination. Returns the exit status.
int RunFromCommandLine(const CWRunOptions& options, IWTaskDistributor* distributor = nullptr);

// What the runs of RunMode call between their steps on their own thread, at
// most every 20 ms (orvex-mpi's rank 0 looks there for the other ranks'
// stops); empty: nothing.
void SetRunPoll(std::function<void()> poll);

#endif
