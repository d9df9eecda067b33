/*
 * Works on a flat matrix in which element k belongs to column k % columns and row k / columns. For
 * counts, LibrarySizes must see the raw values first; PassCpm and LogCpm then both take those
 * sizes. LogCpm overwrites the counts, so filtering by PassCpm has to come before it. The methods
 * keep no state between calls.
 */
#include "api/WImportTransforms.h"

#include <algorithm>
#include <cmath>

void CWImportTransforms::Log2Plus1(std::vector<double>& values)
{
    for (double& v : values) v = std::log2(v + 1);
}

std::vector<double> CWImportTransforms::LibrarySizes(const std::vector<double>& counts, std::size_t columns)
{
    std::vector<double> sizes(columns, 0.0);
    for (std::size_t k = 0; k < counts.size(); ++k) sizes[k % columns] += counts[k];
    return sizes;
}

// A count of 5 in a library of 2,000,000 is 2.5 per million. In a column whose size and counts are
// 0 the quotient is NaN, which fails the comparison, so that column never counts as reached.
std::vector<bool> CWImportTransforms::PassCpm(const std::vector<double>& counts, std::size_t columns,
                                              const std::vector<double>& sizes, double minCpm, int minSamples)
{
    const std::size_t rows = columns == 0 ? 0 : counts.size() / columns;
    std::vector<bool> pass(rows, false);
    for (std::size_t r = 0; r < rows; ++r) {
        int reached = 0;
        for (std::size_t c = 0; c < columns; ++c)
            if (counts[r * columns + c] / sizes[c] * 1e6 >= minCpm) ++reached;
        // minSamples is used as given: the option's -1 must already be replaced by a real number,
        // since 0 >= -1 would pass every row.
        pass[r] = reached >= minSamples;
    }
    return pass;
}

// The added 0.5 keeps a zero count finite: with a size of 999,999 it becomes log2(0.5) = -1.
void CWImportTransforms::LogCpm(std::vector<double>& counts, std::size_t columns, const std::vector<double>& sizes)
{
    for (std::size_t k = 0; k < counts.size(); ++k)
        counts[k] = std::log2((counts[k] + 0.5) / (sizes[k % columns] + 1) * 1e6);
}

std::vector<std::size_t> CWImportTransforms::Collapse(std::vector<double>& values, std::size_t columns,
                                                      const std::vector<std::size_t>& group,
                                                      CWImportOptions::Collapse how)
{
    const std::size_t rows = group.size();
    std::size_t groups = 0;
    for (const std::size_t g : group) groups = std::max(groups, g + 1);
    // The value `rows`, which is no valid row index, marks a group that has no row chosen yet.
    std::vector<std::size_t> chosen(groups, rows);
    std::vector<std::size_t> members(groups, 0);
    std::vector<double> best(groups, 0.0);
    std::vector<double> sums;
    if (how == CWImportOptions::Collapse::Mean) sums.assign(groups * columns, 0.0);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t g = group[r];
        ++members[g];
        const double* row = values.data() + r * columns;
        if (how == CWImportOptions::Collapse::MaxMean) {
            double sum = 0;
            for (std::size_t c = 0; c < columns; ++c) sum += row[c];
            const double mean = sum / static_cast<double>(columns);
            // The first row is taken whatever its mean, since best starts at 0 and log values may
            // have negative means. The strict comparison keeps the earlier row on a tie.
            if (chosen[g] == rows || mean > best[g]) {
                chosen[g] = r;
                best[g] = mean;
            }
        } else {
            // Choices other than MaxMean are represented by the group's first row; Mean also adds
            // up the columns for the division below.
            if (chosen[g] == rows) chosen[g] = r;
            if (how == CWImportOptions::Collapse::Mean)
                for (std::size_t c = 0; c < columns; ++c) sums[g * columns + c] += row[c];
        }
    }
    // Group g's row goes to row g; its source row is at g or later, and the
    // rows of later groups lie after it.
    for (std::size_t g = 0; g < groups; ++g) {
        double* to = values.data() + g * columns;
        if (how == CWImportOptions::Collapse::Mean) {
            for (std::size_t c = 0; c < columns; ++c) to[c] = sums[g * columns + c] / static_cast<double>(members[g]);
        } else if (chosen[g] != g) {
            // With groups 0, 1, 0, 2 and row 2 chosen for group 0, row 2 is copied to row 0, row 1
            // stays, and row 3 goes to row 2, which has been read by then.
            std::copy_n(values.data() + chosen[g] * columns, columns, to);
        }
    }
    // The returned indices refer to rows as they were before this shrinking, so they fit the
    // caller's original row lists, not `values`.
    values.resize(groups * columns);
    return chosen;
}
