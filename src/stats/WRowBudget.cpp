/*
 * Keeps the byte count that row caches share and a linked list of those caches. A cache joins on
 * construction, asks Room how much it may hold, reports changes of its storage through Change and
 * leaves on destruction. Reclaim has the caches of other owners release their rows, which lowers
 * bytesInUse through their own calls of Change.
 */
#include "stats/WRowBudget.h"

#include <algorithm>
#include <type_traits>

#include "stats/WRowCache.h"

// Caches held by objects of static storage may give their bytes back to
// Default() at exit, after it would have been destroyed: nothing to destroy.
static_assert(std::is_trivially_destructible_v<CWRowBudget>);

CWRowBudget::CWRowBudget(std::size_t limit_) : limit(limit_) {}

CWRowBudget::CWRowBudget(Sizing) : limit(kDefaultLimit), sized(true) {}

CWRowBudget& CWRowBudget::Default()
{
    static CWRowBudget budget(Sizing::BySearch);
    return budget;
}

void CWRowBudget::SizeFor(std::size_t stage1Bytes, std::size_t stage2Bytes)
{
    if (!sized) return;
    limit = std::min(std::max({stage1Bytes, stage2Bytes, kDefaultLimit}), kMostSized);
}

std::size_t CWRowBudget::Room(std::size_t held) const
{
    // With a limit of 100, 70 in use and 20 held by the caller, the others hold 50 and the caller
    // may hold 50 in all. The comparison keeps the unsigned subtraction from wrapping when the
    // others exceed the limit.
    const std::size_t others = bytesInUse - held;
    return others < limit ? limit - others : 0;
}

void CWRowBudget::Change(std::size_t held, std::size_t now) { bytesInUse = bytesInUse - held + now; }

void CWRowBudget::Join(CWRowCache* cache)
{
    cache->nextOfBudget = first;
    first = cache;
}

void CWRowBudget::Leave(CWRowCache* cache)
{
    // Walking the links instead of the caches lets the head and inner entries be unlinked the same
    // way.
    for (CWRowCache** link = &first; *link; link = &(*link)->nextOfBudget)
        if (*link == cache) {
            *link = cache->nextOfBudget;
            cache->nextOfBudget = nullptr;
            return;
        }
}

void CWRowBudget::Reclaim(const void* owner)
{
    for (CWRowCache* cache = first; cache; cache = cache->nextOfBudget)
        if (cache->owner != owner) cache->Release();
}
