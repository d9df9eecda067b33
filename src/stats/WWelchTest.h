#ifndef ORVEX_STATS_WWELCHTEST_H
#define ORVEX_STATS_WWELCHTEST_H

// Welch's two-sample t-test of group B against group A (unequal variances):
// t = (mean B - mean A) / sqrt(var A / nA + var B / nB), the
// Welch-Satterthwaite degrees of freedom and the two-sided p-value.
class CWWelchTest {
public:
    struct Result {
        bool defined = false;  // false: a group has fewer than 2 values, or both variances are 0
        double t = 0.0;
        double df = 0.0;
        double p = 0.0;
    };
    static Result Of(const double* a, int nA, const double* b, int nB);
};

#endif
