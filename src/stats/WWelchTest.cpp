/*
 * Compares the means of two samples without assuming equal variances. Of gets each group's mean
 * and variance from Moments, combines them into t and the degrees of freedom, and passes both to
 * CWIncompleteBeta for the p-value. Input that allows no test returns a Result with defined still
 * false.
 */
#include "stats/WWelchTest.h"

#include <cmath>

#include "stats/WIncompleteBeta.h"

namespace {

// Mean and unbiased variance, in two passes.
void Moments(const double* v, int n, double& mean, double& variance)
{
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += v[k];
    mean = sum / n;
    double squares = 0.0;
    for (int k = 0; k < n; ++k) squares += (v[k] - mean) * (v[k] - mean);
    variance = squares / (n - 1);
}

}  // namespace

CWWelchTest::Result CWWelchTest::Of(const double* a, int nA, const double* b, int nB)
{
    Result r;
    if (nA < 2 || nB < 2) return r;
    double meanA = 0.0;
    double varA = 0.0;
    double meanB = 0.0;
    double varB = 0.0;
    Moments(a, nA, meanA, varA);
    Moments(b, nB, meanB, varB);
    const double sa = varA / nA;
    const double sb = varB / nB;
    // The negated comparison also catches NaN, and the second test catches infinity. Two constant
    // groups give a sum of 0 and return here, before the divisions by it.
    if (!(sa + sb > 0.0) || !std::isfinite(sa + sb)) return r;
    r.defined = true;
    r.t = (meanB - meanA) / std::sqrt(sa + sb);
    r.df = (sa + sb) * (sa + sb) / (sa * sa / (nA - 1) + sb * sb / (nB - 1));
    r.p = CWIncompleteBeta::StudentTwoSided(r.t, r.df);
    return r;
}
