#ifndef ORVEX_SIMULATION_WSSIMULATION_H
#define ORVEX_SIMULATION_WSSIMULATION_H

#include <iosfwd>
#include <string>

#include <vector>

#include "data/WVector.h"
#include "simulation/WPTestedSets.h"

// Scores, simulation after simulation, how well the tested sets recover the
// planted sets: planted set l is the genes (l - 1) * setSize + 1 .. l * setSize,
// the planted genes are 1 .. setCount * setSize. A tested set is discovered
// when its p-value is at most the significance level.
class CWSSimulation {
public:
    CWSSimulation(int sets, int setSize);

    // Every counter, both rates and the simulation count to 0; the
    // significance level stays.
    void Start();
    void SetSignificanceLevel(double level) { significanceLevel = level; }

    // One simulation: counts it, then CheckSets and CheckGenes.
    void Update(const CWPTestedSets& tested);
    void CheckSets(const CWPTestedSets& tested);
    // 1 when tested set k is significant, k <= setCount and it lists exactly
    // the genes of planted set k in order; 0 otherwise.
    int CheckSet(int k, const CWPTestedSets& tested);
    // Gene recovery and both false discovery rates: every distinct gene of
    // the significant sets counts once, as found (planted) or as false.
    void CheckGenes(const CWPTestedSets& tested);

    int GetSetCount() const { return setCount; }
    int GetSetSize() const { return setSize; }
    int GetAllSetsRecovered() const { return allSetsRecovered; }
    int GetSetRecoveredAt(int l) const { return setRecovered[l]; }
    int GetAllGenesRecovered() const { return allGenesRecovered; }
    int GetGeneRecoveredAt(int g) const { return geneRecovered[g]; }
    double GetFdr1() const { return fdr1; }
    double GetFdr2() const { return fdr2; }
    int GetSimulationCount() const { return simulationCount; }
    // 100 * count / the simulations so far; 0 before the first simulation.
    double PercentOf(int count) const;
    double GetSignificanceLevel() const { return significanceLevel; }

    // One simulation's contribution, as Update takes it: which planted sets
    // and genes it recovered (0 or 1 each), whether all were, and its two
    // proportions. Apply(ScoreOf(t)) is Update(t), to the bit; a study whose
    // simulations ran elsewhere is summed up from their scores in order.
    struct Score {
        std::vector<int> sets;   // 1..setCount at 0..setCount-1
        std::vector<int> genes;  // 1..setCount*setSize at 0..
        int allSets = 0;
        int allGenes = 0;
        double proportion1 = 0.0;
        double proportion2 = 0.0;
    };
    Score ScoreOf(const CWPTestedSets& tested) const;
    void Apply(const Score& score);

private:
    friend class CWStateCodec;
    bool IsDiscovered(int k, const CWPTestedSets& tested) const;

    int setCount;
    int setSize;
    int allSetsRecovered;
    CWVector<int> setRecovered;
    int allGenesRecovered;
    CWVector<int> geneRecovered;
    double fdr1;
    double fdr2;
    int simulationCount;
    double significanceLevel;
};

// The cumulative summary: recovery of all sets, of each set, the two false
// discovery rates with their notes, recovery of all genes and of each gene.
std::ostream& operator<<(std::ostream& os, const CWSSimulation& s);
// The study's report file (TITLE_report.txt): the method's line, then the summary.
void WriteStudyReport(const std::string& fileName, const CWSSimulation& s);

#endif
