#ifndef ORVEX_STATS_WCROSSVALIDATION3_H
#define ORVEX_STATS_WCROSSVALIDATION3_H

#include <memory>
#include <vector>

#include "data/WVector.h"
#include "data/WVectorArray.h"
#include "stats/WFastDistance.h"
#include "stats/WKernel2.h"
#include "stats/WRandomSelection.h"
#include "stats/WRowBudget.h"

// Score of a gene set: the energy distance between the slides of group A
// (columns 1..A) and group B (columns A+1..A+B), averaged over random draws of
// nA + nB slides, read through a slide permutation.
class CWCrossValidation3 {
public:
    // The fast path's rows draw on CWRowBudget::Default(), or on budget, which
    // must outlive this object.
    CWCrossValidation3(int A, int B, int nA, int nB, int K);
    CWCrossValidation3(int A, int B, int nA, int nB, int K, CWRowBudget& budget);
    virtual ~CWCrossValidation3();

    // The slides of each group a draw takes, as the constructor resolves nA
    // and nB against the group sizes: more than a group has halves both
    // groups (A / 2 and B / 2, with draws); all of a group's slides leave one
    // draw of all slides (no draws); otherwise nA and nB. A count below 0
    // stays as it is and takes no slide.
    struct SlidesUsed {
        int a = 0;
        int b = 0;
        bool draws = true;
    };
    static SlidesUsed SlidesUsedFor(int A, int B, int nA, int nB);

    CWCrossValidation3(const CWCrossValidation3&) = delete;
    CWCrossValidation3& operator=(const CWCrossValidation3&) = delete;

    // Mean over the draws used of the per-draw score. Takes the fast path when
    // it is switched on; the result is the same double as the reference's.
    double CalculateDistance(const CWVector<int>& genes, const CWVectorArray<double>& X);
    // The same score by the plain loops: each draw through the five-argument
    // kernel distance, divided by the number of draws and added in draw order.
    double CalculateDistanceReference(const CWVector<int>& genes, const CWVectorArray<double>& X);
    // Score on draw f (1..K).
    double CalculateDistance(const CWVector<int>& genes, const CWVectorArray<double>& X, int f);
    // Score of a matrix whose vector s holds slide s.
    double CalculateDistance(const CWVectorArray<double>& Y);

    void SetCrossValidation();
    void SetNoCrossValidation();
    void SetCVLevel(int level);
    void SetCVFreq(int frequency);
    void SetSamples(int n);

    void CreateNewCrossValidation();
    // New draws when level is the stored level and count a multiple of the
    // absolute value of the stored frequency (never with a frequency of 0).
    void CreateNewCrossValidation(int level, int count);

    void PermuteSlides();
    void SetOriginalSlides();
    void CopySlides(const CWCrossValidation3* other);
    // Takes other's draws, counters, slide order and settings; keeps its own
    // kernel and fast path (whose plan is made anew). Both must have the same
    // group sizes and draw counts.
    void CopyDrawsFrom(const CWCrossValidation3& other);

    // Points to a kernel owned elsewhere; the kernel made by the constructor
    // stays owned by this object.
    void SetKernel(CWKernel2* shared);

    // The fast path keeps rows made from the matrix it was last given; a
    // different matrix object is noticed, values changed in place are not:
    // call this after changing the values of a matrix that is scored again.
    void ReSetMatrix();

    // The fast path's rows draw on budget from now on (the rows held are
    // dropped); it must outlive this object.
    void SetRowBudget(CWRowBudget& budget);
    // Bytes of rows that scoring sets of the given number of genes may keep
    // under these draws (what a row budget is sized by).
    std::size_t RowBytesFor(int genes) const;

