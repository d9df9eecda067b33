#include "stats/WIncompleteBeta.h"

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

}  // namespace

double CWIncompleteBeta::Regularized(double a, double b, double x, double y)
{
    if (!(a > 0.0) || !(b > 0.0) || !(x >= 0.0) || !(y >= 0.0) || !(x <= 1.0) || !(y <= 1.0)) return NAN;
    if (x == 0.0) return 0.0;
    if (y == 0.0) return 1.0;
    // x^a y^b / B(a, b), in logarithms.
    const double front =
        std::exp(a * std::log(x) + b * std::log(y) + std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b));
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
