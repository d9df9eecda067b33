#ifndef ORVEX_SUPPORT_WWORKERPOOL_H
#define ORVEX_SUPPORT_WWORKERPOOL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads that share out one round of work at a time: the items of a round
// are handed out in chunks, in increasing order, to the thread that runs the
// round (worker 0) and to helper threads (workers 1 .. threads - 1).
//
// A round is short (microseconds), so the helpers do not block between
// rounds: they spin, and only after a while without a round (between the
// searches of a run) do they sleep until the next one. A helper takes part
// in a round only if it is there in time; the round never waits for one that
// is not, only for the chunks already in hand.
//
// Within a round, any worker may Cut it: no item after the one named is
// handed out from then on. Everything the caller of Run wrote before Run is
// seen by the workers, and everything the workers wrote is seen by the caller
// when Run returns.
class CWWorkerPool {
public:
    // work(worker, first, end) does items first .. end - 1; it must not throw.
    using Work = std::function<void(int worker, int first, int end)>;

    // threads in all, the caller of Run included (at least 1); helpers spin
    // for `spin` after their last round before they sleep.
    explicit CWWorkerPool(int threads, std::chrono::microseconds spin = std::chrono::microseconds(2000));
    ~CWWorkerPool();
    CWWorkerPool(const CWWorkerPool&) = delete;
    CWWorkerPool& operator=(const CWWorkerPool&) = delete;

    int GetThreads() const { return threads; }

    // Items 0 .. items - 1 in chunks of `chunk` (a helper late for a round
    // may take one of the size of the round before); returns when every item
    // handed out is done. Not to be called from within a round.
    void Run(int items, int chunk, const Work& work);
    // Within a round: items after `item` are no longer handed out.
    void Cut(int item);
    // Within a round: whether `item` may still be wanted (it is not beyond a cut).
    bool Wanted(int item) const { return item < wantedEnd.load(std::memory_order_relaxed); }

    // Helpers asleep now (for tests).
    int GetSleepers() const { return sleepers.load(); }

private:
    static std::uint64_t Pack(int end, int next)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(end)) << 32) | static_cast<std::uint32_t>(next);
    }
    static int EndOf(std::uint64_t w) { return static_cast<int>(w >> 32); }
    static int NextOf(std::uint64_t w) { return static_cast<int>(static_cast<std::uint32_t>(w)); }

    // Takes chunks of the present round until none is left.
    void Take(int worker);
    void Helper(int worker);
    // Until a round after `seen` is published, or the pool stops.
    void Sleep(std::uint64_t seen);

    const int threads;
    const std::chrono::microseconds spin;
    const Work* job = nullptr;  // written only between rounds
    // Each on a cache line of its own: what the helpers spin on and read at
    // every item is written once a round, apart from the counters that every
    // chunk changes.
    alignas(64) std::atomic<std::uint64_t> rounds{0};  // rounds published
    std::atomic<int> chunk{1};
    alignas(64) std::atomic<int> wantedEnd{0};  // the end of the items, lowered by Cut
    // The round's items: the end (lowered by Cut) and the next to hand out.
    alignas(64) std::atomic<std::uint64_t> word{0};
    alignas(64) std::atomic<int> active{0};  // helpers that may hold a chunk
    alignas(64) std::atomic<int> sleepers{0};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::thread> helpers;
};

#endif
