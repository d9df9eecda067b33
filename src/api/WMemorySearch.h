#ifndef ORVEX_API_WMEMORYSEARCH_H
#define ORVEX_API_WMEMORYSEARCH_H

#include <string>
#include <vector>

#include "search/WBrantSearch.h"

// The search on a data set held in memory: the matrix and names are set as
// the data file's reader sets them, the parameters are given, and the
// reports go nowhere (the results are taken from the search's values).
class CWMemorySearch : public CWBrantSearch {
public:
    using CWBrantSearch::CWBrantSearch;
    // G genes of A + B slides; value(g, j) for g in 1..G and j in 1..A+B
    // (A first); names[g - 1] is gene g's name (mode 0) or unused (mode 2).
    template <class Value>
    void TakeData(int G, int A, int B, const std::vector<std::string>& names, int namesMode, const CWBrantUserI& given,
                  Value value)
    {
        Prepare(G, A, B, namesMode);
        for (int g = 1; g <= G; ++g) {
            if (namesMode == 0) SetName(g, names[g - 1]);
            for (int j = 1; j <= A + B; ++j) Expression(g, j) = value(g, j);
        }
        Finish(given);
    }

private:
    void Prepare(int G, int A, int B, int namesMode);
    void SetName(int g, const std::string& name);
    void Finish(const CWBrantUserI& given);
};

#endif
