#ifndef ORVEX_SUPPORT_WWORKERPOOL_H
#define ORVEX_SUPPORT_WWORKERPOOL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Threads that share out one round of work at a time: the items of a round
// go to the thread that runs it (worker 0) and to helper threads (workers
// 1 .. threads - 1) in blocks of consecutive items, worker w taking blocks w,
// w + threads, w + 2 threads, ... in increasing order, so that all of them
// move through the round together; a worker that is done with its own blocks
// takes those left of the others.
//
// A round is short (microseconds), and on a processor of many cores an
// atomic operation that several cores take turns on costs some hundred
// nanoseconds: so each worker's items are counted on a cache line of its
// own, and a round costs each worker a few transfers of lines, none of them
// waited for in turn. The helpers do not block between rounds: they spin,
// and only after a while without a round (between the searches of a run) do
// they sleep until the next one. A helper takes part in a round only if it
// is there in time; the round never waits for one that is not, only for the
// items already in hand.
//
// Within a round, any worker may Cut it: items after the one named are no
// longer wanted, and are not handed out from then on. Everything the caller
// of Run wrote before Run is seen by the workers, and everything the workers
// wrote is seen by the caller when Run returns.
class CWWorkerPool {
public:
    // work(worker, first, end) does items first .. end - 1; it must not throw.
    using Work = std::function<void(int worker, int first, int end)>;

    // threads in all, the caller of Run included (at least 1); helpers spin
    // for `spin` after their last round before they sleep. The pool starts
    // `started` helper threads of its own (all but the caller's when
    // negative); the places of the others are for threads that Serve it.
    explicit CWWorkerPool(int threads, std::chrono::microseconds spin = std::chrono::microseconds(2000),
                          int started = -1);
    ~CWWorkerPool();
    CWWorkerPool(const CWWorkerPool&) = delete;
    CWWorkerPool& operator=(const CWWorkerPool&) = delete;

    int GetThreads() const { return threads; }
    // Helpers there now: the pool's own and those serving it.
    int GetHelpers() const { return started + serving.load(std::memory_order_relaxed); }

    // The calling thread helps as one of the pool's helpers until the pool
    // is closed; false at once when it is closed or has no free place.
    bool Serve();
    // No thread serves the pool from now on: returns once those serving it
    // have left. Only between rounds. Open takes them again.
    void Close();
    void Open();

    // Items 0 .. items - 1 (at most kMostItems) in blocks of `block` (1 to
    // 255), shared among the first `participants` workers (0: all; a round
    // of little work costs less among few); returns when every item handed
    // out is done. Not to be called from within a round.
    void Run(int items, int block, const Work& work, int participants = 0)
    {
        Start(items, block, work, participants);
        Finish();
    }
    static constexpr int kMostItems = (1 << 16) - 1;
    // Run in two steps: Start hands the round to the helpers and returns at
    // once (the caller may do other work meanwhile that the round does not
    // read); Finish does items on the calling thread until none is left and
    // returns when every item handed out is done. work must live until then.
    void Start(int items, int block, const Work& work, int participants = 0);
    void Finish();
    // After Finish: the end of the items wanted (items when no one cut the round).
    int GetWantedEnd() const { return EndOf(wanted.load()); }
    // Within a round: items after `item` are no longer wanted.
    void Cut(int item);
    // Within a round: whether `item` is still wanted (it is not beyond a cut).
    bool Wanted(int item) const { return item < EndOf(wanted.load(std::memory_order_relaxed)); }

    // Helpers asleep now (for tests).
    int GetSleepers() const { return sleepers.load(); }

private:
    // Every round has a tag, which its description, its counts and its cut
    // carry: a count of an earlier round stands for none taken of this one,
    // and a helper that meets a count or a cut of a later round than the one
    // it read leaves (it came too late). Tags are 32 bits: a count left
    // untouched for 2^32 rounds is never taken for one of the present round.
    static std::uint64_t PackRound(std::uint32_t tag, int participants, int block, int items)
    {
        return static_cast<std::uint64_t>(tag) << 32 | static_cast<std::uint64_t>(participants & 0xFF) << 24 |
               static_cast<std::uint64_t>(block & 0xFF) << 16 | (static_cast<std::uint64_t>(items) & 0xFFFF);
    }
    static std::uint32_t TagOf(std::uint64_t w) { return static_cast<std::uint32_t>(w >> 32); }
    static int ParticipantsOf(std::uint64_t w) { return static_cast<int>(w >> 24 & 0xFF); }
    static int BlockOf(std::uint64_t w) { return static_cast<int>(w >> 16 & 0xFF); }
    static int ItemsOf(std::uint64_t w) { return static_cast<int>(w & 0xFFFF); }
    // Whether tag a is of a round after that of tag b.
    static bool Later(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }
    // What one worker's blocks are counted with, on a line of its own: the
    // tag and, of the worker's blocks, those handed out (to it or to others).
    struct alignas(64) Share {
        std::atomic<std::uint64_t> word{0};
    };
    static std::uint64_t PackTaken(std::uint32_t tag, int taken)
    {
        return static_cast<std::uint64_t>(tag) << 32 | static_cast<std::uint32_t>(taken);
    }
    static int TakenOf(std::uint64_t w) { return static_cast<int>(static_cast<std::uint32_t>(w)); }
    // The cut: the tag and the end of the items wanted.
    static std::uint64_t PackEnd(std::uint32_t tag, int end)
    {
        return static_cast<std::uint64_t>(tag) << 32 | static_cast<std::uint32_t>(end);
    }
    static int EndOf(std::uint64_t e) { return static_cast<int>(static_cast<std::uint32_t>(e)); }

    struct alignas(64) Presence {
        std::atomic<int> busy{0};  // 1 while the helper may hold an item
    };

    // Does items of the round described until none is left: its own, then
    // the others'. False when a later round has begun.
    bool Take(int worker, std::uint64_t round);
    // Blocks of worker owner's share, while there are.
    bool TakeFrom(int owner, int worker, std::uint64_t round);
    // The loop of the helper in place `worker` (served: a thread that serves the pool).
    void Helper(int worker, bool served);
    // Until a round other than `seen` is published, or the pool stops (or
    // closes, for a served helper).
    void Sleep(std::uint64_t seen, bool served);

    const int threads;
    const std::chrono::microseconds spin;
    const int started;  // helper threads of the pool's own, in places 1 .. started
    // What the helpers spin on and read at every item: the round and its
    // work, written once a round.
    alignas(64) std::atomic<std::uint64_t> round{0};
    std::atomic<const Work*> job{nullptr};
    std::atomic<bool> stopping{false};
    alignas(64) std::atomic<std::uint64_t> wanted{0};
    std::unique_ptr<Share[]> shares;
    std::unique_ptr<Presence[]> presence;
    // The caller of Run's own, apart from what the helpers read.
    alignas(64) std::uint32_t tag = 0;  // of the last round
    bool inRound = false;               // a round is started and not finished
    alignas(64) std::atomic<int> sleepers{0};
    std::atomic<bool> closing{false};
    std::atomic<int> serving{0};
    std::unique_ptr<bool[]> occupied;  // per place of a serving thread, under mutex
    std::condition_variable left;      // a serving thread left
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::thread> helpers;
};

#endif
