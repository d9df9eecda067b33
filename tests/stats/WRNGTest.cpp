#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stats/WRNG.h"

namespace {
constexpr double kUnit = 16777216.0;  // 2^24
}  // namespace

TEST(RNG, ListedNumbersOfTheStartingSeeds)
{
    CWRNG g(12, 34, 56, 78);
    EXPECT_EQ(g.Next(), 1952718 / kUnit);
    EXPECT_EQ(g.Next(), 16187443 / kUnit);
    EXPECT_EQ(g.Next(), 14813785 / kUnit);
    for (int n = 4; n <= 20000; ++n) g.Next();
    const int listed[] = {6533892, 14220222, 7275067, 6172232, 8354498, 10633180};
    for (int v : listed) EXPECT_EQ(g.Next(), v / kUnit);
}

TEST(RNG, NumbersAreMultiplesOfTheResolutionInUnitInterval)
{
    CWRNG g(1, 2, 3, 4);
    for (int n = 0; n < 5000; ++n) {
        const double x = g.Next();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        const double scaled = x * kUnit;
        ASSERT_EQ(scaled, std::floor(scaled));
    }
}

TEST(RNG, ReSeedingRefillsOnlyTheTable)
{
    CWRNG fresh(5, 6, 7, 8);
    CWRNG reseeded(12, 34, 56, 78);
    reseeded.ReSetSeed(5, 6, 7, 8);
    EXPECT_TRUE(reseeded == fresh);  // nothing drawn yet: carry and lags are the initial ones

    CWRNG used(5, 6, 7, 8);
    for (int n = 0; n < 10; ++n) used.Next();
    used.ReSetSeed(5, 6, 7, 8);
    CWRNG again(5, 6, 7, 8);
    bool differs = false;
    for (int n = 0; n < 10; ++n) differs = differs || used.Next() != again.Next();
    EXPECT_TRUE(differs);  // same table, but carry and lag positions went on
}

TEST(RNG, ZeroSeedGivesZeroTableAndOneMinusCarry)
{
    CWRNG g(0, 34, 56, 78);
    double c = 362436.0 / kUnit;
    const double cd = 7654321.0 / kUnit;
    const double cm = 16777213.0 / kUnit;
    for (int n = 0; n < 200; ++n) {
        c = c - cd;
        if (c < 0.0) c = c + cm;
        const double expected = c == 0.0 ? 0.0 : 1.0 - c;
        ASSERT_EQ(g.Next(), expected) << "number " << n + 1;
    }
}

// Numbers taken back leave the generator as it was: the same state, and the
// same numbers again; from the start, across the lags' wrap and far on, for
// ordinary seeds and for a table of zeros.
TEST(RNG, NumbersTakenBackComeAgain)
{
    for (const CWRNG& seeded : {CWRNG(12, 34, 56, 78), CWRNG(1, 1, 2, 0), CWRNG(0, 34, 56, 78)}) {
        CWRNG g = seeded;
        for (int before : {0, 1, 32, 33, 64, 96, 97, 98, 20000}) {
            while (before-- > 0) g.Next();
            for (int taken : {1, 2, 33, 97, 98, 500}) {
                const CWRNG start = g;
                std::vector<double> numbers;
                for (int n = 0; n < taken; ++n) numbers.push_back(g.Next());
                const CWRNG end = g;
                const int back = taken / 2 + 1;
                for (int n = 0; n < back; ++n) g.Back();
                for (int n = taken - back; n < taken; ++n) ASSERT_EQ(g.Next(), numbers[n]) << taken;
                ASSERT_TRUE(g == end);
                for (int n = 0; n < taken; ++n) g.Back();
                ASSERT_TRUE(g == start) << "after " << taken << " numbers taken back";
                for (int n = 0; n < taken; ++n) g.Next();
            }
        }
    }
}

// A filled buffer holds the numbers of as many calls of Next, and leaves the
// generator where they leave it: short and long fills, from any point.
TEST(RNG, FillGivesTheNumbersOfNext)
{
    for (const CWRNG& seeded : {CWRNG(12, 34, 56, 78), CWRNG(7, 7, 9, 168), CWRNG(0, 34, 56, 78)}) {
        CWRNG filled = seeded;
        CWRNG stepped = seeded;
        for (int n : {0, 1, 3, 47, 48, 49, 63, 64, 65, 71, 72, 97, 255, 256, 257, 263, 1000, 5001}) {
            std::vector<double> buffer(n + 1, -1.0);
            filled.Fill(buffer.data(), n);
            for (int k = 0; k < n; ++k) ASSERT_EQ(buffer[k], stepped.Next()) << "fill of " << n << ", number " << k;
            ASSERT_EQ(buffer[n], -1.0);
            ASSERT_TRUE(filled == stepped) << "after a fill of " << n;
        }
    }
}

TEST(RNG, LargeSeedsAreTakenExactly)
{
    // The seeds enter only through their remainders by 179 (i, j, k) and 169
    // (l), so seeds beyond the int products of the published ranges give the
    // table of their remainders, not one of overflowed products.
    const CWRNG large(12 + 179 * 11000000, 34 + 179 * 11000000, 56 + 179 * 11000000, 78 + 169 * 12000000);
    EXPECT_TRUE(large == CWRNG(12, 34, 56, 78));
}

