#include "engine/WSpeculativeMoves.h"

#include <algorithm>

#include "engine/WSAJump.h"
#include "engine/WSimulatedAnnealing.h"
#include "stats/WRNG.h"

bool CWSpeculativeMoves::Rule::Accepts(double score, double acceptanceNumber) const
{
    if (kind == Kind::Descent) return CWISJump::Improves(score, current);
    // The annealing tests: the tolerance, then a worse proposal at its rate.
    const double proposed = CWSAJump::Snapped(score, current);
    if (proposed >= current) return true;
    const double rate = kind == Kind::AnnealingInitial
                            ? acceptanceRate
                            : CWSimulatedAnnealing::MetropolisRate(proposed, current, temperature);
    return acceptanceNumber <= rate;
}

CWSpeculativeMoves::CWSpeculativeMoves(CWWorkerPool& pool_)
    : pool(pool_),
      workers(pool_.GetThreads()),
      work([this](int worker, int first, int end) { ScoreItems(worker, first, end); }),
      makeRows([this](int, int first, int end) {
          for (int k = madeFrom + first; k < madeFrom + end; ++k)
              scorer->MakeHeldRow(makingFor->genes[unmade[k]], makingFor->rows[unmade[k]], *matrix);
      })
{
    const int threads = pool.GetThreads();
    SetRoundSizes(std::max(threads, 2), 64 * threads, 32);
}

CWSpeculativeMoves::~CWSpeculativeMoves() { FinishScoring(); }

void CWSpeculativeMoves::SetRoundSizes(int first, int most, int plain)
{
    plainRun = std::max(plain, 0);
    // A round is of at most the pool's items.
    firstSize = std::clamp(first, 1, CWWorkerPool::kMostItems);
    mostSize = std::clamp(most, firstSize, CWWorkerPool::kMostItems);
    size = firstSize;
}

int CWSpeculativeMoves::Pending() const
{
    int n = walking ? walking->count - walking->next : 0;
    if (scoring) n += scoring->count;
    if (drawn) n += drawn->count;
    return n;
}

CWSpeculativeMoves::Round* CWSpeculativeMoves::FreeRound()
{
    for (Round& r : rounds)
        if (&r != walking && &r != scoring && &r != drawn) return &r;
    return nullptr;
}

void CWSpeculativeMoves::FinishScoring()
{
    if (!scoring || scoringDone) return;
    pool.Finish();
    scoringDone = true;
    const int wantedEnd = pool.GetWantedEnd();
    scoring->cut = wantedEnd < scoring->count;
    // Every proposal before the first that the rule accepts was scored.
    scoring->firstAccepted = scoring->cut ? wantedEnd - 1 : scoring->count;
    for (Worker& w : workers) {
        scoredCount += w.scored;
        w.scored = 0;
    }
}

void CWSpeculativeMoves::Settle()
{
    if (scoring && !scoringDone) pool.Cut(-1);
    FinishScoring();
}

void CWSpeculativeMoves::GiveBack(const Round& r) { GlobalRNG() = r.before; }

void CWSpeculativeMoves::GiveBackAfter(long long used)
{
    // The rounds were drawn in the order walk, scoring, drawn. The scoring
    // round is thrown away: its items not yet handed out are not scored.
    if (scoring && !scoringDone) pool.Cut(-1);
    FinishScoring();
    // Nothing to give back when every number drawn was used (a run's rounds
    // end with it): the generator may have gone on since.
    long long n = 0;
    if (walking) n += static_cast<long long>(walking->count) * numbersEach - used;
    if (scoring) n += static_cast<long long>(scoring->count) * numbersEach;
    if (drawn) n += static_cast<long long>(drawn->count) * numbersEach;
    const Round* const earliest = walking ? walking : scoring ? scoring : drawn;
    if (earliest && n > 0) {
        CWRNG& generator = GlobalRNG();
        generator = earliest->before;
        if (earliest == walking && used > 0) {
            skipped.resize(static_cast<std::size_t>(used));
            generator.Fill(skipped.data(), static_cast<int>(used));
        }
    }
    Clear();
}

void CWSpeculativeMoves::Clear()
{
    walking = scoring = drawn = nullptr;
    scoringDone = false;
    fromRound = false;
    size = firstSize;
}

void CWSpeculativeMoves::NewRun()
{
    GiveBackAfter(walking ? static_cast<long long>(walking->next) * numbersEach : 0);
    plainLeft = 0;
    // A run accepts often at its beginning.
    shortGap = true;
    seenAtAcceptance = seen;
}

