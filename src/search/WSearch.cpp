/*
 * Carries one analysis from input to final report, leaving the searching itself to virtual hooks.
 * ReadData loads the matrix and sizes, then calls ReadUI; StartSearch handles the data as labelled
 * and then the permutations; Save writes the closing report. The steps share testedSets, whose
 * counts CountPermutation updates and which the output methods print. All reports pass through
 * WriteReport, which chooses between file and sink. ReadData has to come first, because report
 * names use its title and the means use its slide counts.
 */
#include "search/WSearch.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "stats/WRNG.h"
#include "support/WAtomicFile.h"
#include "support/WAtomicStream.h"
#include "support/WOManip.h"
#include "support/WOutput.h"
#include "support/WStop.h"
#include "support/WTaskCapture.h"

// The 1, 1, 1 and 10, 4 dimensions only give the bases and tested sets a valid shape until real
// sizes are known. With permutations left at 0, StartSearch runs the labelled data alone.
CWSearch::CWSearch()
    : CWMicroArrayL(1, 1, 1),
      testedSets(10, 4),
      mode(0),
      genes(0),
      slidesA(0),
      slidesB(0),
      kernel(nullptr),
      crossValidation(nullptr),
      permutation(0),
      permutations(0)
{
}

CWSearch::~CWSearch() = default;

namespace {

// Being noreturn, it lets ReadData dereference its pointer right after the null check.
[[noreturn]] void NoSuchDataFile(const std::string& dataFileName)
{
    Out() << "No such file: " << dataFileName << std::endl;
    throw CWFatalStop("No such file: " + dataFileName, 1);
}

}  // namespace

void CWSearch::ReadData(const std::string* data, const char* newTitle, int newMode)
{
    if (!data) NoSuchDataFile(std::string(newTitle) + ".marr");
    std::istringstream in(*data);
    ReadData(in, newTitle, newMode);
}

// The title is set first because the error message needs it. PrepareReading must precede the size
// getters, and uiFileName is set before ReadUI so that an override can use it.
void CWSearch::ReadData(std::istream& in, const char* newTitle, int newMode)
{
    title = newTitle;
    const std::string dataFileName = title + ".marr";
    try {
        PrepareReading(in, newMode);
        genes = GetGenes();
        slidesA = GetSlidesA();
        slidesB = GetSlidesB();
        mode = newMode;
        Read(in, g_iGene, mode);
    } catch (const CWException& e) {
        FatalStop("orvex: " + dataFileName + ": " + e.GetMessage());
    }
    uiFileName = title + "_UI.txt";
    ReadUI();
}

void CWSearch::StartSearch()
{
    StartOriginal();
    ContinueSearch(1);
}

// The loop counter is the member itself, handed to SearchPermuted by reference, so an override
// that changes it also changes the loop. If first exceeds permutations, no permutation runs and
// only FinishSearch is called.
void CWSearch::ContinueSearch(int first)
{
    for (permutation = first; permutation <= permutations; ++permutation) {
        // A permutation's lines are written when it is committed: one that a
        // stop abandons leaves none, and a resumed run writes it whole.
        std::string lines;
        WithLinesKept(Out(), lines, [this] {
            Out() << "   Permutation #  " << permutation << std::endl;
            SearchPermuted(permutation);
        });
        CommitWithLines(observer, permutation, Out(), lines, [this] {
            // lastOutcome is whatever CountPermutation stored last, so SearchPermuted has to count
            // its statistic before the commit.
            if (observer) observer->PermutationDone(*this, permutation, lastOutcome);
            OutputPermuted();
        });
    }
    FinishSearch();
}

// The parameter genes hides the member of that name. Input is zero-based and the tested sets
// one-based: genes[1][0] becomes position 1 of set 2. Each inner vector needs at least setSize
// entries.
void CWSearch::RestoreTestedSets(int setSize, const std::vector<std::vector<int>>& genes,
                                 const std::vector<double>& statistics)
{
    const int sets = static_cast<int>(statistics.size());
    testedSets.ReSetSetsSetSize(sets, setSize);
    for (int k = 1; k <= sets; ++k) {
        for (int j = 1; j <= setSize; ++j) testedSets(k, j) = genes[k - 1][j - 1];
        testedSets.GetStatisticAt(k) = statistics[k - 1];
    }
    testedSets.ReSetCounts();
}

void CWSearch::StartOriginal()
{
    CreatePointers();
    SearchOriginal();
    OutputOriginal();
    if (observer) observer->OriginalDone(*this);
}

void CWSearch::CountPermutation(double statistic)
{
    testedSets.IncreaseCounts(statistic);
    lastOutcome = statistic;
}

