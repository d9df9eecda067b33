#include "stats/WLogScale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

double CWLogScale::Quantile(const std::vector<double>& sorted, double p)
{
    // R: index <- 1 + (n - 1) * p; lo <- floor(index); hi <- ceiling(index);
    // (1 - h) * x[lo] + h * x[hi] with h = index - lo, when index > lo and
    // x[hi] != x[lo].
    const std::size_t n = sorted.size();
    const double index = 1 + static_cast<double>(n - 1) * p;
    const double lo = std::floor(index);
    const double hi = std::ceil(index);
    const double xlo = sorted[static_cast<std::size_t>(lo) - 1];
    const double xhi = sorted[static_cast<std::size_t>(hi) - 1];
    if (!(index > lo) || xhi == xlo) return xlo;
    const double h = index - lo;
    return (1 - h) * xlo + h * xhi;
}

CWLogScale::Verdict CWLogScale::Check(std::vector<double> values)
{
    Verdict v;
    if (values.empty()) return v;
    std::sort(values.begin(), values.end());
    v.q0 = Quantile(values, 0);
    v.q25 = Quantile(values, 0.25);
    v.q99 = Quantile(values, 0.99);
    v.q100 = Quantile(values, 1);
    v.unlogged = v.q99 > 100 || (v.q100 - v.q0 > 50 && v.q25 > 0);
    return v;
}