void CWSpeculativeMoves::Accepted(int taken)
{
    if (fromRound) {
        GiveBackAfter(static_cast<long long>(current) * numbersEach + taken);
        ++acceptedCount;
    }
    fromRound = false;
    const long long gap = seen - seenAtAcceptance;
    shortGap = gap <= plainRun;
    seenAtAcceptance = seen;
    size = static_cast<int>(std::clamp<long long>(gap / kGapShare, firstSize, mostSize));
}

void CWSpeculativeMoves::Draw(Round& r, int n, const CWISJump& jump, const CWCrossValidation3& cv,
                              const CWVectorArray<double>& X, const Rule& rule)
{
    r.count = n;
    r.next = 0;
    r.cut = false;
    r.rule = rule;
    r.rowsHeld = false;
    r.numbers.resize(static_cast<std::size_t>(n) * numbersEach);
    r.before = GlobalRNG();
    GlobalRNG().Fill(r.numbers.data(), n * numbersEach);
    const CWVector<int>& genePool = jump.GetGenePool();
    const CWFastDistance& fast = cv.GetFastDistance();
    // Cheap scores with every row of the pool held: the workers find their
    // proposals' swaps and rows, which would cost the walk more than the
    // numbers themselves.
    const int freeCount = jump.GetFreeCount();
    r.mapped = !dearScores && fast.GetCachedRows() >= setSize + freeCount && fast.GetHeldRows().Sees(X);
    if (r.mapped) {
        r.genePool = &genePool;
        r.freeCount = freeCount;
        r.cache = &fast.GetHeldRows();
        r.cacheGenes = r.cache->GetGenes();
        r.genes.resize(setSize);
        for (int i = 0; i < setSize; ++i) r.genes[i] = genePool[i + 1];
        r.rows.resize(setSize);
        r.rowsHeld = cv.LookUpRows(r.genes.data(), setSize, X, r.rows.data());
        return;
    }
    r.leaving.resize(n);
    r.entering.resize(n);
    r.genes.resize(static_cast<std::size_t>(setSize) + n);
    for (int i = 0; i < setSize; ++i) r.genes[i] = genePool[i + 1];
    for (int k = 0; k < n; ++k) {
        const double* const u = r.numbers.data() + static_cast<std::size_t>(k) * numbersEach;
        r.leaving[k] = jump.LeavingFor(u[0]);
        r.entering[k] = jump.EnteringFor(u[1]);
        r.genes[setSize + k] = genePool[r.entering[k]];
    }
    r.rows.resize(r.genes.size());
    // Only looked up: a round may be scored meanwhile.
    r.rowsHeld = cv.LookUpRows(r.genes.data(), static_cast<int>(r.genes.size()), X, r.rows.data());
}

int CWSpeculativeMoves::Sized(int n, int room) const
{
    // Dear scores go out one at a time: a round of whole turns of the threads
    // leaves none of them idle at its end.
    if (dearScores) {
        const int threads = pool.GetThreads();
        n = std::min((n + threads - 1) / threads * threads, CWWorkerPool::kMostItems);
    }
    return std::min(n, room);
}

void CWSpeculativeMoves::DrawNext(int left, const CWISJump& jump, const CWCrossValidation3& cv,
                                  const CWVectorArray<double>& X, const Rule& rule)
{
    const int n = Sized(size, left - Pending());
    if (n < 2) return;
    drawn = FreeRound();
    Draw(*drawn, n, jump, cv, X, rule);
    size = std::min(2 * size, mostSize);
}

void CWSpeculativeMoves::HoldPoolRows(const CWISJump& jump, CWCrossValidation3& cv, const CWVectorArray<double>& X)
{
    // Once per plan (stage 1: per subsample; stage 2: per search over all
    // pairs, whose rows outlast renewals), when the cache can hold them all.
    // Cheap scores are tried once per plan even when some rows are held (a
    // start's first score may have made those of its set): their rounds then
    // leave finding the rows to the workers.
    const CWFastDistance& fast = cv.GetFastDistance();
    const int genes = jump.GetSetSize() + jump.GetFreeCount();
    const int cached = fast.GetCachedRows();
    if (cached >= genes) return;
    if (cached > 0 && (dearScores || (&fast == poolTriedFor && fast.GetPlanNumber() == poolTriedPlan))) return;
    poolTriedFor = &fast;
    poolTriedPlan = fast.GetPlanNumber();
    if (genes < 4 * pool.GetThreads() || !cv.CanHoldRows(genes)) return;
    const CWVector<int>& genePool = jump.GetGenePool();
    Round& r = *FreeRound();
    r.genes.resize(genes);
    for (int i = 0; i < genes; ++i) r.genes[i] = genePool[i + 1];
    r.rows.resize(genes);
    if (!cv.PlaceRows(r.genes.data(), genes, X, r.rows.data(), unmade)) return;
    MakeUnmadeRows(r, cv, X, 8);
}

