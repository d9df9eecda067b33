#include "stats/WDistancePlan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "stats/WDistanceKernels.h"
#include "support/WWorkerPool.h"

std::size_t CWDistancePlan::GetBytes() const
{
    return (pairOf.capacity() + drawAB.capacity() + drawAA.capacity() + drawBB.capacity() + columnS.capacity() +
            columnT.capacity() + numberedPerm.capacity() + usedPlace.capacity() + usedReady.capacity() +
            lastDrawOf.capacity() + workerRegions.capacity()) *
               sizeof(int) +
           allPairOfSlides.capacity() * sizeof(std::uint16_t) + pairUsed.capacity() +
           (pairNorm.capacity() + usedNorm.capacity()) * sizeof(double);
}

std::vector<int> CWDistancePlan::GetNumbers() const
{
    std::vector<int> numbers(drawAB);
    numbers.insert(numbers.end(), drawAA.begin(), drawAA.end());
    numbers.insert(numbers.end(), drawBB.begin(), drawBB.end());
    if (useAllPairs) {
        numbers.push_back(usedPairs);
        numbers.insert(numbers.end(), usedPlace.begin(), usedPlace.begin() + usedPairs);
        numbers.insert(numbers.end(), usedReady.begin(), usedReady.end());
    } else {
        numbers.insert(numbers.end(), columnS.begin(), columnS.end());
        numbers.insert(numbers.end(), columnT.begin(), columnT.end());
    }
    return numbers;
}

void CWDistancePlan::Build(const CWDistancePlanInput& input, CWWorkerPool* pool)
{
    SizeDraws(input);
    useAllPairs = NumberTermsOverAllPairs(input, pool);
    if (!useAllPairs) {
        columnS.clear();
        columnT.clear();
        pairNorm.clear();
        if (static_cast<std::size_t>(slides) * slides <= kDenseSlidePairs)
            NumberPairsByTable(input);
        else
            NumberPairsBySorting(input);
        PairsToColumns(input.perm);
        PadPairs();
    }
    ++number;
}

bool CWDistancePlan::KeepsAllPairs(long long pairs, int slides)
{
    // Worth it when the plan uses at least half of all pairs, and an all-pairs
    // row stays small (at most 2^16 pairs, some 360 slides).
    const long long all = static_cast<long long>(slides) * (slides - 1) / 2;
    return all > 0 && all <= (1 << 16) && 2 * pairs >= all;
}

bool CWDistancePlan::NumberTermsOverAllPairs(const CWDistancePlanInput& input, CWWorkerPool* pool)
{
    // Draws using most slide pairs are numbered over all pairs of data columns:
    // the rows are then those over all pairs, which neither the draws nor the
    // slide order change, and a renewal only writes the draws' terms anew.
    const long long all = static_cast<long long>(slides) * (slides - 1) / 2;
    const long long terms = static_cast<long long>(drawAB.size()) + drawAA.size() + drawBB.size();
    if (static_cast<std::size_t>(slides) * slides > kDenseSlidePairs || !KeepsAllPairs(std::min(all, terms), slides))
        return false;
    if (!NumberingFits(input)) NumberAllPairs(input);
    if (!NumberTermPlaces(input, pool)) return false;
    // Roots and quotients are taken for the places in use only, in row order,
    // and stored back at their places, which the terms name. After the sums
    // of chunk c of a row, the whole groups of lanes numbered so far are ready.
    const int lanes = CWDistanceKernels::kLanes;
    const int chunk = CWDistanceKernels::kChunk;
    const int places = static_cast<int>(pairUsed.size());
    const int width = (places + lanes - 1) / lanes * lanes;
    const int chunks = width / chunk + 1;
    const std::size_t room = static_cast<std::size_t>(places) + CWDistanceKernels::kNumberingSlack;
    if (usedPlace.size() < room) {
        usedPlace.resize(room);
        usedNorm.resize(room);
    }
    usedReady.resize(chunks);
    int* const placeOf = usedPlace.data();
    double* const normOf = usedNorm.data();
    const int inUse = CWDistanceKernels::NumberPlacesInUse(pairUsed.data(), pairNorm.data(), places, placeOf, normOf,
                                                           usedReady.data());
    std::fill(pairUsed.begin(), pairUsed.end(), 0);
    if (!KeepsAllPairs(inUse, slides)) return false;
    usedPairs = inUse;
    const int usedWidth = (inUse + lanes - 1) / lanes * lanes;
    for (int k = inUse; k < usedWidth; ++k) {  // padding roots the spare place beyond the row, over 1
        placeOf[k] = width;
        normOf[k] = 1.0;
    }
    for (int c = (places - 1) / chunk; c < chunks; ++c) usedReady[c] = usedWidth;

    pairs = static_cast<int>(all);
    stride = width;
    highestColumn = 0;
    for (int s = 1; s <= slides; ++s) highestColumn = std::max(highestColumn, input.perm[s]);
    return true;
}

