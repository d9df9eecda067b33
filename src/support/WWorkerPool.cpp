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
    word.store(Pack(items, 0));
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
    std::uint64_t w = word.load();
    while (EndOf(w) > end && !word.compare_exchange_weak(w, Pack(end, NextOf(w)))) {}
}

void CWWorkerPool::Take(int worker)
{
    // Sequentially consistent throughout: a helper counted in `active` before
    // it looks at the round either finds it exhausted or is waited for.
    std::uint64_t w = word.load();
    while (HasItems(w)) {
        const int first = NextOf(w);
        const int size = chunk.load(std::memory_order_relaxed);
        const int end = EndOf(w) - first > size ? first + size : EndOf(w);
        if (word.compare_exchange_weak(w, Pack(EndOf(w), end))) {
            (*job)(worker, first, end);
            w = word.load();
        }
    }
}

void CWWorkerPool::Helper(int worker)
{
    auto last = std::chrono::steady_clock::now();
    unsigned turns = 0;
    for (;;) {
        if (HasItems(word.load(std::memory_order_acquire))) {
            // Counted before the round is looked at again: the caller of Run
            // waits for every helper that may have taken a chunk.
            active.fetch_add(1);
            Take(worker);
            active.fetch_sub(1);
            last = std::chrono::steady_clock::now();
            continue;
        }
        if (stopping.load(std::memory_order_acquire)) return;
        Pause();
        if (++turns % 1024 == 0 && std::chrono::steady_clock::now() - last > spin) {
            Sleep();
            last = std::chrono::steady_clock::now();
        }
    }
}

void CWWorkerPool::Sleep()
{
    std::unique_lock<std::mutex> lock(mutex);
    sleepers.fetch_add(1);
    wake.wait(lock, [this] { return stopping.load() || HasItems(word.load()); });
    sleepers.fetch_sub(1);
}
