#ifndef ORVEX_API_WIMPORTTRANSFORMS_H
#define ORVEX_API_WIMPORTTRANSFORMS_H

#include <cstddef>
#include <vector>

#include "api/WImportOptions.h"

// The value transforms of an import, on a genes-by-samples matrix stored row
// by row (`columns` values a row).
class CWImportTransforms {
public:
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
