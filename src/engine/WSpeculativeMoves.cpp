#include "engine/WSpeculativeMoves.h"

#include <algorithm>

#include "stats/WRNG.h"

CWSpeculativeMoves::CWSpeculativeMoves(CWWorkerPool& pool_)
    : pool(pool_),
      workers(pool_.GetThreads()),
      work([this](int worker, int first, int end) { Score(worker, first, end); }),
      makeRows([this](int, int first, int end) {
          for (int k = first; k < end; ++k) scorer->MakeHeldRow(genes[unmade[k]], rows[unmade[k]], *matrix);
      })
{
    const int threads = pool.GetThreads();
    SetRoundSizes(std::max(threads, 2), 64 * threads);
}

void CWSpeculativeMoves::SetRoundSizes(int first, int most)
{
    firstSize = std::max(first, 1);
    mostSize = std::max(most, firstSize);
    size = firstSize;
    grow = false;
}

void CWSpeculativeMoves::NewRun()
{
    if (next < count) GiveBack((count - next) * numbersEach);
    count = next = 0;
    size = firstSize;
    grow = false;
    plainLeft = 0;
    fromRound = false;
}

void CWSpeculativeMoves::GiveBack(int n)
{
    CWRNG& generator = GlobalRNG();
    for (int k = 0; k < n; ++k) generator.Back();
}

bool CWSpeculativeMoves::NextRound(CWISJump& jump, CWCrossValidation3& cv, const CWVectorArray<double>& X, int left,
                                   int numbersPer, const EndsRound& endsRound)
{
    if (grow) size = std::min(2 * size, mostSize);
    grow = false;
    if (plainLeft > 0) {
        --plainLeft;
        return false;
    }
    const int n = std::min(size, left);
    // A round of one gains nothing; the plain proposal also throws where it must.
    if (n < 2 || !jump.CanPropose()) return false;
    if (!cv.ReadyBesideOthers(X)) {
        plainLeft = n - 1;
        return false;
    }

    // The round's numbers, then its swaps and the genes they bring in.
    numbersEach = numbersPer;
    numbers.resize(static_cast<std::size_t>(n) * numbersEach);
    GlobalRNG().Fill(numbers.data(), n * numbersEach);
    setSize = jump.GetSetSize();
    const CWVector<int>& genePool = jump.GetGenePool();
    leaving.resize(n);
    entering.resize(n);
    genes.resize(static_cast<std::size_t>(setSize) + n);
    for (int i = 0; i < setSize; ++i) genes[i] = genePool[i + 1];
    for (int r = 0; r < n; ++r) {
        const double* const u = numbers.data() + static_cast<std::size_t>(r) * numbersEach;
        leaving[r] = jump.LeavingFor(u[0]);
        entering[r] = jump.EnteringFor(u[1]);
        genes[setSize + r] = genePool[entering[r]];
    }
    rows.resize(genes.size());
    if (!cv.PlaceRows(genes.data(), static_cast<int>(genes.size()), X, rows.data(), unmade)) {
        GiveBack(n * numbersEach);
        plainLeft = n - 1;
        return false;
    }
    // The rows still to be made, on the pool when they are many (a round of
    // its own, before any score reads them).
    const int toMake = static_cast<int>(unmade.size());
    if (toMake >= 4 * pool.GetThreads()) {
        scorer = &cv;
        matrix = &X;
        pool.Run(toMake, makeRows);
    } else {
        for (const int i : unmade) cv.MakeHeldRow(genes[i], rows[i], X);
    }
    for (Worker& w : workers) {
        cv.FitScratch(w.scratch);
        w.set.resize(setSize);
    }
    if (results.size() < static_cast<std::size_t>(n)) results.resize(n);
    if (++stamp == 0) {  // the stamps wrapped: none is of this round
        for (Result& r : results) r.stamp = 0;
        stamp = 1;
    }
    scorer = &cv;
    ends = &endsRound;

    pool.Run(n, work);
    ++rounds;
    for (int r = 0; r < n; ++r) scoredCount += results[r].stamp == stamp;
    count = n;
    current = 0;
    next = 1;
    grow = true;
    fromRound = true;
    ++walkedCount;
    return true;
}

void CWSpeculativeMoves::Score(int worker, int first, int end)
{
    Worker& mine = workers[worker];
    std::vector<const double*>& set = mine.set;
    std::copy(rows.begin(), rows.begin() + setSize, set.begin());
    for (int r = first; r < end; ++r) {
        if (!pool.Wanted(r)) return;
        const int position = leaving[r] - 1;
        set[position] = rows[setSize + r];
        const double score = scorer->ScoreHeldRows(set.data(), setSize, mine.scratch);
        set[position] = rows[position];
        results[r].score = score;
        results[r].stamp = stamp;
        if ((*ends)(score, numbersEach > 2 ? numbers[static_cast<std::size_t>(r) * numbersEach + 2] : 0.0)) pool.Cut(r);
    }
}

double CWSpeculativeMoves::ScoreHere()
{
    // Not scored by the round (its rule ended it earlier than the walk): the
    // rows are still held.
    Result& result = results[current];
    Worker& mine = workers[0];
    std::copy(rows.begin(), rows.begin() + setSize, mine.set.begin());
    mine.set[leaving[current] - 1] = rows[setSize + current];
    result.score = scorer->ScoreHeldRows(mine.set.data(), setSize, mine.scratch);
    result.stamp = stamp;
    ++scoredCount;
    return result.score;
}

void CWSpeculativeMoves::Accepted(int taken)
{
    if (fromRound) {
        const int used = current * numbersEach + taken;
        GiveBack(count * numbersEach - used);
        count = next = 0;
    }
    size = firstSize;
    grow = false;
    fromRound = false;
}
