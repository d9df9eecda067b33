#ifndef ORVEX_API_WIMPORTTRANSFORMS_H
#define ORVEX_API_WIMPORTTRANSFORMS_H

#include <cstddef>
#include <vector>

#include "api/WImportOptions.h"

// The value transforms of an import, on a genes-by-samples matrix stored row
// by row (`columns` values a row).
class CWImportTransforms {
public:
    // The p quantile (0 <= p <= 1) of sorted values as R's quantile() of
    // type 7 computes it (the same operations, so the same double).
    static double Quantile(const std::vector<double>& sorted, double p);

    // The log-scale rule on all values: with q0, q25, q99 and q100 their 0,
    // 25, 99 and 100 % quantiles, the values count as unlogged when
    // q99 > 100, or when q100 - q0 > 50 and q25 > 0.
    struct LogScale {
        double q0 = 0, q25 = 0, q99 = 0, q100 = 0;
        bool unlogged = false;
    };
    static LogScale CheckLogScale(const std::vector<double>& values);

    // log2(value + 1) of every value, each of them above -1.
    static void Log2Plus1(std::vector<double>& values);

    // The column sums.
    static std::vector<double> LibrarySizes(const std::vector<double>& counts, std::size_t columns);
    // Whether a row holds a count per million, count / size x 10^6, of at
    // least minCpm in at least minSamples columns.
    static std::vector<bool> PassCpm(const std::vector<double>& counts, std::size_t columns,
                                     const std::vector<double>& sizes, double minCpm, int minSamples);
    // log2((count + 0.5) / (size + 1) x 10^6) of every count.
    static void LogCpm(std::vector<double>& counts, std::size_t columns, const std::vector<double>& sizes);

    // Rows of one id made one, in place: group[r] is the index of row r's
    // group, the groups numbered 0, 1, ... in the order of their first row.
    // Returns, for each group, the row that stands for it (max-mean: the row
    // of the largest mean, the first of them; otherwise the first row); with
    // Mean the group's row holds each column's mean over the group's rows.
    // `values` keeps one row per group.
    static std::vector<std::size_t> Collapse(std::vector<double>& values, std::size_t columns,
                                             const std::vector<std::size_t>& group, CWImportOptions::Collapse how);
};

#endif
