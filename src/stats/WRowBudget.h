#ifndef ORVEX_STATS_WROWBUDGET_H
#define ORVEX_STATS_WROWBUDGET_H

#include <cstddef>

// Bytes of cached rows that the row caches drawing on this budget may hold
// together. A budget is not synchronised: it and every cache drawing on it
// must be used from one thread at a time, so work split over threads hands
// each task a budget of its own. Caches that are handed none draw on
// Default(), which the whole process shares.
class CWRowBudget {
public:
    static constexpr std::size_t kDefaultLimit = std::size_t(40) << 20;

    explicit CWRowBudget(std::size_t limit = kDefaultLimit);
    CWRowBudget(const CWRowBudget&) = delete;
    CWRowBudget& operator=(const CWRowBudget&) = delete;

    // The budget of caches that are handed none: kDefaultLimit for the whole process.
    static CWRowBudget& Default();

    std::size_t GetLimit() const { return limit; }
    std::size_t GetBytesInUse() const { return bytesInUse; }

    // Bytes a holder of held bytes may hold in all, given what the others hold.
    std::size_t Room(std::size_t held) const;
    // A holder went from held to now bytes.
    void Change(std::size_t held, std::size_t now);

private:
    std::size_t limit;
    std::size_t bytesInUse = 0;
};

#endif
