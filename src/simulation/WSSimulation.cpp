/*
 * Measures over many simulations how often a search finds the gene sets that were planted in the
 * data. Update takes the tested sets of one simulation, counts fully recovered sets and single
 * genes, and folds two false discovery proportions into running means. The same step can be split:
 * ScoreOf computes one simulation's share without touching this object, and Apply adds it later.
 * The percentages and the printed summary are derived from these totals.
 */
#include "simulation/WSSimulation.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <vector>

#include "support/WAtomicFile.h"
#include "support/WOManip.h"

CWSSimulation::CWSSimulation(int sets, int setSize)
    : setCount(sets),
      setSize(setSize),
      allSetsRecovered(0),
      setRecovered(sets),
      allGenesRecovered(0),
      geneRecovered(sets * setSize),
      fdr1(0.0),
      fdr2(0.0),
      simulationCount(0),
      significanceLevel(0.05)
{
    // Also gives the elements of both vectors their zeros, which the initializers above only size.
    Start();
}

void CWSSimulation::Start()
{
    allSetsRecovered = 0;
    allGenesRecovered = 0;
    for (int l = setRecovered.GetFirstIndex(); l <= setRecovered.GetLastIndex(); ++l) setRecovered[l] = 0;
    for (int g = geneRecovered.GetFirstIndex(); g <= geneRecovered.GetLastIndex(); ++g) geneRecovered[g] = 0;
    fdr1 = 0.0;
    fdr2 = 0.0;
    simulationCount = 0;
}

void CWSSimulation::Update(const CWPTestedSets& tested)
{
    // Must come first: CheckGenes divides by this count when it updates the means, and would
    // divide by 0 in the first simulation.
    ++simulationCount;
    CheckSets(tested);
    CheckGenes(tested);
}

// A p-value that is not a number is never at most the level.
bool CWSSimulation::IsDiscovered(int k, const CWPTestedSets& tested) const
{
    // The bound is inclusive, so 5 counts in 100 permutations pass a level of 0.05. With no
    // permutation counted the p-value is 0, and each set passes a level of 0 or more.
    return tested.GetPValueAt(k) <= significanceLevel;
}

int CWSSimulation::CheckSet(int k, const CWPTestedSets& tested)
{
    if (!IsDiscovered(k, tested)) return 0;
    // setRecovered has one entry per planted set, so a tested set beyond them has nothing to be
    // matched with.
    if (k > setCount) return 0;
    // A set shorter than the planted ones cannot list all their genes.
    if (tested.GetVectorLength() < setSize) return 0;
    // With setSize 4, tested set 2 must list 5, 6, 7, 8 in this order; 5, 6, 8, 7 is not a
    // recovery. Positions past setSize in a longer tested set are not looked at.
    for (int j = 1; j <= setSize; ++j)
        if (tested(k, j) != (k - 1) * setSize + j) return 0;
    ++setRecovered[k];
    return 1;
}

void CWSSimulation::CheckSets(const CWPTestedSets& tested)
{
    int recovered = 0;
    for (int k = 1; k <= tested.GetVectors(); ++k) recovered += CheckSet(k, tested);
    // Each k adds at most 1 and only up to setCount, so equality means that every planted set was
    // recovered under its own number.
    if (recovered == setCount) ++allSetsRecovered;
}

void CWSSimulation::CheckGenes(const CWPTestedSets& tested)
{
    const int planted = setCount * setSize;
    // Stays within the tested vectors when they are shorter, and ignores their extra positions
    // when they are longer.
    const int positions = std::min(setSize, tested.GetVectorLength());
    // The genes of the significant sets, each once: sets that share a gene
    // (a removal that failed part-way) do not discover it twice.
    std::vector<int> discovered;
    for (int k = 1; k <= tested.GetVectors(); ++k) {
        if (!IsDiscovered(k, tested)) continue;
        for (int j = 1; j <= positions; ++j) {
            const int g = tested(k, j);
            // A negative entry marks a position whose search failed: no gene.
            if (g >= 1) discovered.push_back(g);
        }
    }
    // std::unique drops only adjacent repeats, so the sort has to precede it.
    std::sort(discovered.begin(), discovered.end());
    discovered.erase(std::unique(discovered.begin(), discovered.end()), discovered.end());
    int found = 0;
    int falseFound = 0;
    for (const int g : discovered) {
        if (g > planted) {
            ++falseFound;
        } else {
            ++geneRecovered[g];
            ++found;
        }
    }
    // The genes are distinct here, so found reaches planted only when every planted gene is among
    // them.
    if (found >= planted) ++allGenesRecovered;
    // Nothing discovered means nothing falsely discovered.
    const double proportion1 =
        falseFound + found == 0 ? 0.0 : static_cast<double>(falseFound) / static_cast<double>(falseFound + found);
    // Running mean, which needs no stored history: proportions 0.5 and then 0 give 0.5, then 0.5 +
    // (0 - 0.5) / 2 = 0.25.
    fdr1 += (proportion1 - fdr1) / simulationCount;
    // Divides by the planted genes instead of the discovered ones: 8 found and 2 false with 12
    // planted give 2 / 10 = 0.2 for the first proportion and 2 / 12 = 0.167 for this one.
    fdr2 += (static_cast<double>(falseFound) / static_cast<double>(planted) - fdr2) / simulationCount;
}

