#ifndef ORVEX_STATS_WDISTANCEPLAN_H
#define ORVEX_STATS_WDISTANCEPLAN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "stats/WDistancePlanInput.h"
#include "stats/WRandomSelection.h"

class CWWorkerPool;

// Which slide pairs a set of draws needs, numbered: the plan that fast
// scoring (CWFastDistance) follows for one configuration of draws and slide
// order. The draws name far fewer distinct pairs of slides than they have
// terms, since L(s, t) = L(t, s) bit for bit; each distinct pair gets a
// number, and each term of each draw (its AB, AA and BB sums, in the plain
// loops' order) the number of its pair. A pair's number is its position in a
// gene's row of squared differences, rows and sums padded to whole vector
// lanes (the stride); each pair carries the normaliser of the sum it belongs to.
//
// Two numberings:
//  - the pairs in use, numbered in the order the terms first name them (a
//    table of all slide pairs while the slides are few, kDenseSlidePairs),
//    else by their sorted order; a pair is two data columns read through
//    the slide order;
//  - when the draws use most slide pairs, all pairs of data columns (c, d),
//    c < d, in row order: a row over all pairs changes with neither the
//    draws nor the slide order, so a renewal only places the draws' terms
//    anew (16-bit places, each draw's slides checked once for their groups),
//    and the places in use are listed in row order for their roots and
//    quotients. The table of places is kept while the slide order, the
//    groups and the normalisers stay.
// A score's last step follows the plan too: the per-draw sums of the pairs'
// quotients over the draws' terms (SumDraws). Every plan built gets a new
// number, so that rows can tell which plan they were made under.
class CWDistancePlan {
public:
    CWDistancePlan() = default;
    CWDistancePlan(const CWDistancePlan&) = delete;
    CWDistancePlan& operator=(const CWDistancePlan&) = delete;

    // Plan for the given draws and slide order. With a pool of several
    // threads, the draws' terms are numbered on its threads when they are
    // many (the same plan); only from outside the pool's rounds.
    void Build(const CWDistancePlanInput& input, CWWorkerPool* pool = nullptr);

    // Whether plans with this many pairs among this many slides keep rows over all slide pairs.
    static bool KeepsAllPairs(long long pairs, int slides);
    // Up to this many (slides squared) the pairs are numbered through a table
    // of all slide pairs; beyond it through the sorted pairs in use.
    static constexpr std::size_t kDenseSlidePairs = std::size_t(1) << 20;

    // Numbered over all pairs of data columns (else over the pairs in use).
    bool UsesAllPairs() const { return useAllPairs; }
    int GetSlides() const { return slides; }
    // Pairs numbered, and the length of a row: the pairs rounded up to whole vector lanes.
    int GetPairs() const { return pairs; }
    int GetStride() const { return stride; }
    // The highest data column (1-based) that a pair reads.
    int GetHighestColumn() const { return highestColumn; }
    // Over the pairs in use: each pair's 0-based data columns, and per
    // number (up to the stride) its normaliser (1 in padding).
    const int* GetColumnsS() const { return columnS.data(); }
    const int* GetColumnsT() const { return columnT.data(); }
    const double* GetPairNorms() const { return pairNorm.data(); }
    // Over all pairs: the places in use, numbered in row order (padded to
    // whole lanes with a spare place beyond the row), their normalisers, and
    // per chunk of a row the numbers whose quotients can be taken after it
    // (CWDistanceKernels::RootOverNormAt).
    int GetUsedPairs() const { return usedPairs; }
    const int* GetUsedPlaces() const { return usedPlace.data(); }
    const double* GetUsedNorms() const { return usedNorm.data(); }
    const int* GetUsedReady() const { return usedReady.data(); }

    // The score from q, the quotient of each number (a pair's distance over
    // its normaliser, at its place over all pairs): per draw (S_AB - S_AA -
    // S_BB) * 2 with each sum over the draw's terms in term order, divided by
    // the number of draws and added in draw order, as the plain loops add.
    double SumDraws(const double* q) const;

