#include "support/WWorkerPool.h"

#include <algorithm>
#include <exception>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
// One turn of a spin: a hint to the core that this thread waits.
inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}
}  // namespace

CWWorkerPool::CWWorkerPool(int threads_, std::chrono::microseconds spin_)
    : threads(threads_ < 1 ? 1 : threads_),
      spin(spin_),
      shares(new Share[threads]),
      presence(new Presence[threads])
{
    for (int w = 1; w < threads; ++w) helpers.emplace_back([this, w] { Helper(w); });
}

CWWorkerPool::~CWWorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping.store(true);
    }
    wake.notify_all();
    for (std::thread& t : helpers) t.join();
}

void CWWorkerPool::Start(int items, int block, const Work& work)
{
    items = std::clamp(items, 0, kMostItems);
    // No helper holds an item of the last round (Finish waited for them), so
    // the counts start again under a new tag; a helper late for the last
    // round takes nothing from its counts, or items of this one, published
    // before the counts that hand them out.
    tag = (tag + 1) & 0xFF;
    job.store(&work, std::memory_order_relaxed);
    wanted.store(PackEnd(tag, items));
    for (int w = 0; w < threads; ++w)
        shares[w].word.store(Pack(tag, std::clamp(block, 1, 255), items, 0), std::memory_order_release);
    started = true;
    if (items == 0) return;
    rounds.fetch_add(1);
    if (sleepers.load() > 0) {
        {
            std::lock_guard<std::mutex> lock(mutex);
        }
        wake.notify_all();
    }
}

void CWWorkerPool::Finish()
{
    if (!started) return;
    started = false;
    std::exception_ptr failure;
    try {
        Take(0);
    } catch (...) {
        failure = std::current_exception();
        Cut(-1);
    }
    // Every item is handed out; the items in hand are finished.
    for (int w = 1; w < threads; ++w)
        while (presence[w].busy.load() != 0) Pause();
    if (failure) std::rethrow_exception(failure);
}

void CWWorkerPool::Cut(int item)
{
    const int end = item < 0 ? 0 : item + 1;
    std::uint64_t now = wanted.load();
    while (end < EndOf(now) && !wanted.compare_exchange_weak(now, PackEnd(TagOf(now), end))) {}
}

void CWWorkerPool::TakeFrom(int owner, int worker)
{
    // Sequentially consistent: a helper that is counted present before it
    // takes from a share either finds it spent (or cut) or is waited for.
    std::atomic<std::uint64_t>& word = shares[owner].word;
    // The first item of the next block of the share, when it is wanted.
    const auto wantedItem = [this, owner](std::uint64_t w) {
        const long long item = (owner + static_cast<long long>(TakenOf(w)) * threads) * BlockOf(w);
        if (item >= ItemsOf(w)) return -1;
        const std::uint64_t cut = wanted.load();
        return TagOf(cut) == TagOf(w) && item < EndOf(cut) ? static_cast<int>(item) : -1;
    };
    for (;;) {
        // A share seen spent is left without a write: every worker looks at
        // the shares of the others at the end of a round.
        if (wantedItem(word.load()) < 0) return;
        const std::uint64_t w = word.fetch_add(1);
        const int item = wantedItem(w);
        if (item < 0) return;
        (*job.load(std::memory_order_relaxed))(worker, item, std::min(item + BlockOf(w), ItemsOf(w)));
    }
}

void CWWorkerPool::Take(int worker)
{
    TakeFrom(worker, worker);
    for (int other = 1; other < threads; ++other) TakeFrom((worker + other) % threads, worker);
}

void CWWorkerPool::Helper(int worker)
{
    auto last = std::chrono::steady_clock::now();
    std::uint64_t seen = 0;
    unsigned turns = 0;
    std::atomic<int>& busy = presence[worker].busy;
    for (;;) {
        const std::uint64_t now = rounds.load();
        if (now != seen) {
            seen = now;
            // Present before the round is looked at: the caller of Run waits
            // for every helper that may hold an item.
            busy.store(1);
            Take(worker);
            busy.store(0);
            last = std::chrono::steady_clock::now();
            continue;
        }
        if (stopping.load(std::memory_order_acquire)) return;
        Pause();
        if (++turns % 1024 == 0 && std::chrono::steady_clock::now() - last > spin) {
            Sleep(seen);
            last = std::chrono::steady_clock::now();
        }
    }
}

void CWWorkerPool::Sleep(std::uint64_t seen)
{
    std::unique_lock<std::mutex> lock(mutex);
    sleepers.fetch_add(1);
    wake.wait(lock, [this, seen] { return stopping.load() || rounds.load() != seen; });
    sleepers.fetch_sub(1);
}
