/*
 * Keeps the gene sets of a search together with a tally of how often permuted data did at least as
 * well. The statistics of the sets are put in place first; then each permutation passes its one
 * statistic to IncreaseCounts, which compares it with every set. GetPValueAt turns the tally into
 * a proportion on demand, so it can be read at any point of a run.
 */
#include "simulation/WPTestedSets.h"

#include <ostream>

#include "support/WOManip.h"

namespace {

template <class T>
void Clear(CWVector<T>& v)
{
    for (int i = v.GetFirstIndex(); i <= v.GetLastIndex(); ++i) v[i] = T(0);
}

}  // namespace

CWPTestedSets::CWPTestedSets(int sets, int setSize)
    : CWVectorArray<int>(sets, setSize),
      statistics(sets),
      counts(sets),
      permutations(0)
{
    // A vector is made with at least one element; keep one per set.
    statistics.ReSetSize(sets);
    // The resize matters for 0 sets, where the constructed vector would otherwise keep a surplus
    // element.
    counts.ReSetSize(sets);
    for (int k = 1; k <= GetVectors(); ++k) Clear(GetVectorAt(k));
    Clear(statistics);
    Clear(counts);
}

CWPTestedSets::~CWPTestedSets() = default;

CWPTestedSets& CWPTestedSets::ReSetSetsSetSize(int sets, int setSize)
{
    // Either both sizes are unchanged and every gene survives, or every
    // vector is rebuilt or resized and none does.
    const bool genesKept = sets == GetVectors() && setSize == GetVectorLength();
    // Both flags have to be taken before the resize below, which changes the sizes they compare.
    // Going from 3 sets of 4 to 3 sets of 5 clears the genes but keeps statistics and counts.
    const bool setsKept = sets == GetVectors();
    ReSetVectorsVectorLength(sets, setSize);
    statistics.ReSetSize(sets);
    counts.ReSetSize(sets);
    if (!genesKept)
        for (int k = 1; k <= GetVectors(); ++k) Clear(GetVectorAt(k));
    if (!setsKept) {
        Clear(statistics);
        Clear(counts);
    }
    return *this;
}

double CWPTestedSets::GetPValueAt(int k) const
{
    // Avoids 0 / 0; a caller that compares with a level therefore sees an untested set as
    // significant.
    if (permutations == 0) return 0.0;
    return static_cast<double>(counts[k]) / static_cast<double>(permutations);
}

CWPTestedSets& CWPTestedSets::ReSetCounts()
{
    for (int k = 1; k <= GetVectors(); ++k) counts[k] = 0;
    permutations = 0;
    return *this;
}

CWPTestedSets& CWPTestedSets::IncreaseCounts(double statistic)
{
    // With statistics 5, 3 and 2, a permuted statistic of 3 raises the counts of sets 2 and 3. The
    // permutation itself is counted even when no set gains, as it belongs to the denominator.
    for (int k = 1; k <= GetVectors(); ++k)
        if (statistic >= statistics[k]) ++counts[k];
    ++permutations;
    return *this;
}

std::ostream& operator<<(std::ostream& os, const CWPTestedSets& sets)
{
    const int S = sets.GetVectors();
    const int L = sets.GetVectorLength();
    os << "#sets: " << S << "  Set size: " << L << "\r\n";
    // Centres the 8 characters of the heading over L columns of 10: L = 4 gives 16 + 8 + 16 = 40.
    const int H = (10 * L - 8) / 2;
    os << repeatchar(H, ' ') << "Gene Set" << repeatchar(H, ' ') << " \t "
       << "  Statistic    "
       << " \t "
       << "    P-Value    "
       << " \t "
       << " Counts/Permutations"
       << "\r\n";
    for (int k = 1; k <= S; ++k) {
        for (int j = 1; j <= L; ++j) os << format(10, 0) << sets(k, j);
        os << "\t" << format(14, 6) << sets.GetStatisticAt(k);
        os << "\t" << format(14, 6) << sets.GetPValueAt(k);
        os << "\t" << format(8, 0) << sets.GetCountsAt(k) << "/" << sets.GetPermutations();
        os << "\r\n";
    }
    return os;
}
