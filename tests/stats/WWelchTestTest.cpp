/*
 * Checks the regularized incomplete beta function, Student's two-sided p-value and Welch's test
 * against values from R and by hand. Errors are measured relative to the expected value, since
 * these reach down to about 1e-142, where an absolute bound would accept 0. The test's result
 * carries a flag, defined, which is checked before t, df and p are read.
 */
#include "stats/WWelchTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stats/WIncompleteBeta.h"

namespace {

// An expected value of 0 would accept nothing but an exact 0, so the zero below is compared with
// EXPECT_EQ. A NaN result fails, because a comparison with NaN is false.
void ExpectRelative(double expected, double actual, double tolerance, const std::string& what)
{
    EXPECT_LE(std::fabs(actual - expected), tolerance * std::fabs(expected)) << what << ": " << actual;
}

}  // namespace

// Reference values from R: pbeta(x, a, b) and 2 * pt(-abs(t), df).
TEST(IncompleteBeta, AgreesWithRToTenDigitsAcrossShapes)
{
    struct Case {
        double a, b, x, expected;
    };
    const Case cases[] = {
        {2, 3, 0.3, 0.34829999999999989},         {0.5, 0.5, 0.9, 0.79516723530086664},
        {5, 0.5, 0.01, 2.4712578086395502e-11},   {50, 0.5, 0.999, 0.75236901996537675},
        {200, 0.5, 0.2, 7.1585177122998434e-142}, {1, 1, 0.5, 0.5},
        {0.5, 0.5, 1e-6, 0.00063661987847092453}, {3.5, 12.25, 0.7, 0.99996151736639782},
        {2.5, 0.5, 0.98, 0.76230927275425064},    {5e4, 0.5, 0.99999, 0.31731050785796616},
        {30, 45, 0.4, 0.50628116307613846},
    };
    for (const Case& c : cases)
        ExpectRelative(c.expected, CWIncompleteBeta::Regularized(c.a, c.b, c.x), 1e-10,
                       "I_" + std::to_string(c.x) + "(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
    EXPECT_EQ(CWIncompleteBeta::Regularized(2, 3, 0.0), 0.0);
    EXPECT_EQ(CWIncompleteBeta::Regularized(2, 3, 1.0), 1.0);
    // A negative shape or an x outside 0 to 1 gives NaN rather than a number.
    EXPECT_TRUE(std::isnan(CWIncompleteBeta::Regularized(-1, 3, 0.5)));
    EXPECT_TRUE(std::isnan(CWIncompleteBeta::Regularized(2, 3, 1.5)));

    struct TCase {
        double t, df, expected;
    };
    // The p-value is I_x(df / 2, 1 / 2) at x = df / (df + t * t). For t = 3 and df = 2, x = 2 / 11
    // and the value is 1 - sqrt(9 / 11) = 0.0954660. The sign of t drops out, as in the case of
    // -40.
    const TCase tcases[] = {
        {2.5, 3, 0.087706647008065505},
        {-40, 7.3, 8.037135167913731e-10},
        {0.01, 1.2, 0.9934197700042684},
        {12, 150.5, 1.0612969305350401e-23},
        {3, 2, 0.095465966266709126},
        // Large degrees of freedom: lgamma's large values would lose the digits.
        {3, 200000, 0.0027001284627767908},
        {1, 1000000, 0.31731074983357815},
        {6, 50000, 1.986703524693796e-09},
        {0.5, 30000, 0.61707874478021751},
        {25, 400, 9.4318534407828548e-84},
    };
    for (const TCase& c : tcases)
        ExpectRelative(c.expected, CWIncompleteBeta::StudentTwoSided(c.t, c.df), 1e-10,
                       "t " + std::to_string(c.t) + " df " + std::to_string(c.df));
    EXPECT_EQ(CWIncompleteBeta::StudentTwoSided(0.0, 4), 1.0);
}

// A: 5.1 4.9 5.6 5.0 (mean 5.15, variance 0.29 / 3); B: 6.2 5.9 7.1 (mean
// 6.4, variance 0.78 / 2). t = 1.25 / sqrt(0.29 / 12 + 0.78 / 6); R's
// t.test(B, A) gives t 3.1835726998350689, df 2.7493640380238324 and p
// 0.056329595632826086.
TEST(WelchTest, HandComputedCaseAsRGivesIt)
{
    const double a[] = {5.1, 4.9, 5.6, 5.0};
    const double b[] = {6.2, 5.9, 7.1};
    // The difference is the second group's mean minus the first's, so t is positive here: 6.4 -
    // 5.15 = 1.25.
    const CWWelchTest::Result r = CWWelchTest::Of(a, 4, b, 3);
    ASSERT_TRUE(r.defined);
    ExpectRelative(1.25 / std::sqrt(0.29 / 12 + 0.78 / 6), r.t, 1e-12, "t by hand");
    ExpectRelative(3.1835726998350689, r.t, 1e-10, "t");
    ExpectRelative(2.7493640380238324, r.df, 1e-10, "df");
    ExpectRelative(0.056329595632826086, r.p, 1e-10, "p");
    // B below A: the sign turns, the p-value stays.
    const CWWelchTest::Result back = CWWelchTest::Of(b, 3, a, 4);
    ExpectRelative(-r.t, back.t, 1e-14, "t reversed");
    ExpectRelative(r.p, back.p, 1e-14, "p reversed");
}

TEST(WelchTest, UndefinedForASlideAloneOrNoVarianceAtAll)
{
    const double one[] = {3.0};
    const double flat[] = {2.0, 2.0, 2.0};
    const double flat2[] = {5.0, 5.0};
    const double spread[] = {1.0, 2.0, 4.0};
    // A single value has no variance, since n - 1 is 0; this holds on either side.
    EXPECT_FALSE(CWWelchTest::Of(one, 1, spread, 3).defined);
    EXPECT_FALSE(CWWelchTest::Of(spread, 3, one, 1).defined);
    // The means differ, 2 against 5, but with both variances 0 the divisor of t would be 0.
    EXPECT_FALSE(CWWelchTest::Of(flat, 3, flat2, 2).defined);
    // One group without variance: the other's alone, df = its n - 1.
    const CWWelchTest::Result r = CWWelchTest::Of(flat, 3, spread, 3);
    ASSERT_TRUE(r.defined);
    EXPECT_NEAR(r.df, 2.0, 1e-12);
    // The values 1, 2 and 4 have mean 7 / 3 and, by chance, variance 7 / 3 as well: 42 / 9 divided
    // by 2.
    ExpectRelative((7.0 / 3 - 2.0) / std::sqrt((7.0 / 3) / 3), r.t, 1e-12, "t");
}
