#ifndef ORVEX_API_WFILERUN_H
#define ORVEX_API_WFILERUN_H

#include <string>
#include <vector>

#include "api/WRunContext.h"
#include "api/WRunSettings.h"

class IWTaskDistributor;

// A run on the title's files, as the command line asks for it.
struct CWFileRunOptions {
    std::string title;
    int mode = 0;  // 1: the study; otherwise the analysis with this names switch
    CWLayout layout = CWLayout::Single;
    int threads = 1;  // resolved: 1 or more
    // Where a per-task run's tasks go (the ranks of orvex-mpi); null: this
    // process's threads.
    IWTaskDistributor* distributor = nullptr;
    bool resume = false;       // --resume
    bool restart = false;      // --restart
    long long tasksFirst = 0;  // --tasks FIRST-LAST (0: the whole run)
    long long tasksLast = 0;
    bool quiet = false;                       // no progress
    std::vector<std::string> sets;            // --set NAME=VALUE
    std::vector<std::string> simulationSets;  // --simulation-set NAME=VALUE
    std::vector<std::string> commandLine;     // for TITLE_run.json
};

// The command line's run modes: the classic files, the tables and the
// records of the title, with checkpoints, resumes and shards. The same
// orchestration as the in-memory runs.
class CWFileRun {
public:
    // Returns the exit status; the classic errors are reported on
    // context.classicOut, the others on context.messages. Failures that end
    // the run are thrown as the search throws them (CWFatalStop, CWException).
    static int Run(const CWFileRunOptions& options, CWRunContext& context);
};

#endif
