#ifndef ORVEX_STATS_WINCOMPLETEBETA_H
#define ORVEX_STATS_WINCOMPLETEBETA_H

// The regularized incomplete beta function I_x(a, b), by its continued
// fraction (modified Lentz), with log B(a, b) from Stirling's series where a
// or b is large: about 1e-12 relative accuracy or better, also for the
// shapes of Student's t with a million degrees of freedom.
class CWIncompleteBeta {
public:
    // I_x(a, b) for a, b > 0 and 0 <= x <= 1; y = 1 - x given by the caller,
    // so that a y near 0 keeps its digits. NaN outside the domain.
    static double Regularized(double a, double b, double x, double y);
    static double Regularized(double a, double b, double x) { return Regularized(a, b, x, 1.0 - x); }
    // The two-sided p-value of Student's t with df degrees of freedom (df > 0).
    static double StudentTwoSided(double t, double df);
};

#endif
