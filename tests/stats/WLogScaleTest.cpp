// The log-scale rule: R's type-7 quantiles and GEO2R's rule on them.
#include "stats/WLogScale.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LogScale, QuantilesAreRsTypeSevenBitForBit)
{
    // R: quantile(x, c(0, .25, .99, 1)) printed with 17 digits.
    const std::vector<double> x = {3.25, 17, 0.5, 9.75, 120.125, 4, 2.5, 88, 61.5, 1e-3, 33.3, 7};
    const CWLogScale::Verdict s = CWLogScale::Check(x);
    EXPECT_EQ(s.q0, 0.001);
    // Type 7 puts the quantile at (n - 1) * p of the sorted values: 11 * 0.25 = 2.75, so three
    // quarters of the way from 2.5 to 3.25.
    EXPECT_EQ(s.q25, 3.0625);
    EXPECT_EQ(s.q99, 116.59125000000002);
    EXPECT_EQ(s.q100, 120.125);
    EXPECT_TRUE(s.unlogged);
    // A single value has no neighbour to interpolate towards, so it is returned whatever p is.
    EXPECT_EQ(CWLogScale::Quantile({5}, 0.99), 5);
}

TEST(LogScale, TheLogScaleRuleEachWay)
{
    // The steps used below (0.25, 1 and 5) are exact in binary, so the sums carry no rounding and
    // the end value is included. The case of a range of exactly 50 needs that: 1 to 51 must really
    // contain 51.
    auto range = [](double from, double to, double step) {
        std::vector<double> v;
        for (double x = from; x <= to; x += step) v.push_back(x);
        return v;
    };
    struct Case {
        const char* name;
        std::vector<double> values;
        bool unlogged;
    } cases[] = {
        {"log2 expression, 2 to 14", range(2, 14, 0.25), false},
        {"a 99 % quantile above 100", range(5, 20000, 5), true},
        {"a range above 50 and a 25 % quantile above 0", range(1, 60, 1), true},
        {"the same range, its 25 % quantile below 0", range(-30, 30, 1), false},
        {"a range of exactly 50", range(1, 51, 1), false},
    };
    for (const Case& c : cases) EXPECT_EQ(CWLogScale::LooksUnlogged(c.values), c.unlogged) << c.name;
}

// R: quantile(c(...), p) (type 7), the rule on small cases.
TEST(LogScale, TypeSevenQuantilesAndTheUnloggedRule)
{
    const std::vector<double> v = {1, 2.5, 3, 7, 10};  // sorted
    EXPECT_DOUBLE_EQ(CWLogScale::Quantile(v, 0.25), 2.5);
    // Position 4 * 0.99 = 3.96, so 7 + 0.96 * 3 = 9.88.
    EXPECT_DOUBLE_EQ(CWLogScale::Quantile(v, 0.99), 9.88);
    EXPECT_DOUBLE_EQ(CWLogScale::Quantile(v, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(CWLogScale::Quantile(v, 1.0), 10.0);
    EXPECT_DOUBLE_EQ(CWLogScale::Quantile(v, 0.6), 4.6);
    struct Case {
        std::vector<double> values;
        bool unlogged;
    };
    // Quantile above gets sorted values, while these go in unsorted in part. The third case stays
    // under the first limit with a 99 % quantile of 58.29, so its spread of 59 decides. No values
    // at all count as not unlogged.
    const Case cases[] = {
        {{4.2, 6.1, 13.9, 8.0, 5.5}, false},  // log2 intensities
        {{1, 2, 3, 20000}, true},             // q99 > 100
        {{1, 2, 3, 60}, true},                // spread over 50, q25 above 0
        {{-10, 0, 0, 45}, false},             // spread 55 but q25 = -2.5
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CWLogScale::LooksUnlogged(c.values), c.unlogged);
}

}  // namespace
