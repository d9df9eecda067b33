#ifndef ORVEX_STATS_WKERNEL2_H
#define ORVEX_STATS_WKERNEL2_H

#include <cmath>

#include "data/WArray.h"
#include "data/WVector.h"
#include "data/WVectorArray.h"

// Distance between two slides on a set of genes: the Euclidean distance raised
// to the power p, computed as (sum of squared differences)^(p/2).
class CWKernel2 {
public:
    explicit CWKernel2(double p);
    virtual ~CWKernel2();

    // Over positions 1..n of x, n being the size of x.
    virtual double L(const CWVector<double>& x, const CWVector<double>& y) const;
    // Columns s and t of X on the rows listed in genes.
    virtual double L(const CWVector<int>& genes, int s, int t, const CWVectorArray<double>& X) const;
    // Columns perm[s] and perm[t] of X on the rows listed in genes.
    virtual double L(const CWVector<int>& genes, int s, int t, const CWVectorArray<double>& X,
                     const CWArray<int>& perm) const;

    double GetHalfExponent() const { return h; }

    // The power applied to a sum of squared differences; every overload ends here.
    double Power(double sum) const
    {
        if (std::fabs(h - 0.5) < 1e-10) return std::sqrt(sum);
        return std::pow(sum, h);
    }

private:
    double h;
};

#endif