void CWSearch::FinishSearch()
{
    // The loop already ends here, but a caller that counted permutations without ContinueSearch
    // needs it set: 100 permutations leave 101.
    permutation = permutations + 1;
    if (crossValidation) crossValidation->SetOriginalSlides();
}

void CWSearch::WriteReport(const std::string& fileName, const std::function<void(std::ostream&)>& write)
{
    if (!reportSink) {
        WriteWholeFileFrom(fileName, write);
        return;
    }
    std::ostringstream os;
    write(os);
    reportSink(fileName, os.str());
}

void CWSearch::CreateKernel()
{
    kernelStore = std::make_unique<CWKernel2>(1.0);
    // The raw pointer must be refreshed with the store, since the assignment above frees the
    // previous kernel.
    kernel = kernelStore.get();
}

void CWSearch::SetSeeds(int s1, int s2, int s3, int s4) { Srand(s1, s2, s3, s4); }

void CWSearch::UpdateSimulation(CWSSimulation& evaluation) { evaluation.Update(testedSets); }

void CWSearch::OutputOriginal()
{
    WriteReport(title + "_Original.txt", [this](std::ostream& os) { os << testedSets; });
}

void CWSearch::OutputPermuted()
{
    WriteReport(title + "_permutation.txt", [this](std::ostream& os) { os << testedSets; });
}

// Values 1 and 3 on two slides give 2/2 + 8/2 = 5. Without slides the result is 0.
double CWSearch::LinearMeanA(int g) const
{
    const double a = slidesA;
    double meanA = 0.0;
    for (int k = 1; k <= slidesA; ++k) meanA += std::pow(2.0, GetValueAt(g, k)) / a;
    return meanA;
}

double CWSearch::LinearMeanB(int g) const
{
    const double b = slidesB;
    double meanB = 0.0;
    // Group B's columns follow group A's: with slidesA = 3, k = 1 reads column 4.
    for (int k = 1; k <= slidesB; ++k) meanB += std::pow(2.0, GetValueAt(g, slidesA + k)) / b;
    return meanB;
}

void CWSearch::Save()
{
    const int sets = testedSets.GetVectors();
    const int setSize = testedSets.GetVectorLength();
    WriteReport(title + "_Report.txt", [&](std::ostream& os) { WriteFinalReport(os, sets, setSize); });
    if (observer) observer->AnalysisDone(*this);
}

// Positions of a failed set hold placeholders (no gene): they stay visible
// in the tested-set block but have no name or values to report.
void CWSearch::WriteFinalReport(std::ostream& os, int sets, int setSize) const
{
    os << testedSets << std::endl;
    if (mode == 0) {
        os << std::endl << "Report: " << std::endl;
        for (int i = 1; i <= sets; ++i) {
            os << "\nSet " << i << ":" << std::endl;
            for (int j = 1; j <= setSize; ++j) {
                const int g = testedSets(i, j);
                // Skipped positions keep their number: if position 2 holds a placeholder, the list
                // shows 1 and then 3.
                if (!IsGeneAt(g)) continue;
                os << j << "). " << GetGeneNameAt(g) << std::endl;
            }
        }
    }

    os << std::endl << "Mean Expressions: " << std::endl << std::endl;
    if (mode == 0) os << "Gene Name \t";
    os << "Mean-A \t Mean-B \t Mean-A/Mean-B " << std::endl;
    for (int i = 1; i <= sets; ++i) {
        for (int j = 1; j <= setSize; ++j) {
            const int g = testedSets(i, j);
            if (!IsGeneAt(g)) continue;
            const double meanA = LinearMeanA(g);
            const double meanB = LinearMeanB(g);
            if (mode == 0) os << GetGeneNameAt(g) << "\t";
            os << format(20, 14) << meanA << "\t" << format(20, 14) << meanB << "\t" << format(20, 14) << meanA / meanB
               << std::endl;
        }
        // Written even for a set without genes, so the blocks still match the set order.
        os << std::endl;
    }

    os << std::endl << "Expressions: " << std::endl << std::endl;
    for (int i = 1; i <= sets; ++i) {
        for (int j = 1; j <= setSize; ++j) {
            const int g = testedSets(i, j);
            if (!IsGeneAt(g)) continue;
            if (mode == 0) os << GetGeneNameAt(g) << "\t";
            // These are the stored values, not the powers of 2 that the means above are built
            // from.
            for (int k = 1; k <= slidesA; ++k) os << format(20, 14) << GetValueAt(g, k) << "\t";
            for (int k = 1; k <= slidesB; ++k) os << format(20, 14) << GetValueAt(g, slidesA + k) << "\t";
            os << std::endl;
        }
        os << std::endl;
    }
}
