/*
 * Each overload adds up squared differences over 1-based positions and hands the sum to Power, so
 * they differ only in where the two values come from.
 */
#include "stats/WKernel2.h"

// Halved because the sums are already squared: differences 3 and 4 give 25, and p = 1 yields
// 25^0.5 = 5.
CWKernel2::CWKernel2(double p) : h(p / 2.0) {}

CWKernel2::~CWKernel2() = default;

double CWKernel2::L(const CWVector<double>& x, const CWVector<double>& y) const
{
    double sum = 0.0;
    const int n = x.GetSize();
    // The size of x alone sets the range, so y must reach position n too.
    for (int i = 1; i <= n; ++i) {
        const double d = x[i] - y[i];
        sum += d * d;
    }
    return Power(sum);
}

double CWKernel2::L(const CWVector<int>& genes, int s, int t, const CWVectorArray<double>& X) const
{
    double sum = 0.0;
    const int n = genes.GetSize();
    for (int i = 1; i <= n; ++i) {
        const CWVector<double>& row = X[genes[i]];
        const double d = row[s] - row[t];
        sum += d * d;
    }
    return Power(sum);
}

double CWKernel2::L(const CWVector<int>& genes, int s, int t, const CWVectorArray<double>& X,
                    const CWArray<int>& perm) const
{
    double sum = 0.0;
    const int n = genes.GetSize();
    // Only the columns go through perm; the gene rows stay as listed.
    const int ps = perm[s];
    const int pt = perm[t];
    for (int i = 1; i <= n; ++i) {
        const CWVector<double>& row = X[genes[i]];
        const double d = row[ps] - row[pt];
        sum += d * d;
    }
    return Power(sum);
}
