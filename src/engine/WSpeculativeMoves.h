#ifndef ORVEX_ENGINE_WSPECULATIVEMOVES_H
#define ORVEX_ENGINE_WSPECULATIVEMOVES_H

#include <algorithm>
#include <vector>

#include "data/WVectorArray.h"
#include "engine/WISJump.h"
#include "stats/WCrossValidation3.h"
#include "stats/WFastDistance.h"
#include "stats/WRNG.h"
#include "support/WWorkerPool.h"

// A search loop's upcoming swap proposals, drawn ahead and scored side by
// side. Between two accepted swaps nothing that a proposal or its score
// depends on changes (the gene pool and its order, the current set and
// value, the draws and the slide order), and a proposal that is not accepted
// takes a fixed count of numbers: so the thread that runs the loop draws a
// round of upcoming proposals from the generator's sequence (per proposal
// the two numbers of the swap and, in annealing, the number of its
// acceptance test), makes the rows they need, and the pool's threads score
// them. The loop walks them in order with its engine's own rule; the first
// accepted proposal ends the rounds, and the numbers drawn after those it
// took are given back, so that the generator is where the sequential loop
// has it. Workers draw no number and only read the plan, the rows and the
// round.
//
// Rounds overlap: while the pool scores one, the loop's thread draws the
// next and walks the one before. A round is scored only once no proposal
// before it can end the rounds (the workers found none that the rule
// accepts), and its rows are made before it is scored: no row is made,
// moved or evicted while a round is scored. After an acceptance the rounds
// start at as many proposals as there were since the one before (small at
// the start of a run) and double up to a limit, so that the scores thrown away
// stay a small part of the work and a long stretch without an acceptance
// takes few rounds; they never go past the end of a run or of an annealing
// stage. Cheap proposals soon after an acceptance that came soon after the
// one before (as at the start of a run, where descent accepts every dozen
// proposals or so) are made the plain way: a round of them would cost more
// in synchronisation than the proposals up to the next acceptance.
class CWSpeculativeMoves {
public:
    // The engine's acceptance rule with the values it reads, which stay
    // between two acceptances (and within an annealing stage).
    struct Rule {
        enum class Kind { Descent, AnnealingInitial, AnnealingStage };
        Kind kind = Kind::Descent;
        double current = 0.0;
        double acceptanceRate = 0.0;  // of the initial stage
        double temperature = 0.0;     // of a stage
        // Whether a proposal of this score, with this acceptance number, is accepted.
        bool Accepts(double score, double acceptanceNumber) const;
    };

    explicit CWSpeculativeMoves(CWWorkerPool& pool);
    ~CWSpeculativeMoves();
    CWSpeculativeMoves(const CWSpeculativeMoves&) = delete;
    CWSpeculativeMoves& operator=(const CWSpeculativeMoves&) = delete;

    // Rounds of at least `first` proposals, at most `most`; `plain`: the
    // proposals made the plain way after an acceptance that came within as
    // many of the one before it (or at the start of a run), when their
    // scores are cheap (0: none).
    void SetRoundSizes(int first, int most, int plain = 0);
    // Whether a thread is there to score beside the loop's (the loops take
    // their proposals the plain way when none is).
    bool HasHelpers() const { return pool.GetHelpers() > 0; }

    // A new run begins: the next round is a small one.
    void NewRun();

    // The next proposal of jump, from a round: true with its swap, score and
    // acceptance number here; false when it is made the plain way
    // (TryToJump), when no round can be scored side by side (no swap to
    // propose, a score not of the fast path, rows the cache cannot hold at
    // once). `left`: the proposals left in the run or the stage, this one
    // included; `numbers`: the numbers a proposal takes when it is not
    // accepted (2, or 3 with an acceptance test); `rule`: the engine's rule now.
    bool Next(CWISJump& jump, CWCrossValidation3& cv, const CWVectorArray<double>& X, int left, int numbers,
              const Rule& rule)
    {
        Round* const w = walking;
        fromRound = w && w->next < w->count;
        if (!fromRound) return Advance(jump, cv, X, left, numbers, rule);
        current = w->next++;
        ++walkedCount;
        ++seen;
        // The results were written on other cores: their lines are asked for ahead of the walk.
        if (current + kWalkAhead < w->count) __builtin_prefetch(&w->ResultOf(current + kWalkAhead));
        return true;
    }

    // For a rule whose rejections change nothing (descent): when the proposal
    // Next gave is one the rule rejects, the walk passes on to the last of
    // those after it that the rule rejects too, in its round; nothing but
    // the fields of the last one stays of them. Returns how many it passed.
    int PassRejected()
    {
        Round* const w = walking;
        if (!fromRound || current >= w->firstAccepted) return 0;
        const int passed = std::min(w->firstAccepted, w->count) - 1 - current;
        current += passed;
        w->next += passed;
        walkedCount += passed;
        seen += passed;
        return passed;
    }

