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

CWWorkerPool::CWWorkerPool(int threads_, std::chrono::microseconds spin_, int started_)
    : threads(threads_ < 1 ? 1 : threads_),
      spin(spin_),
      started(started_ < 0 || started_ > threads - 1 ? threads - 1 : started_),
      shares(new Share[threads]),
      presence(new Presence[threads]),
      occupied(new bool[threads]())
{
    for (int w = 1; w <= started; ++w) helpers.emplace_back([this, w] { Helper(w, false); });
}

CWWorkerPool::~CWWorkerPool()
{
    Close();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping.store(true);
    }
    wake.notify_all();
    for (std::thread& t : helpers) t.join();
}

bool CWWorkerPool::Serve()
{
    int place = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closing.load() || stopping.load()) return false;
        for (int w = started + 1; w < threads && place == 0; ++w)
            if (!occupied[w]) place = w;
        if (place == 0) return false;
        occupied[place] = true;
        serving.fetch_add(1);
    }
    Helper(place, true);
    {
        std::lock_guard<std::mutex> lock(mutex);
        occupied[place] = false;
        serving.fetch_sub(1);
    }
    left.notify_all();
    return true;
}

void CWWorkerPool::Close()
{
    std::unique_lock<std::mutex> lock(mutex);
    closing.store(true);
    wake.notify_all();
    left.wait(lock, [this] { return serving.load() == 0; });
}

void CWWorkerPool::Open()
{
    std::lock_guard<std::mutex> lock(mutex);
    closing.store(false);
}

void CWWorkerPool::Start(int items, int block, const Work& work, int participants)
{
    items = std::clamp(items, 0, kMostItems);
    participants = participants < 1 || participants > threads ? threads : participants;
    // No helper holds an item of the last round (Finish waited for them).
    // The round is published with three stores: every share's count of an
    // earlier round stands for none taken of this one. The last store is in
    // order with the look at the sleepers (a helper counts itself asleep
    // before it looks at the round), so that none sleeps through the round.
    ++tag;
    job.store(&work, std::memory_order_relaxed);
    wanted.store(PackEnd(tag, items), std::memory_order_release);
    round.store(PackRound(tag, participants, std::clamp(block, 1, 255), items));
    inRound = true;
    if (items > 0 && sleepers.load() > 0) {
        {
            std::lock_guard<std::mutex> lock(mutex);
        }
        wake.notify_all();
    }
}

void CWWorkerPool::Finish()
{
    if (!inRound) return;
    inRound = false;
    std::exception_ptr failure;
    const std::uint64_t described = round.load(std::memory_order_relaxed);
    try {
        Take(0, described);
    } catch (...) {
        failure = std::current_exception();
        Cut(-1);
    }
    // Every item is handed out; the items in hand are finished. Helpers that
    // do not take part take nothing: a late one finds the round spent.
    const int participants = ParticipantsOf(described);
    for (int w = 1; w < participants; ++w)
        while (presence[w].busy.load() != 0) Pause();
    if (failure) std::rethrow_exception(failure);
}

void CWWorkerPool::Cut(int item)
{
    const int end = item < 0 ? 0 : item + 1;
    std::uint64_t now = wanted.load();
    while (end < EndOf(now) && !wanted.compare_exchange_weak(now, PackEnd(TagOf(now), end))) {}
}

bool CWWorkerPool::TakeFrom(int owner, int worker, std::uint64_t described)
{
    // Sequentially consistent: a helper that is counted present before it
    // takes from a share either finds it spent (or cut) or is waited for.
    const std::uint32_t t = TagOf(described);
    const int block = BlockOf(described);
    const int items = ItemsOf(described);
    const int participants = ParticipantsOf(described);
    std::atomic<std::uint64_t>& word = shares[owner].word;
    std::uint64_t w = word.load();
    // 1: a block is there to take (while busy); 0: the share is spent or cut
    // (true); -1: a later round has begun (false).
    auto look = [&](int& taken, long long& item) {
        const std::uint32_t s = TagOf(w);
        if (s != t && Later(s, t)) return -1;
        taken = s == t ? TakenOf(w) : 0;
        item = (owner + static_cast<long long>(taken) * participants) * block;
        if (item >= items) return 0;
        const std::uint64_t cut = wanted.load();
        if (TagOf(cut) != t) return -1;
        return item >= EndOf(cut) ? 0 : 1;
    };
    int taken = 0;
    long long item = 0;
    int state = look(taken, item);
    if (state <= 0) return state == 0;
    // A helper is counted present before it looks at a share it may take
    // from: the caller of Finish, once it has seen every share spent, either
    // waits for it or it finds the share spent too. So a helper that only
    // looks at spent shares holds up no one.
    std::atomic<int>* const busy = worker > 0 ? &presence[worker].busy : nullptr;
    if (busy) {
        busy->store(1);
        w = word.load();
        state = look(taken, item);
    }
    while (state > 0) {
        if (word.compare_exchange_weak(w, PackTaken(t, taken + 1))) {
            const int first = static_cast<int>(item);
            (*job.load(std::memory_order_relaxed))(worker, first, std::min(first + block, items));
            w = word.load();
        }
        state = look(taken, item);
    }
    if (busy) busy->store(0);
    return state == 0;
}

bool CWWorkerPool::Take(int worker, std::uint64_t described)
{
    if (!TakeFrom(worker, worker, described)) return false;
    const int participants = ParticipantsOf(described);
    for (int other = 1; other < participants; ++other)
        if (!TakeFrom((worker + other) % participants, worker, described)) return false;
    return true;
}

void CWWorkerPool::Helper(int worker, bool served)
{
    auto last = std::chrono::steady_clock::now();
    std::uint64_t seen = 0;  // no round has been published as 0: a helper that starts late joins the present one
    unsigned turns = 0;
    for (;;) {
        const std::uint64_t now = round.load(std::memory_order_acquire);
        if (now != seen) {
            seen = now;
            if (worker >= ParticipantsOf(now)) continue;  // a round for fewer workers
            // Counted present (busy) only while it may take a block (TakeFrom).
            Take(worker, now);
            last = std::chrono::steady_clock::now();
            continue;
        }
        if (stopping.load(std::memory_order_acquire) || (served && closing.load(std::memory_order_acquire))) return;
        Pause();
        if (++turns % 1024 == 0 && std::chrono::steady_clock::now() - last > spin) {
            Sleep(seen, served);
            last = std::chrono::steady_clock::now();
        }
    }
}

void CWWorkerPool::Sleep(std::uint64_t seen, bool served)
{
    std::unique_lock<std::mutex> lock(mutex);
    sleepers.fetch_add(1);
    wake.wait(lock,
              [this, seen, served] { return stopping.load() || (served && closing.load()) || round.load() != seen; });
    sleepers.fetch_sub(1);
}
