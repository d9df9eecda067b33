#ifndef ORVEX_API_WRUNSETTINGS_H
#define ORVEX_API_WRUNSETTINGS_H

#include <memory>
#include <string>
#include <vector>

class CWWorkerPool;

// How a run lays out its random numbers: the one classic sequence, or a
// stream per task.
enum class CWLayout { Single, PerTask };

// How a run lays out its random numbers and how many threads it uses; the
// results depend on the layout only.
struct CWRunSettings {
    std::string layout = "single";  // "single" or "per-task"
    int threads = 1;                // 1 or more (0: every core)

    // The layout named; throws CWApiError for another name.
    CWLayout Layout() const;
    // The threads the run uses (ThreadsFor); throws CWApiError below 0.
    int Threads() const;

    // `threads`, or for 0 every core (at least 1): the one place where 0 is
    // resolved, for the command line, the API and the bindings alike.
    static int ThreadsFor(int threads);
    // The layout's name as the files, records and options spell it.
    static const char* LayoutName(CWLayout layout);
    // The pool on which a run on `threads` threads scores its proposals
    // (null for one thread).
    static std::unique_ptr<CWWorkerPool> PoolFor(int threads);
    // The first --set or --simulation-set that names no field or gives a
    // value its reader refuses, checked before anything is read (the count of
    // stage2_increments is checked against `sets` once the file is read);
    // empty when all are taken. The text follows "orvex: ".
    static std::string RefusedSetting(const std::vector<std::string>& sets,
                                      const std::vector<std::string>& simulationSets);
};

#endif
