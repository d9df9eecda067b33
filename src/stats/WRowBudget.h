#ifndef ORVEX_STATS_WROWBUDGET_H
#define ORVEX_STATS_WROWBUDGET_H

#include <cstddef>

class CWRowCache;

// Bytes of cached rows that the row caches drawing on this budget may hold
// together. A budget is not synchronised: it and every cache drawing on it
// must be used from one thread at a time, so work split over threads hands
// each task a budget of its own. Caches that are handed none draw on
// Default(), which the whole process shares.
//
// A budget made with Sizing::BySearch (Default() is one) takes its limit from
// the search it serves through SizeFor: the rule that sizes the rows of a
// stage is CWFastDistance::RowBytes, the stages' needs are combined here.
// A budget made with a limit keeps it.
//
// The caches drawing on a budget are grouped by owner (one scorer's caches
// form one group). A cache that needs more room than is left takes it from
// the other groups, whose rows go: the stages of a search take turns, so the
// rows of stage 1 make way for those of stage 2 and the other way round.
class CWRowBudget {
public:
    static constexpr std::size_t kDefaultLimit = std::size_t(40) << 20;
    // The most a sized budget grows to, whatever the search asks for.
    static constexpr std::size_t kMostSized = std::size_t(1) << 30;

    explicit CWRowBudget(std::size_t limit = kDefaultLimit);
    ~CWRowBudget() = default;
    CWRowBudget(const CWRowBudget&) = delete;
    CWRowBudget& operator=(const CWRowBudget&) = delete;

    // A budget of kDefaultLimit until a search sizes it.
    enum class Sizing { BySearch };
    explicit CWRowBudget(Sizing);

    // The budget of caches that are handed none: sized by the search.
    static CWRowBudget& Default();

    // The limit of a sized budget for a search whose stages need these bytes
    // of rows each (the stages take turns): the larger need, at least
    // kDefaultLimit and at most kMostSized. A budget with a fixed limit keeps it.
    void SizeFor(std::size_t stage1Bytes, std::size_t stage2Bytes);

    std::size_t GetLimit() const { return limit; }
    std::size_t GetBytesInUse() const { return bytesInUse; }

    // Bytes a holder of held bytes may hold in all, given what the others hold.
    std::size_t Room(std::size_t held) const;
    // A holder went from held to now bytes.
    void Change(std::size_t held, std::size_t now);

    // The caches drawing on this budget.
    void Join(CWRowCache* cache);
    void Leave(CWRowCache* cache);
    // Every cache not of owner gives its rows and storage back.
    void Reclaim(const void* owner);

private:
    std::size_t limit;
    std::size_t bytesInUse = 0;
    bool sized = false;
    CWRowCache* first = nullptr;  // the caches drawing on this budget, linked through CWRowCache
};

#endif
