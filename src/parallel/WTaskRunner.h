#ifndef ORVEX_PARALLEL_WTASKRUNNER_H
#define ORVEX_PARALLEL_WTASKRUNNER_H

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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

    static void Run(long long first, long long last, int workers, const Work& work, const Commit& commit,
                    long long window = 0)
    {
        if (last < first) return;
        if (workers <= 1) {
            for (long long task = first; task <= last; ++task) {
                if (StopRequested()) throw CWStopped{};
                Result result = work(task, 0);
                commit(task, result);
            }
            return;
        }
        CWTaskRunner runner(first, last, window > 0 ? window : 4LL * workers);
        runner.Start(workers, work);
        try {
            for (long long task = first; task <= last; ++task) {
                Result result = runner.Take(task);
                commit(task, result);
                runner.Committed(task);
            }
        } catch (...) {
            runner.Stop();
            throw;
        }
        runner.Stop();
    }

private:
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
    };

    CWTaskRunner(long long first, long long last, long long window)
        : next(first),
          last(last),
          committed(first - 1),
          window(window)
    {
    }

    void Start(int workers, const Work& work)
    {
        for (int w = 0; w < workers; ++w) threads.emplace_back([this, w, &work] { Loop(w, work); });
    }

    void Loop(int worker, const Work& work)
    {
        for (;;) {
            long long task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait_for(lock, std::chrono::milliseconds(200), [this] {
                    return stopping || next > last || next <= committed + window || StopRequested();
                });
                if (stopping || next > last || StopRequested()) return;
                if (next > committed + window) continue;
                task = next++;
            }
            Slot slot;
            try {
                slot.result.emplace(work(task, worker));
            } catch (...) {
                slot.error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                done.emplace(task, std::move(slot));
            }
            changed.notify_all();
        }
    }

    Result Take(long long task)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A task that no worker took since a stop was asked for never comes.
        while (!changed.wait_for(lock, std::chrono::milliseconds(200), [this, task] { return done.count(task) > 0; }))
            if (StopRequested() && task >= next) throw CWStopped{};
        Slot slot = std::move(done.at(task));
        done.erase(task);
        lock.unlock();
        if (slot.error) std::rethrow_exception(slot.error);
        return std::move(*slot.result);
    }

    void Committed(long long task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            committed = task;
        }
        changed.notify_all();
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<long long, Slot> done;
    std::vector<std::thread> threads;
    long long next;
    long long last;
    long long committed;
    long long window;
    bool stopping = false;
};

#endif
