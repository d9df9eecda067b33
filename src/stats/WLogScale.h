#ifndef ORVEX_STATS_WLOGSCALE_H
#define ORVEX_STATS_WLOGSCALE_H

#include <utility>
#include <vector>

// Whether expression values look unlogged, by the rule of GEO2R on their 0,
// 25, 99 and 100 % quantiles (type 7, R's default): q99 > 100, or
// q100 - q0 > 50 with q25 > 0. The import decides its log transform by it,
// the page its axis label.
class CWLogScale {
public:
    struct Verdict {
        double q0 = 0, q25 = 0, q99 = 0, q100 = 0;
        bool unlogged = false;
    };
    // The p quantile (0 <= p <= 1) of sorted values as R's quantile() of
    // type 7 computes it (the same operations, so the same double).
    static double Quantile(const std::vector<double>& sorted, double p);
    // The rule on the values (sorted here); all quantiles 0 and not unlogged when empty.
    static Verdict Check(std::vector<double> values);
    static bool LooksUnlogged(std::vector<double> values) { return Check(std::move(values)).unlogged; }
};

#endif
