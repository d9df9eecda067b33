#ifndef ORVEX_PARALLEL_WTASKRUNNER_H
#define ORVEX_PARALLEL_WTASKRUNNER_H

#include <functional>

#include "parallel/WTaskQueue.h"
#include "support/WStop.h"

// Runs tasks first..last and commits their results on the calling thread in
// task order, each as soon as every lower task is committed. With one worker
// the tasks run on the calling thread, one after another; with more, each
// worker thread takes the lowest task not yet taken, at most `window` tasks
// ahead of the last one committed, so that finished results wait in memory
// only for slower earlier ones. work(task, worker) computes a result on its
// own; commit(task, result) turns it into tallies, lines and files.
//
// A task that throws is rethrown when its turn to be committed comes, after
// every lower task is committed; so is an exception of commit. Either way the
// workers stop taking tasks and are joined before Run returns or throws: no
// thread is left running.
template <class Result>
class CWTaskRunner {
public:
    using Work = std::function<Result(long long task, int worker)>;
    using Commit = std::function<void(long long task, Result& result)>;

    // idle(worker), when given, is what a worker thread does once no task is
    // left to take (it helps the tasks still running).
    static void Run(long long first, long long last, int workers, const Work& work, const Commit& commit,
                    long long window = 0, const std::function<void(int)>& idle = {})
    {
        if (last < first) return;
        if (workers <= 1) {
            for (long long task = first; task <= last; ++task) {
                StopIfRequested();
                Result result = work(task, 0);
                commit(task, result);
            }
            return;
        }
        // The queue's destructor joins the workers, also when a task or a commit throws.
        CWTaskQueue<Result> queue(first, last, window > 0 ? window : 4LL * workers);
        queue.StartWorkers(workers, work, &idle);
        for (long long task = first; task <= last; ++task) {
            StopIfRequested();
            Result result = queue.Take(task);
            commit(task, result);
            queue.Committed(task);
        }
    }
};

#endif