// What placing the draws' terms reads and writes: the table of places per
// slide pair, the groups' bounds, the draws and their terms.
struct CWDistancePlan::TermPlacing {
    const std::uint16_t* table;
    int width;  // slides
    unsigned groupA;
    unsigned groupB;
    int nA;
    int nB;
    const CWRandomSelection* selectionsA;
    const CWRandomSelection* selectionsB;
    int* ab;
    int* aa;
    int* bb;
    std::size_t perAB;
    std::size_t perAA;
    std::size_t perBB;
};

// Draws first .. end - 1, their places marked in used; nonzero when one does
// not fit (whose terms and those of the draws after it are left unwritten).
// The numbering's sums are those of the slides' groups: a draw fits when its
// slides of A lie in 1..A and those of B in A+1..A+B, each once; checked per
// draw without branches (lastDraw[s] is the last draw that had slide s;
// index 0 takes a slide out of range), so that a term costs a lookup and two
// stores. A loop of its own rather than ForEachTerm: the table row of a slide
// of A is found once for its AB and AA terms (through ForEachTerm the plan
// took 7 % longer).
unsigned CWDistancePlan::PlaceDraws(const TermPlacing& p, unsigned char* const used, int* const lastDraw, int first,
                                    int end)
{
    const std::uint16_t* const table = p.table;
    const int width = p.width;
    const int nA = p.nA;
    const int nB = p.nB;
    unsigned wrong = 0;
    for (int f = first; f < end; ++f) {
        const int* const a = p.selectionsA[f].Data();  // the draw's slides are the first entries
        const int* const b = p.selectionsB[f].Data();
        const int stamp = f + 1;
        for (int i = 0; i < nA; ++i) {
            const bool in = static_cast<unsigned>(a[i] - 1) < p.groupA;
            const int k = in ? a[i] : 0;
            wrong |= static_cast<unsigned>(!in) | static_cast<unsigned>(lastDraw[k] == stamp);
            lastDraw[k] = stamp;
        }
        for (int j = 0; j < nB; ++j) {
            const bool in = static_cast<unsigned>(b[j] - 1) - p.groupA < p.groupB;
            const int k = in ? b[j] : 0;
            wrong |= static_cast<unsigned>(!in) | static_cast<unsigned>(lastDraw[k] == stamp);
            lastDraw[k] = stamp;
        }
        if (wrong != 0) break;
        int* ab = p.ab + f * p.perAB;
        int* aa = p.aa + f * p.perAA;
        int* bb = p.bb + f * p.perBB;
        for (int i = 0; i < nA; ++i) {
            const std::uint16_t* const row = table + static_cast<std::size_t>(a[i] - 1) * width - 1;
            for (int j = 0; j < nB; ++j) {
                const int place = row[b[j]];
                *ab++ = place;
                used[place] = 1;
            }
            for (int j = 0; j < i; ++j) {
                const int place = row[a[j]];
                *aa++ = place;
                used[place] = 1;
            }
        }
        for (int i = 0; i < nB; ++i) {
            const std::uint16_t* const row = table + static_cast<std::size_t>(b[i] - 1) * width - 1;
            for (int j = 0; j < i; ++j) {
                const int place = row[b[j]];
                *bb++ = place;
                used[place] = 1;
            }
        }
    }
    return wrong;
}

CWDistancePlan::TermPlacing CWDistancePlan::PlacingOf(const CWDistancePlanInput& input)
{
    const DrawTerms d = Terms();
    return {allPairOfSlides.data(),
            slides,
            static_cast<unsigned>(input.A),
            static_cast<unsigned>(slides - input.A),
            d.slidesA,
            d.slidesB,
            input.selectionsA.data(),
            input.selectionsB.data(),
            d.ab,
            d.aa,
            d.bb,
            d.perAB,
            d.perAA,
            d.perBB};
}

