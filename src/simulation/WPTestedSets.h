#ifndef ORVEX_SIMULATION_WPTESTEDSETS_H
#define ORVEX_SIMULATION_WPTESTEDSETS_H

#include <iosfwd>

#include "data/WVector.h"
#include "data/WVectorArray.h"

// The gene sets found on the data as labelled (vector k is set k, its
// elements 1..set size the gene numbers), the statistic of each and the
// permutation tally behind their p-values.
class CWPTestedSets : public CWVectorArray<int> {
public:
    CWPTestedSets(int sets, int setSize);
    ~CWPTestedSets() override;

    // Values survive only where a size is unchanged; fresh genes, statistics
    // and counts are 0. The permutation count is not touched.
    CWPTestedSets& ReSetSetsSetSize(int sets, int setSize);

    double& GetStatisticAt(int k) const { return statistics[k]; }
    int& GetCountsAt(int k) const { return counts[k]; }
    // counts[k] / permutations, 0 while no permutation has been counted.
    double GetPValueAt(int k) const;
    int GetPermutations() const { return permutations; }
    // The permutations counted so far, as another process counted them.
    void SetPermutations(int n) { permutations = n; }

    // Clears every count and the permutation count.
    CWPTestedSets& ReSetCounts();
    // One permutation: every set whose statistic the permuted statistic
    // reaches (>=) gains a count; a not-a-number reaches none.
    CWPTestedSets& IncreaseCounts(double statistic);

private:
    // Reads and writes the state a stopped run goes on from.
    friend class CWStateCodec;
    CWVector<double> statistics;
    CWVector<int> counts;
    int permutations;
};

// "#sets: S  Set size: L", a header line, then per set its genes (10 columns
// each), statistic and p-value (14 columns, 6 decimals) and counts/permutations.
std::ostream& operator<<(std::ostream& os, const CWPTestedSets& sets);

#endif
