#include "stats/WLogScale.h"

#include <algorithm>
#include <cmath>

double CWLogScale::Quantile(std::vector<double>& values, double p)
{
    if (values.empty()) return NAN;
    const double h = (static_cast<double>(values.size()) - 1.0) * p;
    const auto low = static_cast<size_t>(std::floor(h));
    std::nth_element(values.begin(), values.begin() + low, values.end());
    const double lo = values[low];
    if (low + 1 >= values.size()) return lo;
    const double hi = *std::min_element(values.begin() + low + 1, values.end());
    return lo + (h - static_cast<double>(low)) * (hi - lo);
}

bool CWLogScale::LooksUnlogged(std::vector<double> values)
{
    if (values.empty()) return false;
    const double q0 = *std::min_element(values.begin(), values.end());
    const double q100 = *std::max_element(values.begin(), values.end());
    const double q25 = Quantile(values, 0.25);
    const double q99 = Quantile(values, 0.99);
    return q99 > 100.0 || (q100 - q0 > 50.0 && q25 > 0.0);
}
