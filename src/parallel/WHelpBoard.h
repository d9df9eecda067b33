#ifndef ORVEX_PARALLEL_WHELPBOARD_H
#define ORVEX_PARALLEL_WHELPBOARD_H

#include <condition_variable>
#include <mutex>
#include <vector>

#include "support/WWorkerPool.h"

// The tasks of a run that take helpers, and the workers with no task left
// that help them: once fewer tasks remain than workers, a task's search
// scores its proposals on its own thread and those of the idle workers (its
// results are the same with any number of them).
class CWHelpBoard {
public:
    // For its lifetime, the task whose search scores on pool takes helpers
    // (pool is opened first and closed at the end, once its helpers left).
    class Posting {
    public:
        Posting(CWHelpBoard& board, CWWorkerPool* pool);
        ~Posting();
        Posting(const Posting&) = delete;
        Posting& operator=(const Posting&) = delete;

    private:
        CWHelpBoard& board;
        CWWorkerPool* pool;
    };

    // An idle worker helps the posted task with the fewest helpers until its
    // search ends, then the next; returns when no task is posted.
    void Help();

private:
    struct Entry {
        CWWorkerPool* pool;
        int entering;  // workers about to serve it or serving it
        bool withdrawn;
    };
    void Post(CWWorkerPool* pool);
    void Withdraw(CWWorkerPool* pool);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
};

#endif