void CWSpeculativeMoves::MakeUnmadeRows(Round& r, CWCrossValidation3& cv, const CWVectorArray<double>& X, int block)
{
    scorer = &cv;
    matrix = &X;
    makingFor = &r;
    // In rounds of at most the pool's items, the rows from `madeFrom` on.
    const int toMake = static_cast<int>(unmade.size());
    for (int made = 0; made < toMake; made += CWWorkerPool::kMostItems) {
        madeFrom = made;
        pool.Run(std::min(toMake - made, CWWorkerPool::kMostItems), block, makeRows);
    }
    madeFrom = 0;
}

bool CWSpeculativeMoves::Score(Round& r, CWCrossValidation3& cv, const CWVectorArray<double>& X)
{
    if (!r.rowsHeld) {
        if (!cv.PlaceRows(r.genes.data(), static_cast<int>(r.genes.size()), X, r.rows.data(), unmade)) return false;
        // The rows still to be made, on the pool when they are many (a round
        // of its own, before any score reads them).
        const int toMake = static_cast<int>(unmade.size());
        if (toMake >= 2 * pool.GetThreads()) {
            MakeUnmadeRows(r, cv, X, 1);
        } else {
            for (const int i : unmade) cv.MakeHeldRow(r.genes[i], r.rows[i], X);
        }
        r.rowsHeld = true;
        RowsMoved(&r);
    }
    for (Worker& w : workers) {
        cv.FitScratch(w.scratch);
        w.set.resize(setSize);
    }
    const std::size_t lines = (static_cast<std::size_t>(r.count) + kResultsPerLine - 1) / kResultsPerLine;
    if (r.results.size() < lines) r.results.resize(lines);
    if (++stamp == 0) {  // the stamps wrapped: none is of a round now
        for (Round& other : rounds)
            for (ResultLine& line : other.results)
                for (Result& result : line.of) result.stamp = 0;
        stamp = 1;
    }
    r.stamp = stamp;
    scorer = &cv;
    matrix = &X;
    scoring = &r;
    scoringDone = false;
    // Cheap scores go out a line of results at a time (no two workers write
    // to one line); dear ones one at a time, so that the round's last
    // proposals are shared out evenly.
    // A round of few cheap scores is shared among few workers: it is done
    // sooner than the round's synchronisation among all would be.
    const int block = dearScores ? 1 : kResultsPerLine;
    const int participants = dearScores ? pool.GetThreads() : std::max(2, (r.count + 2 * block - 1) / (2 * block));
    pool.Start(r.count, block, work, participants);
    ++roundsScored;
    return true;
}

bool CWSpeculativeMoves::ScoreDrawn(CWCrossValidation3& cv, const CWVectorArray<double>& X)
{
    Round& r = *drawn;
    drawn = nullptr;
    if (Score(r, cv, X)) return true;
    GiveBack(r);
    plainLeft = r.count;
    r.count = 0;
    return false;
}

void CWSpeculativeMoves::WalkScored()
{
    FinishScoring();
    walking = scoring;
    scoring = nullptr;
}

void CWSpeculativeMoves::RowsMoved(const Round* kept)
{
    for (Round& other : rounds)
        if (&other != kept) other.rowsHeld = false;
}

