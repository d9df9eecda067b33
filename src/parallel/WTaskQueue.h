#ifndef ORVEX_PARALLEL_WTASKQUEUE_H
#define ORVEX_PARALLEL_WTASKQUEUE_H

#include <atomic>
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

#include "support/WRunScope.h"
#include "support/WStop.h"

// Tasks first..last handed out in order, at most `window` beyond the last one
// committed, and their results kept until the committing thread takes them
// in task order. Local worker threads take tasks themselves; another
// distributor (the ranks of an MPI job) hands them out with Hand and brings
// their results with Deliver. A task that was never taken since a stop was
// asked for never comes. The destructor stops and joins the local workers.
template <class Result>
class CWTaskQueue {
public:
    using Work = std::function<Result(long long task, int worker)>;

    // A task's result, or the exception that ended it.
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
    };

    CWTaskQueue(long long first, long long last_, long long window_)
        : next(first),
          last(last_),
          committed(first - 1),
          window(window_)
    {
    }
    ~CWTaskQueue() { StopWorkers(); }
    CWTaskQueue(const CWTaskQueue&) = delete;
    CWTaskQueue& operator=(const CWTaskQueue&) = delete;

    // idle(worker), when given, is what a worker does once no task is left
    // to take, before it ends (it helps the tasks still running).
    using Idle = std::function<void(int worker)>;
    void StartWorkers(int workers, const Work& work, const Idle* idle = nullptr)
    {
        for (int w = 0; w < workers; ++w) threads.emplace_back([this, w, &work, idle] { Loop(w, work, idle); });
    }

    // No further task is taken; the local workers finish the one in hand and are joined.
    void StopWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    }

    // The next task for another distributor: its number, 0 when none is
    // left, -1 while the window is full.
    long long Hand()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (next > last) return 0;
        if (next > committed + window) return -1;
        return next++;
    }

    void Deliver(long long task, Slot slot)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done.emplace(task, std::move(slot));
        }
        changed.notify_all();
    }

    // The result of the lowest task not yet committed, waiting for it. The
    // calling thread polls the run (CWRunScope::Poll) at least every
    // kTakePause while it waits.
    Result Take(long long task)
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!changed.wait_for(lock, kTakePause, [this, task] { return done.count(task) > 0; })) {
            lock.unlock();
            CWRunScope::Poll();
            lock.lock();
            if (done.count(task) > 0) break;
            if (StopRequested() && task >= next) throw CWStopped{};
        }
        Slot slot = std::move(done.at(task));
        done.erase(task);
        lock.unlock();
        if (slot.error) std::rethrow_exception(slot.error);
        return std::move(*slot.result);
    }

    // The same without waiting: false when the lowest uncommitted task is not done.
    bool TryTakeNext(Slot& slot)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = done.find(committed + 1);
        if (found == done.end()) return false;
        slot = std::move(found->second);
        done.erase(found);
        return true;
    }

    void Committed(long long task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            committed = task;
        }
        changed.notify_all();
    }

    long long LastCommitted() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return committed;
    }

    // Waits a moment for a result or a commit.
    void Pause(std::chrono::milliseconds pause)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, pause);
    }

private:
    static constexpr std::chrono::milliseconds kPause{200};
    static constexpr std::chrono::milliseconds kTakePause{50};

    void Loop(int worker, const Work& work, const Idle* idle)
    {
        for (;;) {
            long long task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait_for(lock, kPause, [this] {
                    return stopping || next > last || next <= committed + window || StopRequested();
                });
                if (stopping || StopRequested()) return;
                if (next > last) {
                    lock.unlock();
                    // While tasks are still running, the worker helps them
                    // (or waits a moment for one to take help).
                    if (idle && *idle)
                        while (inWork.load() > 0 && !stopping && !StopRequested()) {
                            (*idle)(worker);
                            std::this_thread::sleep_for(std::chrono::microseconds(100));
                        }
                    return;
                }
                if (next > committed + window) continue;
                task = next++;
                inWork.fetch_add(1);
            }
            Slot slot;
            try {
                slot.result.emplace(work(task, worker));
            } catch (...) {
                slot.error = std::current_exception();
            }
            Deliver(task, std::move(slot));
            inWork.fetch_sub(1);
        }
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<long long, Slot> done;
    std::vector<std::thread> threads;
    long long next;
    long long last;
    long long committed;
    long long window;
    std::atomic<bool> stopping{false};
    std::atomic<int> inWork{0};  // tasks the local workers are working on
};

#endif