bool CWDistancePlan::NumberTermPlaces(const CWDistancePlanInput& input, CWWorkerPool* pool)
{
    // Each term's place in an all-pairs row, and the places in use marked.
    if (pool && pool->GetThreads() > 1 && samples >= 2 * pool->GetThreads())
        return NumberTermPlacesOnPool(input, *pool);
    lastDrawOf.assign(static_cast<std::size_t>(slides) + 1, 0);
    const unsigned wrong = PlaceDraws(PlacingOf(input), pairUsed.data(), lastDrawOf.data(), 0, samples);
    if (wrong != 0) std::fill(pairUsed.begin(), pairUsed.end(), 0);
    return wrong == 0;
}

bool CWDistancePlan::NumberTermPlacesOnPool(const CWDistancePlanInput& input, CWWorkerPool& pool)
{
    // Each draw is placed by one worker, into its own terms; each worker
    // marks the places in use and keeps its last draws per slide in a region
    // of its own (whole lines apart: at kRegionHead its last draws, then its
    // marks), which it clears when it first takes part in a numbering. The
    // marks of those that took part are combined after: the plan of one.
    const int threads = pool.GetThreads();
    const std::size_t places = pairUsed.size();
    const std::size_t marksAt = (kRegionHead + static_cast<std::size_t>(slides) + 1 + 15) / 16 * 16;
    const std::size_t each = (marksAt + (places + 3) / 4 + 15) / 16 * 16;
    if (++placingEpoch == 0 || placingEach != each || workerRegions.size() != each * threads) {
        placingEpoch = 1;  // regions of another shape, or epochs wrapped: none is of this numbering
        placingEach = each;
        workerRegions.assign(each * threads, 0);
    }
    struct Round {
        TermPlacing p;
        int* regions;
        std::size_t each;
        std::size_t marksAt;
        std::size_t places;
        int epoch;
        int offset;
    } round{PlacingOf(input), workerRegions.data(), each, marksAt, places, placingEpoch, 0};
    const CWWorkerPool::Work work = [&round](int worker, int first, int end) {
        int* const mine = round.regions + static_cast<std::size_t>(worker) * round.each;
        int* const lastDraw = mine + kRegionHead;
        auto* const marks = reinterpret_cast<unsigned char*>(mine + round.marksAt);
        if (mine[0] != round.epoch) {
            mine[0] = round.epoch;
            mine[1] = 0;
            std::fill(lastDraw, lastDraw + round.p.width + 1, 0);
            std::fill(marks, marks + round.places, 0);
        }
        if (mine[1] != 0) return;  // a draw of its own did not fit: the plan is not made
        mine[1] = static_cast<int>(PlaceDraws(round.p, marks, lastDraw, round.offset + first, round.offset + end) != 0);
    };
    // About two blocks a worker, so that one who comes late is made up for by the others.
    for (int done = 0; done < samples; done += CWWorkerPool::kMostItems) {
        const int items = std::min(samples - done, CWWorkerPool::kMostItems);
        const int block = std::clamp(items / (2 * threads), 1, 255);
        round.offset = done;
        pool.Run(items, block, work);
    }
    bool wrong = false;
    for (int w = 0; w < threads; ++w) {
        const int* const region = workerRegions.data() + static_cast<std::size_t>(w) * each;
        wrong = wrong || (region[0] == placingEpoch && region[1] != 0);
    }
    if (wrong) return false;  // pairUsed is left all 0
    // Eight marks at a time (the regions hold whole lines of them).
    unsigned char* const used = pairUsed.data();
    const std::size_t whole = places / 8 * 8;
    for (int w = 0; w < threads; ++w) {
        const int* const region = workerRegions.data() + static_cast<std::size_t>(w) * each;
        if (region[0] != placingEpoch) continue;
        const unsigned char* const marks = reinterpret_cast<const unsigned char*>(region + marksAt);
        for (std::size_t q = 0; q < whole; q += 8) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, used + q, 8);
            std::memcpy(&y, marks + q, 8);
            x |= y;
            std::memcpy(used + q, &x, 8);
        }
        for (std::size_t q = whole; q < places; ++q) used[q] |= marks[q];
    }
    return true;
}

bool CWDistancePlan::NumberingFits(const CWDistancePlanInput& input) const
{
    if (numberedPerm.size() != static_cast<std::size_t>(slides) || numberedA != input.A ||
        numberedNorms[0] != input.normAB || numberedNorms[1] != input.normAA || numberedNorms[2] != input.normBB)
        return false;
    for (int s = 1; s <= slides; ++s)
        if (numberedPerm[s - 1] != input.perm[s]) return false;
    return true;
}