TEST(RNG, GlobalFunctionsUseTheGlobalGenerator)
{
    CWRNG copy = GlobalRNG();
    for (int n = 0; n < 5; ++n) EXPECT_EQ(Drand(), copy.Next());
    Srand(21, 22, 23, 24);
    copy.ReSetSeed(21, 22, 23, 24);
    EXPECT_TRUE(copy == GlobalRNG());
    for (int n = 0; n < 5; ++n) EXPECT_EQ(Drand(), copy.Next());
}

TEST(RNG, PolarPassRedrawsOutsideTheDiscAndAtTheCentre)
{
    // (0.5, 0.5) is the centre (s = 0), (0.95, 0.95) lies outside the disc,
    // (0.75, 0.25) gives x = 0.5, y = -0.5, s = 0.5.
    const std::vector<double> uniforms = {0.5, 0.5, 0.95, 0.95, 0.75, 0.25, 0.1};
    std::size_t used = 0;
    double second = 0.0;
    const double first = NormalPolarPass([&] { return uniforms[used++]; }, second);
    const double f = std::sqrt((std::log(0.5) * -2.0) / 0.5);
    EXPECT_EQ(used, 6u);
    EXPECT_EQ(first, -0.5 * f);
    EXPECT_EQ(second, 0.5 * f);
}

TEST(RNG, Normal01ReturnsBothValuesOfOnePass)
{
    // Use up a pending value if some earlier caller left one: a pending value is
    // returned without touching the generator.
    CWRNG before = GlobalRNG();
    Normal01();
    if (!(before == GlobalRNG())) Normal01();

    for (int pass = 0; pass < 20; ++pass) {
        CWRNG replay = GlobalRNG();
        double second = 0.0;
        const double first = NormalPolarPass([&] { return replay.Next(); }, second);
        EXPECT_EQ(Normal01(), first);
        EXPECT_TRUE(replay == GlobalRNG());
        EXPECT_EQ(Normal01(), second);
        EXPECT_TRUE(replay == GlobalRNG());  // the second value draws nothing
    }
}

TEST(RNG, Exponential01CountsRejectedTrials)
{
    CWRNG replay = GlobalRNG();
    for (int n = 0; n < 50; ++n) {
        double a = 0.0;
        double u;
        for (;;) {
            u = replay.Next();
            int count = 0;
            double sum = 0.0;
            do {
                ++count;
                sum += replay.Next();
            } while (sum < u);
            if (count % 2 == 1) break;
            a += 1.0;
        }
        ASSERT_EQ(Exponential01(), a + u);
    }
    double mean = 0.0;
    for (int n = 0; n < 20000; ++n) mean += Exponential01();
    EXPECT_NEAR(mean / 20000.0, 1.0, 0.05);
}

TEST(RNG, ZeroTableExactlyForTheSeedsThatNeverSetABit)
{
    struct Case {
        int i, j, k, l;
        bool zero;
    };
    const Case cases[] = {
        {12, 34, 56, 78, false},
        {0, 34, 56, 78, true},
        {12, 0, 56, 78, true},
        {12, 34, 0, 78, true},
        {12, 34 + 179 * 3, 56, 78, false},  // the remainders are what counts
        {12, 179 * 5, 56, 78, true},
        {12, 34, -358, 78, true},
        {1, 1, 1, 0, false},
        {178, 178, 178, 168, false},
        {-7, 34, 56, 78, false},  // a sign that varies from product to product sets bits
        {-7, -34, 56, 78, false},
        {500, 34, 56, 200, false},
        // The first three all negative: every product is negative, so no bit
        // is set while the fourth is at least 0; a negative fourth sets bits
        // for a few numbers before it turns positive, or none.
        {-1, -2, -3, 0, true},
        {-12, -34, -56, 78, true},
        {-12, -34, -56, 100000, true},
        {-12, -34, -56, -1, false},
        {-12, -34, -56, -118, true},  // its first successor is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.i << " " << c.j << " " << c.k << " " << c.l);
        EXPECT_EQ(CWRNG::ZeroTable(c.i, c.j, c.k, c.l), c.zero);
        // A zero table gives the numbers 1 - c of the carry c alone.
        CWRNG g(c.i, c.j, c.k, c.l);
        double carry = 362436.0 / kUnit;
        bool carryAlone = true;
        for (int n = 0; n < 300; ++n) {
            carry -= 7654321.0 / kUnit;
            if (carry < 0.0) carry += 16777213.0 / kUnit;
            carryAlone = carryAlone && g.Next() == (carry == 0.0 ? 0.0 : 1.0 - carry);
        }
        EXPECT_EQ(carryAlone, c.zero);
        EXPECT_EQ(SeedRefusal(c.i, c.j, c.k, c.l).empty(), !c.zero);
    }
}

TEST(RNG, SeedsOutsideTheRangesNameTheFieldAndTheRange)
{
    EXPECT_EQ(SeedWarnings(12, 34, 56, 78), std::vector<std::string>{});
    EXPECT_EQ(SeedWarnings(1, 178, 1, 0), std::vector<std::string>{});
    EXPECT_EQ(SeedWarnings(179 + 12, 34, 56, -1),
              (std::vector<std::string>{
                  "\"seed1:\" is 191, outside the 1 to 178 the generator is made for; it is taken as it is",
                  "\"seed4:\" is -1, outside the 0 to 168 the generator is made for; it is taken as it is"}));
    EXPECT_EQ(SeedWarnings(1, 1, 1, 5),
              std::vector<std::string>{"\"seed1:\" to \"seed3:\" are all 1, which the generator is not made for (it "
                                       "takes 1 to 178, not all 1); they are taken as they are"});
}
