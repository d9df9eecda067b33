#include "engine/WSpeculativeMoves.h"

#include <algorithm>

#include "stats/WRNG.h"

CWSpeculativeMoves::CWSpeculativeMoves(CWWorkerPool& pool_)
    : pool(pool_),
      workers(pool_.GetThreads()),
      work([this](int worker, int first, int end) { Score(worker, first, end); })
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

bool CWSpeculativeMoves::Next(CWISJump& jump, CWCrossValidation3& cv, const CWVectorArray<double>& X, int left,
                              int numbersPer, const EndsRound& endsRound)
{
    fromRound = next < count;
    if (fromRound) {
        current = next++;
        ++walkedCount;
        return true;
    }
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
    if (!cv.HoldRows(genes.data(), static_cast<int>(genes.size()), X, rows.data())) {
        GiveBack(n * numbersEach);
        plainLeft = n - 1;
        return false;
    }
    for (Worker& w : workers) {
        cv.FitScratch(w.scratch);
        w.set.resize(setSize);
    }
    results.assign(n, Result{0.0, false});
    scorer = &cv;
    ends = &endsRound;

    const int threads = pool.GetThreads();
    pool.Run(n, std::clamp(n / (4 * threads), 1, 8), work);
    ++rounds;
    for (int r = 0; r < n; ++r) scoredCount += results[r].scored;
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
        results[r].scored = true;
        if ((*ends)(score, numbersEach > 2 ? numbers[static_cast<std::size_t>(r) * numbersEach + 2] : 0.0)) pool.Cut(r);
    }
}

double CWSpeculativeMoves::GetScore()
{
    Result& result = results[current];
    if (!result.scored) {
        // Not scored by the round (its rule ended it earlier than the walk):
        // the rows are still held, so this thread scores it.
        Worker& mine = workers[0];
        std::copy(rows.begin(), rows.begin() + setSize, mine.set.begin());
        mine.set[leaving[current] - 1] = rows[setSize + current];
        result.score = scorer->ScoreHeldRows(mine.set.data(), setSize, mine.scratch);
        result.scored = true;
        ++scoredCount;
    }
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
