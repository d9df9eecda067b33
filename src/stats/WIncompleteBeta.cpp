#include "stats/WIncompleteBeta.h"

#include <algorithm>
#include <cmath>

namespace {

// The continued fraction of I_x(a, b) * a * B(a, b) / (x^a y^b); converges
// fast for x < (a + 1) / (a + b + 2).
double ContinuedFraction(double a, double b, double x)
{
    const double tiny = 1e-300;
    const double epsilon = 1e-16;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < tiny) d = tiny;
    d = 1.0 / d;
    double f = d;
    for (int m = 1; m <= 100000; ++m) {
        // Even step, then odd step.
        double numerator = m * (b - m) * x / ((a + 2.0 * m - 1.0) * (a + 2.0 * m));
        d = 1.0 + numerator * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + numerator / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        f *= d * c;
        numerator = -(a + m) * (a + b + m) * x / ((a + 2.0 * m) * (a + 2.0 * m + 1.0));
        d = 1.0 + numerator * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + numerator / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double step = d * c;
        f *= step;
        if (std::fabs(step - 1.0) < epsilon) break;
    }
    return f;
}

// The remainder of Stirling's series, lgamma(x) - ((x - 1/2) log x - x +
// log sqrt(2 pi)), for x >= 10: its terms fall below 1e-17 there.
double StirlingRemainder(double x)
{
    const double coefficients[] = {1.0 / 12,   -1.0 / 360,      1.0 / 1260, -1.0 / 1680,
                                   1.0 / 1188, -691.0 / 360360, 1.0 / 156,  -3617.0 / 122400};
    const double inverse = 1.0 / x;
    const double square = inverse * inverse;
    double sum = 0.0;
    for (int k = 7; k >= 0; --k) sum = sum * square + coefficients[k];
    return sum * inverse;
}

// log B(a, b), keeping its relative digits when a or b is large (where
// lgamma's values are large and their difference would lose them).
double LogBeta(double a, double b)
{
    const double p = std::min(a, b);
    const double q = std::max(a, b);
    const double logSqrt2Pi = 0.918938533204672741780329736406;
    if (p >= 10.0) {
        const double correction = StirlingRemainder(p) + StirlingRemainder(q) - StirlingRemainder(p + q);
        return -0.5 * std::log(q) + logSqrt2Pi + correction + (p - 0.5) * std::log(p / (p + q)) +
               q * std::log1p(-p / (p + q));
    }
    if (q >= 10.0) {
        const double correction = StirlingRemainder(q) - StirlingRemainder(p + q);
        return std::lgamma(p) + correction + p - p * std::log(p + q) + (q - 0.5) * std::log1p(-p / (p + q));
    }
    return std::lgamma(p) + std::lgamma(q) - std::lgamma(p + q);
}

}  // namespace

double CWIncompleteBeta::Regularized(double a, double b, double x, double y)
{
    if (!(a > 0.0) || !(b > 0.0) || !(x >= 0.0) || !(y >= 0.0) || !(x <= 1.0) || !(y <= 1.0)) return NAN;
    if (x == 0.0) return 0.0;
    if (y == 0.0) return 1.0;
    // x^a y^b / B(a, b), in logarithms; the logarithm of the larger of x
    // and y from the smaller, which holds the digits.
    const double logX = x > 0.5 ? std::log1p(-y) : std::log(x);
    const double logY = y > 0.5 ? std::log1p(-x) : std::log(y);
    const double front = std::exp(a * logX + b * logY - LogBeta(a, b));
    if (x < (a + 1.0) / (a + b + 2.0)) return front * ContinuedFraction(a, b, x) / a;
    return 1.0 - front * ContinuedFraction(b, a, y) / b;
}

double CWIncompleteBeta::StudentTwoSided(double t, double df)
{
    if (std::isnan(t) || !(df > 0.0)) return NAN;
    if (std::isinf(t)) return 0.0;
    // P(|T| >= |t|) = I_{df / (df + t^2)}(df / 2, 1 / 2).
    const double t2 = t * t;
    return Regularized(df / 2.0, 0.5, df / (df + t2), t2 / (df + t2));
}
