#ifndef ORVEX_ENGINE_WSPECULATIVEMOVES_H
#define ORVEX_ENGINE_WSPECULATIVEMOVES_H

#include <functional>
#include <vector>

#include "data/WVectorArray.h"
#include "engine/WISJump.h"
#include "stats/WCrossValidation3.h"
#include "stats/WFastDistance.h"
#include "support/WWorkerPool.h"

// A search loop's upcoming swap proposals, drawn ahead and scored side by
// side. Between two accepted swaps nothing that a proposal or its score
// depends on changes (the gene pool and its order, the current set and
// value, the draws and the slide order), and a proposal that is not accepted
// takes a fixed count of numbers: so the thread that runs the loop draws a
// round of upcoming proposals from the generator's sequence (per proposal
// the two numbers of the swap and, in annealing, the number of its
// acceptance test), makes the rows they need, and the pool's threads score
// them. The loop then walks them in order with its engine's own rule; the
// first accepted proposal ends the round, and the numbers drawn after those
// it took are given back, so that the generator is where the sequential
// loop has it. Workers draw no number and only read the plan, the rows and
// the engine.
//
// Rounds start small after an acceptance (and at the start of a run) and
// double while they end without one, up to a limit, so that the scores
// thrown away stay a small part of the work; a round never goes past the
// end of a run or of an annealing stage.
class CWSpeculativeMoves {
public:
    // Whether a proposal of this score, with this acceptance number, ends its
    // round: the engine's acceptance rule, read only (several threads ask at
    // once). Workers stop scoring past the first proposal it accepts.
    using EndsRound = std::function<bool(double score, double acceptanceNumber)>;

    explicit CWSpeculativeMoves(CWWorkerPool& pool);

    // `first` proposals after an acceptance, at most `most`.
    void SetRoundSizes(int first, int most);
    int GetThreads() const { return pool.GetThreads(); }

    // A new run begins: the next round is a small one.
    void NewRun();

    // The next proposal of jump, from a round: true with its swap, score and
    // acceptance number here; false when it is made the plain way
    // (TryToJump), when no round can be scored side by side (no swap to
    // propose, a score not of the fast path, rows the cache cannot hold at
    // once). `left`: the proposals left in the run or the stage, this one
    // included; `numbers`: the numbers a proposal takes when it is not
    // accepted (2, or 3 with an acceptance test).
    bool Next(CWISJump& jump, CWCrossValidation3& cv, const CWVectorArray<double>& X, int left, int numbers,
              const EndsRound& endsRound)
    {
        fromRound = next < count;
        if (!fromRound) return NextRound(jump, cv, X, left, numbers, endsRound);
        current = next++;
        ++walkedCount;
        return true;
    }

    int GetLeaving() const { return leaving[current]; }
    int GetEntering() const { return entering[current]; }
    double GetScore()
    {
        const Result& result = results[current];
        return result.stamp == stamp ? result.score : ScoreHere();
    }
    double GetAcceptanceNumber() const { return numbers[static_cast<std::size_t>(current) * numbersEach + 2]; }

    // The proposal last given was accepted after taking `taken` numbers: its
    // round ends and the numbers drawn after those are given back. Nothing
    // to give back for a proposal made the plain way.
    void Accepted(int taken);

    // What the rounds did so far: rounds scored, proposals scored, and
    // proposals walked (the scores not walked were thrown away).
    long long GetRounds() const { return rounds; }
    long long GetScored() const { return scoredCount; }
    long long GetWalked() const { return walkedCount; }

private:
    // A new round, and its first proposal.
    bool NextRound(CWISJump& jump, CWCrossValidation3& cv, const CWVectorArray<double>& X, int left, int numbers,
                   const EndsRound& endsRound);
    // The numbers of the round not yet taken go back to the generator.
    void GiveBack(int count);
    void Score(int worker, int first, int end);
    // The present proposal, which the round did not score, scored on this thread.
    double ScoreHere();

    CWWorkerPool& pool;
    int firstSize;
    int mostSize;
    int size;
    bool grow = false;       // the last round ended without an acceptance
    int plainLeft = 0;       // proposals to make the plain way before the next try
    bool fromRound = false;  // the proposal last given came from a round

    // The round: its proposals 0 .. count - 1, the next one to give.
    int count = 0;
    int next = 0;
    int current = 0;
    int numbersEach = 2;
    int setSize = 0;
    std::vector<double> numbers;
    std::vector<int> leaving;
    std::vector<int> entering;
    std::vector<int> genes;           // the current set's, then each proposal's entering gene
    std::vector<const double*> rows;  // their rows
    // A proposal's score, on a cache line of its own: the workers that score
    // neighbouring proposals do not write to one line.
    // It is scored in this round when its stamp is the round's.
    struct alignas(64) Result {
        double score = 0.0;
        unsigned stamp = 0;
    };
    std::vector<Result> results;
    unsigned stamp = 0;
    const CWCrossValidation3* scorer = nullptr;
    const EndsRound* ends = nullptr;
    // Per worker, apart from the others': its scratch and the rows of the set it scores.
    struct alignas(64) Worker {
        CWFastDistance::Scratch scratch;
        std::vector<const double*> set;
    };
    std::vector<Worker> workers;
    std::vector<int> unmade;  // the genes whose rows the round makes
    const CWVectorArray<double>* matrix = nullptr;
    CWWorkerPool::Work work;
    CWWorkerPool::Work makeRows;

    long long rounds = 0;
    long long scoredCount = 0;
    long long walkedCount = 0;
};

#endif