bool CWSpeculativeMoves::Advance(CWISJump& jump, CWCrossValidation3& cv, const CWVectorArray<double>& X, int left,
                                 int numbersPer, const Rule& rule)
{
    // The walk round is walked through without an acceptance: the round
    // scored meanwhile is walked next, or the one drawn, scored now.
    ++seen;
    walking = nullptr;
    if (scoring)
        WalkScored();
    else if (drawn && ScoreDrawn(cv, X))
        WalkScored();
    if (!walking) {
        // Nothing drawn: a first round, drawn and scored now.
        if (plainLeft > 0) {
            --plainLeft;
            return false;
        }
        int n = std::min(size, left);
        // A round of one gains nothing, nor one that no helper shares; the
        // plain proposal also throws where it must.
        if (n < 2 || pool.GetHelpers() == 0 || !jump.CanPropose()) return false;
        if (!cv.ReadyBesideOthers(X, &pool)) {  // between rounds: the pool may make the plan
            plainLeft = n - 1;
            return false;
        }
        dearScores = static_cast<long long>(cv.GetFastDistance().GetPairs()) * jump.GetSetSize() >= kDearScore;
        // Soon after an acceptance that came soon after the one before, the
        // next is likely near too: a round of cheap scores would cost more
        // than the plain proposals up to it.
        if (shortGap) {
            shortGap = false;
            if (plainRun > 0 && !dearScores) {
                plainLeft = plainRun - 1;
                return false;
            }
        }
        n = Sized(size, left);
        numbersEach = numbersPer;
        setSize = jump.GetSetSize();
        HoldPoolRows(jump, cv, X);
        drawn = FreeRound();
        Draw(*drawn, n, jump, cv, X, rule);
        if (!ScoreDrawn(cv, X)) {
            --plainLeft;  // this proposal is the first of them
            return false;
        }
        size = std::min(2 * size, mostSize);
        // The next round is drawn while this one is scored.
        DrawNext(left, jump, cv, X, rule);
        WalkScored();
    }
    // Once the walk round cannot end the rounds, the next round is scored
    // while this one is walked, and the one after it drawn meanwhile.
    if (!walking->cut) {
        if (!drawn) DrawNext(left, jump, cv, X, rule);
        if (drawn && ScoreDrawn(cv, X)) DrawNext(left, jump, cv, X, rule);
    }
    Round* const w = walking;
    current = w->next++;
    fromRound = true;
    ++walkedCount;
    return true;
}

void CWSpeculativeMoves::ScoreItems(int worker, int first, int end)
{
    Round& r = *scoring;
    Worker& mine = workers[worker];
    std::vector<const double*>& set = mine.set;
    if (mine.setOf != r.stamp) {
        std::copy(r.rows.begin(), r.rows.begin() + setSize, set.begin());
        mine.setOf = r.stamp;
    }
    for (int k = first; k < end; ++k) {
        if (!pool.Wanted(k)) return;
        int position;
        const double* row;
        if (r.mapped) {
            const double* const u = r.numbers.data() + static_cast<std::size_t>(k) * numbersEach;
            position = CWISJump::LeavingFor(u[0], setSize) - 1;
            row = r.HeldRowOf((*r.genePool)[CWISJump::EnteringFor(u[1], setSize, r.freeCount)]);
            if (!row) {
                // Not held after all: the walk scores it, and the round ends there.
                pool.Cut(k);
                return;
            }
        } else {
            position = r.leaving[k] - 1;
            row = r.rows[setSize + k];
        }
        set[position] = row;
        const double score = scorer->ScoreHeldRows(set.data(), setSize, mine.scratch);
        set[position] = r.rows[position];
        ++mine.scored;
        Result& result = r.ResultOf(k);
        result.score = score;
        result.stamp = r.stamp;
        if (r.rule.Accepts(score, numbersEach > 2 ? r.numbers[static_cast<std::size_t>(k) * numbersEach + 2] : 0.0))
            pool.Cut(k);
    }
}

double CWSpeculativeMoves::ScoreHere()
{
    // Not scored by its round (the workers' rule ended it earlier than the
    // walk, or a mapped round met a row not held): scored on this thread once
    // no round is scored, from held rows (made again when the walk lists the
    // rows), or else by the plain score of the set.
    FinishScoring();
    Round& r = *walking;
    if (!r.mapped && !r.rowsHeld) {
        r.rowsHeld = scorer->HoldRows(r.genes.data(), static_cast<int>(r.genes.size()), *matrix, r.rows.data());
        RowsMoved(&r);
    }
    const int leaving = GetLeaving();
    const int gene = r.mapped ? (*r.genePool)[GetEntering()] : r.genes[setSize + current];
    const double* const row = !r.rowsHeld ? nullptr : r.mapped ? r.HeldRowOf(gene) : r.rows[setSize + current];
    Result& result = r.ResultOf(current);
    if (row) {
        Worker& mine = workers[0];
        std::copy(r.rows.begin(), r.rows.begin() + setSize, mine.set.begin());
        mine.set[leaving - 1] = row;
        mine.setOf = 0;
        result.score = scorer->ScoreHeldRows(mine.set.data(), setSize, mine.scratch);
    } else {
        // The plain score may make rows: those of every round are found again.
        CWVector<int> set(setSize);
        for (int i = 1; i <= setSize; ++i) set[i] = r.genes[i - 1];
        set[leaving] = gene;
        result.score = scorer->CalculateDistance(set, *matrix);
        RowsMoved(nullptr);
    }
    result.stamp = r.stamp;
    ++scoredCount;
    return result.score;
}
