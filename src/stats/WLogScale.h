#ifndef ORVEX_STATS_WLOGSCALE_H
#define ORVEX_STATS_WLOGSCALE_H

#include <vector>

// Whether expression values look unlogged, by the rule of GEO2R on the
// 0, 25, 99 and 100 % quantiles (type 7, R's default): q99 > 100, or
// q100 - q0 > 50 with q25 > 0.
class CWLogScale {
public:
    // The p-quantile (0 <= p <= 1) of type 7; `values` is reordered. NaN when empty.
    static double Quantile(std::vector<double>& values, double p);
    static bool LooksUnlogged(std::vector<double> values);
};

#endif
