#ifndef ORVEX_TESTS_TESTSUPPORT_ENGINE_H
#define ORVEX_TESTS_TESTSUPPORT_ENGINE_H

// Fixtures of the search engines: the global generator reseeded and its draws
// counted, a matrix with a separating gene set, views of an engine's state.

#include <cmath>
#include <initializer_list>
#include <vector>

#include "data/WVectorArray.h"
#include "engine/WISJump.h"
#include "engine/WTuple.h"
#include "engine/WTupleLot.h"
#include "stats/WRNG.h"

namespace testsupport {

// A freshly seeded global generator, independent of what earlier tests drew.
inline void Reseed(int i = 12, int j = 34, int k = 56, int l = 78) { GlobalRNG() = CWRNG(i, j, k, l); }

// Number of uniform numbers the global generator gave since it was `before`.
inline int DrawsSince(const CWRNG& before, int limit = 100000)
{
    CWRNG probe = before;
    for (int n = 0; n <= limit; ++n) {
        if (probe == GlobalRNG()) return n;
        probe.Next();
    }
    return -1;
}

// Genes-by-slides matrix with `slidesA` + `slidesB` slides in which the genes
// listed in `signal` are shifted up by 4 in group B; every value carries a
// small reproducible wobble so that all gene sets score differently.
inline CWVectorArray<double> SeparatingMatrix(int genes, int slidesA, int slidesB, std::initializer_list<int> signal)
{
    CWVectorArray<double> X(genes, slidesA + slidesB);
    for (int g = 1; g <= genes; ++g) {
        bool shifted = false;
        for (int s : signal) shifted = shifted || s == g;
        for (int s = 1; s <= slidesA + slidesB; ++s) {
            const double wobble = 0.5 * std::sin(1.7 * g * g + 2.3 * s + 0.1 * g * s);
            X[g][s] = wobble + (shifted && s > slidesA ? 4.0 : 0.0);
        }
    }
    return X;
}

// The engine's current set as a sorted tuple with its statistic.
inline CWTuple CurrentSet(const CWISJump& jump)
{
    CWTuple t(jump.GetSetSize());
    for (int i = 1; i <= jump.GetSetSize(); ++i) t[i] = jump.GetGenePool()[i];
    t.AscSort();
    t.statistic = jump.GetCurrentDistance();
    return t;
}

// Tuples held, in ring order from the head.
inline std::vector<CWTuple> Ring(const CWTupleLot& lot)
{
    std::vector<CWTuple> out;
    int slot = lot.currentPointer;
    for (int t = 0; t < lot.GetTupleCount(); ++t) {
        out.push_back(lot.GetTupleAt(slot));
        lot.IncreasePointer(slot);
    }
    return out;
}

}  // namespace testsupport

#endif
