#ifndef ORVEX_TESTS_TESTSUPPORT_SETS_H
#define ORVEX_TESTS_TESTSUPPORT_SETS_H

// Gene sets and tuples written as lists, and the entries of arrays as
// std::vector for comparison.

#include <initializer_list>
#include <set>
#include <vector>

#include "data/WArray.h"
#include "data/WVector.h"
#include "engine/WTuple.h"

namespace testsupport {

inline CWTuple Tuple(std::initializer_list<int> genes, double statistic = -100.0)
{
    CWTuple t(static_cast<int>(genes.size()));
    int i = 1;
    for (int g : genes) t[i++] = g;
    t.statistic = statistic;
    return t;
}

// A gene set indexed from 1; empty for an empty list.
inline CWVector<int> Genes(std::initializer_list<int> genes)
{
    CWVector<int> v(1);
    v.ReSetSize(static_cast<int>(genes.size()));
    int i = 1;
    for (int g : genes) v[i++] = g;
    return v;
}

// The entries from the first index to the last.
template <class T>
std::vector<T> Values(const CWArray<T>& v)
{
    std::vector<T> out;
    for (int i = v.GetFirstIndex(); i <= v.GetLastIndex(); ++i) out.push_back(v[i]);
    return out;
}

// first, first + 1, ..., last; empty when last < first.
inline std::vector<int> Range(int first, int last)
{
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

inline std::set<int> FirstGenes(const CWVector<int>& pool, int k)
{
    std::set<int> out;
    for (int i = 1; i <= k; ++i) out.insert(pool[i]);
    return out;
}

}  // namespace testsupport

#endif