CWSSimulation::Score CWSSimulation::ScoreOf(const CWPTestedSets& tested) const
{
    // A fresh evaluation after one simulation holds exactly that simulation's
    // counts, and its rates are its proportions: 0 + (p - 0) / 1 is p.
    CWSSimulation one(setCount, setSize);
    // The constructor sets 0.05, so without this copy the sets would be judged by another level
    // than in Update.
    one.significanceLevel = significanceLevel;
    one.Update(tested);
    Score score;
    for (int l = 1; l <= setCount; ++l) score.sets.push_back(one.setRecovered[l]);
    for (int g = 1; g <= setCount * setSize; ++g) score.genes.push_back(one.geneRecovered[g]);
    score.allSets = one.allSetsRecovered;
    score.allGenes = one.allGenesRecovered;
    score.proportion1 = one.fdr1;
    score.proportion2 = one.fdr2;
    return score;
}

void CWSSimulation::Apply(const Score& score)
{
    // As in Update, the count goes up before the means use it. Scores should be applied in
    // simulation order, because the rounding of the means depends on it.
    ++simulationCount;
    // The second bound keeps a score with fewer entries from being read past its end; entries it
    // lacks add nothing. Scores are indexed from 0, the counters from 1.
    for (int l = 1; l <= setCount && l <= static_cast<int>(score.sets.size()); ++l)
        setRecovered[l] += score.sets[l - 1];
    allSetsRecovered += score.allSets;
    for (int g = 1; g <= setCount * setSize && g <= static_cast<int>(score.genes.size()); ++g)
        geneRecovered[g] += score.genes[g - 1];
    allGenesRecovered += score.allGenes;
    fdr1 += (score.proportion1 - fdr1) / simulationCount;
    fdr2 += (score.proportion2 - fdr2) / simulationCount;
}

double CWSSimulation::PercentOf(int count) const
{
    if (simulationCount == 0) return 0.0;
    // Multiplying by 100.0 first makes the whole expression floating point: 7 of 8 gives 87.5,
    // where 7 / 8 in ints would be 0.
    return 100.0 * count / simulationCount;
}

std::ostream& operator<<(std::ostream& os, const CWSSimulation& s)
{
    const int N = s.GetSimulationCount();
    const int S = s.GetSetCount();
    const int Z = s.GetSetSize();
    os << "#simulations:   \t" << N << "\r\n";
    os << "#target sets:   \t" << S << "\r\n";
    os << "Set size:       \t" << Z << "\r\n";
    os << "\r\n";
    os << "#Cases in which all sets were recovered: " << s.GetAllSetsRecovered() << "  " << format(10, 4)
       << s.PercentOf(s.GetAllSetsRecovered()) << "%"
       << "\r\n";
    os << "\r\n";
    os << "#cases in which individual set was recovered: "
       << "\r\n";
    for (int l = 1; l <= S; ++l)
        os << "   Set" << format(4, 0) << l << ":\t" << s.GetSetRecoveredAt(l) << "  " << format(10, 4)
           << s.PercentOf(s.GetSetRecoveredAt(l)) << "%"
           << "\r\n";
    os << "\r\n";
    os << "False Discovery Rate 1* : " << format(10, 4) << s.GetFdr1() << "\r\n";
    os << "False Discovery Rate 2**: " << format(10, 4) << s.GetFdr2() << "\r\n";
    os << "--------"
       << "\r\n";
    os << "Note* : Average ratio of the number of falsely discovered"
       << "\r\n";
    os << "        genes to that of all discoverd genes."
       << "\r\n";
    os << "Note**: Average ratio of the number of falsely discovered"
       << "\r\n";
    os << "        genes to that of differentially expressed genes."
       << "\r\n";
    os << "\r\n";
    os << "#cases in which all genes were recovered: " << s.GetAllGenesRecovered() << "  " << format(10, 4)
       << s.PercentOf(s.GetAllGenesRecovered()) << "%"
       << "\r\n";
    os << "\r\n";
    os << "#cases in which individual gene was recoverd: "
       << "\r\n";
    for (int g = 1; g <= S * Z; ++g)
        os << " Gene" << format(8, 0) << g << ":\t" << s.GetGeneRecoveredAt(g) << " " << format(10, 4)
           << s.PercentOf(s.GetGeneRecoveredAt(g)) << "%"
           << "\r\n";
    return os;
}

void WriteStudyReport(const std::string& fileName, const CWSSimulation& s)
{
    // The text is completed in memory so that WriteWholeFile receives the report in one piece.
    std::ostringstream report;
    report << "Method: Brant\r\n" << s;
    WriteWholeFile(fileName, report.str());
}