    int GetLeaving() const
    {
        const Round& w = *walking;
        return w.mapped ? CWISJump::LeavingFor(w.numbers[static_cast<std::size_t>(current) * numbersEach], setSize)
                        : w.leaving[current];
    }
    int GetEntering() const
    {
        const Round& w = *walking;
        return w.mapped ? CWISJump::EnteringFor(w.numbers[static_cast<std::size_t>(current) * numbersEach + 1], setSize,
                                                w.freeCount)
                        : w.entering[current];
    }
    double GetScore()
    {
        const Result& result = walking->ResultOf(current);
        return result.stamp == walking->stamp ? result.score : ScoreHere();
    }
    double GetAcceptanceNumber() const { return walking->numbers[static_cast<std::size_t>(current) * numbersEach + 2]; }

    // The proposal last given was accepted after taking `taken` numbers: the
    // rounds end and the numbers drawn after those are given back. Nothing to
    // give back for a proposal made the plain way.
    void Accepted(int taken);

    // However a loop's walk ends (a stop throws from it), the round being
    // scored is thrown away and waited for: the workers read the engine's
    // objects, which may be gone next. The next run gives its numbers back.
    void Settle();
    class Settling {
    public:
        explicit Settling(CWSpeculativeMoves& moves_) : moves(moves_) {}
        ~Settling() { moves.Settle(); }
        Settling(const Settling&) = delete;
        Settling& operator=(const Settling&) = delete;

    private:
        CWSpeculativeMoves& moves;
    };

    // What the rounds did so far: rounds scored, proposals scored, and
    // proposals walked (the scores not walked were thrown away); proposals
    // made the plain way, and proposals accepted from a round.
    long long GetRounds() const { return roundsScored; }
    long long GetScored() const { return scoredCount; }
    long long GetWalked() const { return walkedCount; }
    long long GetPlain() const { return seen - walkedCount; }
    long long GetAccepted() const { return acceptedCount; }

private:
    // A proposal's score, scored in its round when its stamp is the round's.
    // A worker scores the proposals of whole cache lines of results, so that
    // no two write to one line.
    struct alignas(16) Result {
        double score = 0.0;
        unsigned stamp = 0;
    };
    static constexpr int kResultsPerLine = 64 / sizeof(Result);
    static constexpr int kWalkAhead = 8 * kResultsPerLine;
    // The pair sums (pairs times genes) from which a score is dear: some microseconds.
    static constexpr long long kDearScore = 4096;
    // The round after an acceptance is of the proposals since the one before
    // over this (1: as many; a quarter took two fifths more rounds, for
    // eight tenths of a percent fewer scores).
    static constexpr int kGapShare = 1;
    struct alignas(64) ResultLine {
        Result of[kResultsPerLine];
    };

    // On lines of its own: the walking thread writes the walk round while
    // the workers read the round they score.
    struct alignas(64) Round {
        int count = 0;          // proposals
        int next = 0;           // the next to walk
        bool cut = false;       // the workers found one that the rule accepts
        int firstAccepted = 0;  // that one (count: none), once scored
        unsigned stamp = 0;
        Rule rule;
        CWRNG before{12, 34, 56, 78};  // the generator before the round's numbers
        std::vector<double> numbers;
        // Mapped: the workers find each proposal's swap and entering row from
        // its numbers themselves (cheap scores, every row of the pool held):
        // only the current set's genes and rows are listed. Otherwise the
        // walking thread lists each proposal's swap, gene and row.
        bool mapped = false;
        const CWVector<int>* genePool = nullptr;  // mapped: the engine's pool, unchanged during the round
        int freeCount = 0;
        const CWRowCache* cache = nullptr;  // mapped: the rows, unchanged during the round
        int cacheGenes = 0;
        std::vector<int> leaving;
        std::vector<int> entering;
        std::vector<int> genes;           // the current set's, then each proposal's entering gene
        std::vector<const double*> rows;  // their rows (null: not held yet)
        bool rowsHeld = false;
        std::vector<ResultLine> results;
        Result& ResultOf(int r) { return results[r / kResultsPerLine].of[r % kResultsPerLine]; }
        // Mapped: the held row of gene, or null.
        const double* HeldRowOf(int gene) const
        {
            return gene >= 1 && gene <= cacheGenes ? cache->Find(gene) : nullptr;
        }
    };

