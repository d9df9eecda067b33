#include "stats/WRowBudget.h"

#include <type_traits>

// Caches held by objects of static storage may give their bytes back to
// Default() at exit, after it would have been destroyed: nothing to destroy.
static_assert(std::is_trivially_destructible_v<CWRowBudget>);

CWRowBudget::CWRowBudget(std::size_t limit_) : limit(limit_) {}

CWRowBudget& CWRowBudget::Default()
{
    static CWRowBudget budget;
    return budget;
}

std::size_t CWRowBudget::Room(std::size_t held) const
{
    const std::size_t others = bytesInUse - held;
    return others < limit ? limit - others : 0;
}

void CWRowBudget::Change(std::size_t held, std::size_t now) { bytesInUse = bytesInUse - held + now; }