    // Scoring on several threads at once, between changes of the draws, the
    // slide order, the kernel and the matrix. On the thread that owns this
    // object: ReadyBesideOthers builds the fast path's plan and checks X
    // (false when the scores of sets on X do not come from the fast path),
    // HoldRows makes the rows of the genes to be scored (fast path), and
    // FitScratch sizes each thread's scratch. Then, while this object is left
    // alone, any thread may call ScoreHeldRows with its own scratch: the rows
    // of a set in gene order give the same double as CalculateDistance. A
    // pool, between its rounds, shares out the plan's making when it is dear
    // (the same plan).
    bool ReadyBesideOthers(const CWVectorArray<double>& X, CWWorkerPool* pool = nullptr);
    bool HoldRows(const int* genes, int n, const CWVectorArray<double>& X, const double** rows)
    {
        return fast.HoldRows(genes, n, X, rows);
    }
    bool CanHoldRows(int genes) const { return fast.CanHoldRows(genes); }
    // The rows that are held, without a change (CWFastDistance::LookUpRows).
    bool LookUpRows(const int* genes, int n, const CWVectorArray<double>& X, const double** rows) const
    {
        return fast.LookUpRows(genes, n, X, rows);
    }
    // HoldRows in two steps, the rows made on any thread (CWFastDistance::PlaceRows).
    bool PlaceRows(const int* genes, int n, const CWVectorArray<double>& X, const double** rows,
                   std::vector<int>& unmade)
    {
        return fast.PlaceRows(genes, n, X, rows, unmade);
    }
    void MakeHeldRow(int gene, const double* row, const CWVectorArray<double>& X) const
    {
        fast.MakeHeldRow(gene, row, X);
    }
    void FitScratch(CWFastDistance::Scratch& scratch) const { fast.FitScratch(scratch); }
    double ScoreHeldRows(const double* const* rows, int n, CWFastDistance::Scratch& scratch) const
    {
        return fast.ScoreRows(rows, n, *kernel, scratch);
    }

    // A set with this gene is about to be scored: its row is fetched ahead.
    void Prefetch(int gene) const
    {
        if (fastReady) fast.Prefetch(gene);
    }

    // Process-wide switch of the fast path (on by default); off, every score
    // comes from the reference loops.
    static void SetFastPath(bool on);
    static bool IsFastPath();

    const CWKernel2* GetKernel() const { return kernel; }
    const CWFastDistance& GetFastDistance() const { return fast; }
    int GetA() const { return A; }
    int GetB() const { return B; }
    int GetK() const { return K; }
    int GetNA() const { return nA; }
    int GetNB() const { return nB; }
    int GetLevel() const { return level; }
    int GetFrequency() const { return frequency; }
    int GetSamples() const { return samples; }
    int GetSlidesA() const { return slidesA; }
    int GetSlidesB() const { return slidesB; }
    const CWRandomSelection& GetSlidePermutation() const { return slides; }
    // Group A selection f holds slides 1..A at indices 1..A; group B selection f
    // holds slides A+1..A+B at indices A+1..A+B. Their first nA (nB) entries are draw f.
    const CWRandomSelection& GetSelectionA(int f) const { return selectionsA[f - 1]; }
    const CWRandomSelection& GetSelectionB(int f) const { return selectionsB[f - 1]; }

private:
    // Reads and writes the state a stopped run goes on from.
    friend class CWStateCodec;
    void SetNormalisers();
    // The fast path's plan for the present draws, slide order and kernel.
    void BuildPlan(CWWorkerPool* pool = nullptr);
    // The draws, the slides used, the slide order or the kernel changed.
    void Invalidate() { fastReady = false; }

    std::unique_ptr<CWKernel2> ownKernel;
    CWKernel2* kernel;
    CWRandomSelection slides;
    std::vector<CWRandomSelection> selectionsA;
    std::vector<CWRandomSelection> selectionsB;
    int A;
    int B;
    int K;
    int nA;
    int nB;
    CWVector<int> countersA;
    CWVector<int> countersB;
    int samples;
    int slidesA;
    int slidesB;
    double normAB;
    double normAA;
    double normBB;
    int level;
    int frequency;
    CWFastDistance fast;
    bool fastReady = false;        // the plan of fast matches the draws, slides and kernel
    bool fastKernel = false;       // the kernel is a plain CWKernel2
    std::vector<double> uniforms;  // the numbers of a renewal or a slide permutation, drawn in one pass
};

#endif
