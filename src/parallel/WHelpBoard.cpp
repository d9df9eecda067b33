/*
 * Lends idle workers to the pools of running searches through a list guarded by one mutex. A
 * helper counts itself in an entry, serves the pool outside the lock, then counts itself out;
 * withdrawal waits for that count to reach zero.
 */
#include "parallel/WHelpBoard.h"

#include <algorithm>

CWHelpBoard::Posting::Posting(CWHelpBoard& board_, CWWorkerPool* pool_) : board(board_), pool(pool_)
{
    if (pool) board.Post(pool);
}

CWHelpBoard::Posting::~Posting()
{
    if (pool) board.Withdraw(pool);
}

void CWHelpBoard::Post(CWWorkerPool* pool)
{
    pool->Open();
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back({pool, 0, false});
}

void CWHelpBoard::Withdraw(CWWorkerPool* pool)
{
    {
        // Marked before the close, so that no further helper picks this pool and the count awaited
        // below can only fall.
        std::lock_guard<std::mutex> lock(mutex);
        for (Entry& e : entries)
            if (e.pool == pool) e.withdrawn = true;
    }
    // Those serving it leave; one about to serve it finds it closed.
    pool->Close();
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] {
        for (const Entry& e : entries)
            if (e.pool == pool && e.entering > 0) return false;
        return true;
    });
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.pool == pool; }),
                  entries.end());
}

void CWHelpBoard::Help()
{
    for (;;) {
        CWWorkerPool* pool = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            Entry* fewest = nullptr;
            // With 4 threads, a pool is passed over once it reports 3 helpers, since the search's
            // own thread takes one place.
            for (Entry& e : entries)
                if (!e.withdrawn && e.pool->GetHelpers() + 1 < e.pool->GetThreads() &&
                    (!fewest || e.entering < fewest->entering))
                    fewest = &e;
            if (!fewest) return;
            // Counted under the lock that chose the entry, or Withdraw could return while this
            // worker still holds the pool's pointer.
            ++fewest->entering;
            pool = fewest->pool;
        }
        pool->Serve();
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (Entry& e : entries)
                if (e.pool == pool) --e.entering;
        }
        changed.notify_all();
    }
}