    // Per worker, apart from the others': its scratch and the rows of the set it scores.
    struct alignas(64) Worker {
        CWFastDistance::Scratch scratch;
        std::vector<const double*> set;
        unsigned setOf = 0;    // the stamp of the round the set is of
        long long scored = 0;  // proposals scored, added up between rounds
    };

    // The walk round is walked through without an acceptance (or there is
    // none): the next one, and its first proposal.
    bool Advance(CWISJump& jump, CWCrossValidation3& cv, const CWVectorArray<double>& X, int left, int numbers,
                 const Rule& rule);
    // Draws round r of n proposals and finds the rows it can (no row made).
    void Draw(Round& r, int n, const CWISJump& jump, const CWCrossValidation3& cv, const CWVectorArray<double>& X,
              const Rule& rule);
    // Draws a round of as many proposals as the size and the room allow (at
    // least two), to be scored after those drawn before.
    // A round of n proposals, or of fewer when there is room for fewer.
    int Sized(int n, int room) const;
    void DrawNext(int left, const CWISJump& jump, const CWCrossValidation3& cv, const CWVectorArray<double>& X,
                  const Rule& rule);
    // The rows of every gene of the engine's pool, made on the pool's threads
    // for a plan that has none yet, when the cache can hold them all.
    void HoldPoolRows(const CWISJump& jump, CWCrossValidation3& cv, const CWVectorArray<double>& X);
    // The rows of r listed in `unmade`, made on the pool's threads.
    void MakeUnmadeRows(Round& r, CWCrossValidation3& cv, const CWVectorArray<double>& X, int block);
    // Makes its rows and hands it to the pool; false when its rows cannot be held.
    bool Score(Round& r, CWCrossValidation3& cv, const CWVectorArray<double>& X);
    // The round drawn goes to the pool (Score); when its rows cannot be held
    // its numbers go back and its proposals are made the plain way (false).
    bool ScoreDrawn(CWCrossValidation3& cv, const CWVectorArray<double>& X);
    // The round scored is finished and walked next.
    void WalkScored();
    // Rows were made or moved: those listed by the rounds other than kept
    // (null: every round) are found again when needed.
    void RowsMoved(const Round* kept);
    // The scoring round is done.
    void FinishScoring();
    void ScoreItems(int worker, int first, int end);
    // The present proposal, which its round did not score, scored on this thread.
    double ScoreHere();
    // Numbers of rounds not walked go back to the generator: the rest of the
    // walk round after `used` of its numbers, and every later round. The
    // generator is set to its state before the earliest of those rounds and
    // goes on by the numbers used (a copy and a pass of the generator, far
    // cheaper than taking the numbers back one by one).
    void GiveBackAfter(long long used);
    // Round r's numbers, none of them used, go back (r is the last drawn).
    void GiveBack(const Round& r);
    void Clear();
    int Pending() const;  // proposals drawn and not yet walked
    Round* FreeRound();

    // What the workers read during a round, written only between rounds.
    CWWorkerPool& pool;
    Round* scoring = nullptr;  // handed to the pool
    CWCrossValidation3* scorer = nullptr;
    const CWVectorArray<double>* matrix = nullptr;
    int numbersEach = 2;
    int setSize = 0;
    std::vector<Worker> workers;
    std::vector<int> unmade;  // the genes whose rows the round makes
    Round* makingFor = nullptr;
    const CWFastDistance* poolTriedFor = nullptr;  // the plan whose pool rows were last tried for
    int poolTriedPlan = -1;
    int madeFrom = 0;  // the first of `unmade` that the rows' round makes
    CWWorkerPool::Work work;
    CWWorkerPool::Work makeRows;

    // What the walking thread writes, at every proposal, on lines of their own.
    alignas(64) Round* walking = nullptr;  // walked now
    int current = 0;                       // the proposal of the walk round last given
    bool fromRound = false;                // the proposal last given came from a round
    bool scoringDone = false;              // the scoring round is finished
    Round* drawn = nullptr;                // drawn, not yet scored
    int firstSize;
    int mostSize;
    int size;
    int plainLeft = 0;  // proposals to make the plain way before the next try
    // Cheap proposals made the plain way after an acceptance that came within
    // as many proposals of the one before it (or at the start of a run).
    int plainRun;
    bool shortGap = false;           // the last acceptance came so
    bool dearScores = false;         // the present plan's scores are dear (set before its first round)
    long long seen = 0;              // proposals given so far
    long long seenAtAcceptance = 0;  // at the last acceptance (or start of a run)
    unsigned stamp = 0;
    long long roundsScored = 0;
    long long scoredCount = 0;
    long long walkedCount = 0;
    long long acceptedCount = 0;
    std::vector<double> skipped;  // the numbers passed over again when a walk round is given back

    Round rounds[3];
};

#endif