void CWDistancePlan::NumberAllPairs(const CWDistancePlanInput& input)
{
    // Slide pair (s, t), in either order, at (s - 1) * slides + (t - 1): the
    // place of its data columns c < d in an all-pairs row (below 2^16, as
    // KeepsAllPairs allows; 0 for s = t, which no draw has). The normaliser of
    // a place is that of the sum its slides' groups give (AB, AA or BB).
    const int all = slides * (slides - 1) / 2;
    const int lanes = CWDistanceKernels::kLanes;
    const int width = (all + lanes - 1) / lanes * lanes;
    const double norms[3] = {input.normAB, input.normAA, input.normBB};
    numberedPerm.resize(slides);
    for (int s = 1; s <= slides; ++s) numberedPerm[s - 1] = input.perm[s];
    numberedA = input.A;
    numberedNorms[0] = input.normAB;
    numberedNorms[1] = input.normAA;
    numberedNorms[2] = input.normBB;
    allPairOfSlides.assign(static_cast<std::size_t>(slides) * slides, 0);
    pairNorm.assign(width, 1.0);
    pairUsed.assign(all, 0);
    columnS.clear();
    columnT.clear();
    for (int s = 1; s <= slides; ++s)
        for (int t = s + 1; t <= slides; ++t) {
            const int cs = input.perm[s] - 1;
            const int ct = input.perm[t] - 1;
            const int c = std::min(cs, ct);
            const int d = std::max(cs, ct);
            const int place = c * slides - c * (c + 1) / 2 + d - c - 1;
            const bool inA = s <= input.A;
            const bool tInA = t <= input.A;
            const int sum = inA != tInA ? 0 : inA ? 1 : 2;
            const auto entry = static_cast<std::uint16_t>(place);
            allPairOfSlides[static_cast<std::size_t>(s - 1) * slides + (t - 1)] = entry;
            allPairOfSlides[static_cast<std::size_t>(t - 1) * slides + (s - 1)] = entry;
            pairNorm[place] = norms[sum];
        }
}

void CWDistancePlan::SizeDraws(const CWDistancePlanInput& input)
{
    slides = input.A + input.B;
    samples = std::max(input.samples, 0);
    slidesA = std::max(input.slidesA, 0);
    slidesB = std::max(input.slidesB, 0);
    termsAB = slidesA * slidesB;
    termsAA = slidesA * (slidesA - 1) / 2;
    termsBB = slidesB * (slidesB - 1) / 2;
    drawAB.resize(static_cast<std::size_t>(samples) * termsAB);
    drawAA.resize(static_cast<std::size_t>(samples) * termsAA);
    drawBB.resize(static_cast<std::size_t>(samples) * termsBB);
}

template <class Use>
void CWDistancePlan::ForEachTerm(const CWDistancePlanInput& input, Use&& use)
{
    const DrawTerms d = Terms();  // use() writes through pointers
    for (int f = 0; f < d.draws; ++f) {
        const int* const a = input.selectionsA[f].Data();  // a draw's slides are its selection's first entries
        const int* const b = input.selectionsB[f].Data();
        int* ab = d.ab + f * d.perAB;
        int* aa = d.aa + f * d.perAA;
        int* bb = d.bb + f * d.perBB;
        const int nA = d.slidesA;
        const int nB = d.slidesB;
        for (int i = 0; i < nA; ++i)
            for (int j = 0; j < nB; ++j) use(*ab++, a[i], b[j], 0);
        for (int i = 0; i < nA; ++i)
            for (int j = 0; j < i; ++j) use(*aa++, a[i], a[j], 1);
        for (int i = 0; i < nB; ++i)
            for (int j = 0; j < i; ++j) use(*bb++, b[i], b[j], 2);
    }
}

int CWDistancePlan::NewPair(int s, int t, double norm)
{
    columnS.push_back(s);
    columnT.push_back(t);
    pairNorm.push_back(norm);
    return static_cast<int>(columnS.size()) - 1;
}

void CWDistancePlan::NumberPairsByTable(const CWDistancePlanInput& input)
{
    // Number of the pair {s, t}; a pair seen for the first time gets the next
    // one. Without branches on whether a pair is new (half of them are, at
    // random): every term writes its pair at the next number, which only a
    // new pair keeps.
    const double norms[3] = {input.normAB, input.normAA, input.normBB};
    // The table is all -1 between plans: the entries used are reset at the end.
    if (pairOf.size() != static_cast<std::size_t>(slides) * slides)
        pairOf.assign(static_cast<std::size_t>(slides) * slides, -1);
    const std::size_t most = drawAB.size() + drawAA.size() + drawBB.size() + 1;
    columnS.resize(most);
    columnT.resize(most);
    pairNorm.resize(most);
    int* const table = pairOf.data();
    int* const s0 = columnS.data();
    int* const t0 = columnT.data();
    double* const n0 = pairNorm.data();
    const int width = slides;
    int count = 0;
    ForEachTerm(input, [&](int& term, int s, int t, int sum) {
        const int lo = s < t ? s : t;
        const int hi = s < t ? t : s;
        int& id = table[static_cast<std::size_t>(lo - 1) * width + (hi - 1)];
        const int seen = id;
        const int fresh = seen < 0;
        s0[count] = lo;
        t0[count] = hi;
        n0[count] = norms[sum];
        const int number = fresh ? count : seen;
        id = number;
        term = number;
        count += fresh;
    });
    columnS.resize(count);
    columnT.resize(count);
    pairNorm.resize(count);
    for (int p = 0; p < count; ++p) table[static_cast<std::size_t>(s0[p] - 1) * width + (t0[p] - 1)] = -1;
}

