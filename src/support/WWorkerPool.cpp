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
      spin(spin_)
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

void CWWorkerPool::Run(int items, int chunk_, const Work& work)
{
    if (items <= 0) return;
    job = &work;
    chunk.store(std::max(chunk_, 1), std::memory_order_relaxed);
    wantedEnd.store(items, std::memory_order_relaxed);
    word.store(Pack(items, 0));
    rounds.fetch_add(1);
    if (sleepers.load() > 0) {
        {
            std::lock_guard<std::mutex> lock(mutex);
        }
        wake.notify_all();
    }
    std::exception_ptr failure;
    try {
        Take(0);
    } catch (...) {
        failure = std::current_exception();
        Cut(-1);
    }
    // Every item is handed out; the chunks in hand are finished.
    while (active.load() != 0) Pause();
    if (failure) std::rethrow_exception(failure);
}

void CWWorkerPool::Cut(int item)
{
    const int end = item < 0 ? 0 : item + 1;
    if (end < wantedEnd.load(std::memory_order_relaxed)) wantedEnd.store(end, std::memory_order_relaxed);
    std::uint64_t w = word.load();
    while (EndOf(w) > end && !word.compare_exchange_weak(w, Pack(end, NextOf(w)))) {}
}

void CWWorkerPool::Take(int worker)
{
    // Sequentially consistent: a helper counted in `active` before it takes
    // from the round either finds it exhausted or is waited for. The end and
    // the next item come in one word, so a helper late for a round takes
    // nothing from it, and one that takes a chunk of a later round finds that
    // round's work (published before its word).
    const int size = chunk.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint64_t w = word.fetch_add(static_cast<std::uint64_t>(size));
        const int first = NextOf(w);
        const int end = EndOf(w);
        if (first >= end) return;
        (*job)(worker, first, end - first > size ? first + size : end);
    }
}

void CWWorkerPool::Helper(int worker)
{
    auto last = std::chrono::steady_clock::now();
    std::uint64_t seen = 0;
    unsigned turns = 0;
    for (;;) {
        const std::uint64_t now = rounds.load();
        if (now != seen) {
            seen = now;
            // Counted before the round is looked at: the caller of Run waits
            // for every helper that may have taken a chunk.
            active.fetch_add(1);
            Take(worker);
            active.fetch_sub(1);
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