    // The plan's numbers, for checks: each sum's terms draw after draw (AB,
    // AA, BB), then under the numbering over all pairs how many places are in
    // use, those places and the chunks' ready counts, else the pairs' columns.
    std::vector<int> GetNumbers() const;
    // Bytes held (pair numbering, the draws' terms, the pairs' columns and normalisers).
    std::size_t GetBytes() const;
    // The plans built so far: a new number for every plan.
    int GetNumber() const { return number; }

private:
    // The steps of Build, in order.
    void SizeDraws(const CWDistancePlanInput& input);
    void NumberPairsByTable(const CWDistancePlanInput& input);
    void NumberPairsBySorting(const CWDistancePlanInput& input);
    void PairsToColumns(const CWRandomSelection& perm);
    void PadPairs();
    // The draws' terms numbered over all pairs of data columns, when the draws
    // use enough of them (false: the plan numbers the pairs in use instead).
    bool NumberTermsOverAllPairs(const CWDistancePlanInput& input, CWWorkerPool* pool);
    // The draws' terms as places in an all-pairs row (false: a draw's slides
    // are not of their groups, or not distinct); on the pool's threads when
    // it has several and the draws are many.
    bool NumberTermPlaces(const CWDistancePlanInput& input, CWWorkerPool* pool);
    bool NumberTermPlacesOnPool(const CWDistancePlanInput& input, CWWorkerPool& pool);
    // What placing the draws' terms reads and writes, and the placing of draws first .. end - 1.
    struct TermPlacing;
    TermPlacing PlacingOf(const CWDistancePlanInput& input);
    static unsigned PlaceDraws(const TermPlacing& p, unsigned char* used, int* lastDraw, int first, int end);
    bool NumberingFits(const CWDistancePlanInput& input) const;
    void NumberAllPairs(const CWDistancePlanInput& input);

    // Calls use(term, s, t, sum) for every term of every draw in term order:
    // term is where its pair number goes, {s, t} its slides, sum 0 (AB), 1 (AA) or 2 (BB).
    // The draws' shape and term arrays, for loops that write terms to keep in
    // locals: their stores could otherwise change the members, as far as the
    // compiler knows.
    struct DrawTerms {
        int slidesA, slidesB, draws;
        std::size_t perAB, perAA, perBB;  // terms per draw of each sum
        int* ab;                          // the terms of draw 0 of each sum
        int* aa;
        int* bb;
    };
    DrawTerms Terms()
    {
        return {slidesA,
                slidesB,
                samples,
                static_cast<std::size_t>(termsAB),
                static_cast<std::size_t>(termsAA),
                static_cast<std::size_t>(termsBB),
                drawAB.data(),
                drawAA.data(),
                drawBB.data()};
    }
    template <class Use>
    void ForEachTerm(const CWDistancePlanInput& input, Use&& use);
    int NewPair(int s, int t, double norm);

    int slides = 0;  // A + B
    int samples = 0;
    int slidesA = 0;  // slides of each group per draw
    int slidesB = 0;
    int termsAB = 0;  // terms per draw of each sum
    int termsAA = 0;
    int termsBB = 0;
    int pairs = 0;
    int stride = 0;  // pairs rounded up to whole vector lanes
    int highestColumn = 0;
    std::vector<int> pairOf;   // slide pair (s, t), s < t, at (s - 1) * slides + (t - 1); -1 when unused
                               // (empty beyond kDenseSlidePairs)
    std::vector<int> columnS;  // 0-based data columns of each distinct pair
    std::vector<int> columnT;
    std::vector<double> pairNorm;  // the normaliser of the sum the pair belongs to (1 in padding)
    std::vector<int> drawAB;       // pair of term k of draw f at f * terms + k
    std::vector<int> drawAA;
    std::vector<int> drawBB;
    bool useAllPairs = false;
    // The numbering over all pairs, kept while the slide order, the groups and
    // the normalisers stay: per slide pair (s, t) at (s - 1) * slides + (t - 1),
    // its place in an all-pairs row (16 bits, so that the table stays small in
    // cache). Places are those of data columns c < d, at
    // c * slides - c * (c + 1) / 2 + d - c - 1.
    std::vector<std::uint16_t> allPairOfSlides;
    std::vector<int> numberedPerm;  // the slide order it was made for (empty: none)
    int numberedA = 0;
    double numberedNorms[3] = {0.0, 0.0, 0.0};
    std::vector<unsigned char> pairUsed;  // all 0 between plans
    std::vector<int> lastDrawOf;          // per slide: the last draw that had it, while the terms are placed
    // Per worker of a pool, on lines of its own: the numbering it last took
    // part in, its flag of a draw that does not fit, its last draw per slide
    // (from kRegionHead) and its marks of the places in use.
    static constexpr std::size_t kRegionHead = 16;
    std::vector<int> workerRegions;
    std::size_t placingEach = 0;  // ints per region
    int placingEpoch = 0;         // numberings on a pool so far (wrapping)
    // Under the numbering over all pairs, the places in use numbered in row
    // order; the terms name places.
    int usedPairs = 0;
    std::vector<int> usedPlace;    // place in an all-pairs row of each number (the spare place in padding)
    std::vector<double> usedNorm;  // its normaliser (1 in padding)
    std::vector<int> usedReady;    // per chunk of an all-pairs row: the numbers whose quotients can be taken after it
    int number = 0;                // plans built so far
};

#endif