void CWDistancePlan::NumberPairsBySorting(const CWDistancePlanInput& input)
{
    // Too many slides for a table of all pairs: the pairs in use, sorted,
    // numbered by their rank. Storage grows with the terms, not the slides.
    const double norms[3] = {input.normAB, input.normAA, input.normBB};
    pairOf.clear();
    pairOf.shrink_to_fit();
    auto key = [](int s, int t, int sum) {
        const std::uint64_t lo = static_cast<std::uint32_t>(s < t ? s : t);
        const std::uint64_t hi = static_cast<std::uint32_t>(s < t ? t : s);
        return lo << 33 | hi << 2 | static_cast<std::uint64_t>(sum);
    };
    std::vector<std::uint64_t> keys;
    keys.reserve(drawAB.size() + drawAA.size() + drawBB.size());
    ForEachTerm(input, [&keys, &key](int&, int s, int t, int sum) { keys.push_back(key(s, t, sum)); });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const std::uint64_t k : keys)
        NewPair(static_cast<int>(k >> 33), static_cast<int>(k >> 2 & 0x7fffffffu), norms[k & 3]);
    ForEachTerm(input, [&keys, &key](int& term, int s, int t, int sum) {
        term = static_cast<int>(std::lower_bound(keys.begin(), keys.end(), key(s, t, sum)) - keys.begin());
    });
}

void CWDistancePlan::PairsToColumns(const CWRandomSelection& perm)
{
    // Slide numbers become 0-based data columns through the permutation.
    pairs = static_cast<int>(columnS.size());
    highestColumn = 0;
    for (int p = 0; p < pairs; ++p) {
        columnS[p] = perm[columnS[p]];
        columnT[p] = perm[columnT[p]];
        highestColumn = std::max({highestColumn, columnS[p], columnT[p]});
        columnS[p] -= 1;
        columnT[p] -= 1;
    }
}

void CWDistancePlan::PadPairs()
{
    // Rows and sums padded to whole vector lanes; padding lanes divide 0 by 1.
    const int lanes = CWDistanceKernels::kLanes;
    stride = (pairs + lanes - 1) / lanes * lanes;
    pairNorm.resize(stride, 1.0);
    numberedPerm.clear();  // pairNorm and columnS now belong to this plan
}

double CWDistancePlan::SumDraws(const double* q) const
{
    double total = 0.0;
    int f = 0;
    // Four draws side by side: independent sums, each in its own order.
    for (; f + 4 <= samples; f += 4) {
        double ab[4];
        double aa[4];
        double bb[4];
        CWDistanceKernels::SumFour(q, drawAB.data() + static_cast<std::size_t>(f) * termsAB, termsAB, ab);
        CWDistanceKernels::SumFour(q, drawAA.data() + static_cast<std::size_t>(f) * termsAA, termsAA, aa);
        CWDistanceKernels::SumFour(q, drawBB.data() + static_cast<std::size_t>(f) * termsBB, termsBB, bb);
        for (int d = 0; d < 4; ++d) {
            const double score = (ab[d] - aa[d] - bb[d]) * 2.0;
            total += score / samples;
        }
    }
    for (; f < samples; ++f) {
        const double sAB = CWDistanceKernels::SumOne(q, drawAB.data() + static_cast<std::size_t>(f) * termsAB, termsAB);
        const double sAA = CWDistanceKernels::SumOne(q, drawAA.data() + static_cast<std::size_t>(f) * termsAA, termsAA);
        const double sBB = CWDistanceKernels::SumOne(q, drawBB.data() + static_cast<std::size_t>(f) * termsBB, termsBB);
        const double score = (sAB - sAA - sBB) * 2.0;
        total += score / samples;
    }
    return total;
}
