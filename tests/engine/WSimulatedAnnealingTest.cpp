/*
 * Checks the cooling schedule by itself, feeding it plain numbers in place of scored gene sets. A
 * run goes from SetCurrent and Prepare through an initial stage, whose worsening proposals and
 * spread KeepInitials turns into a starting temperature and a reference deviation. After that,
 * UpdateTemperature cools and opens a new stage, proposals are judged by their acceptance rate,
 * and CountConvergenceEvents compares the stage's mean with the one before. Larger values are
 * better, so a fall is what may be refused. Several tests write the protected state directly to
 * reach one step without the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/WSimulatedAnnealing.h"
#include "stats/WRNG.h"
#include "testsupport/Engine.h"
#include "testsupport/Expectations.h"

using namespace testsupport;

namespace {
// Opens the schedule's state for setting up test situations.
struct ScheduleProbe : CWSimulatedAnnealing {
    using CWSimulatedAnnealing::acceptanceRate;
    using CWSimulatedAnnealing::convergenceEvents;
    using CWSimulatedAnnealing::CWSimulatedAnnealing;
    using CWSimulatedAnnealing::initialStd;
    using CWSimulatedAnnealing::mean;
    using CWSimulatedAnnealing::previousMean;
    using CWSimulatedAnnealing::temperature;
    using CWSimulatedAnnealing::variance;
};

// An initial stage from current 1.0 of `total` proposals of which `worse` are
// 0.2 below it (none accepted), the rest equal to it.
void InitialStage(CWSimulatedAnnealing& s, int total, int worse)
{
    // SetCurrent has to come before Prepare, which takes the current value as the first mean.
    s.SetCurrent(1.0);
    s.Prepare();
    for (int p = 1; p <= total; ++p) {
        // The worse proposals come first, but as none is accepted each one is measured against the
        // same current value of 1.0.
        s.UpdateProposed(p <= worse ? 0.8 : 1.0);
        s.UpdateInitialFalseChange();
        s.UpdateStatistics();
    }
}
}  // namespace

TEST(WSimulatedAnnealing, ConstructionAndIncrement)
{
    CWSimulatedAnnealing s(1.0, 0.001, 0.95);
    EXPECT_NEAR(s.GetIncrement(), 0.231049, 1e-6);
    EXPECT_DOUBLE_EQ(s.GetIncrement(), std::log(2.0) / 3.0);
    EXPECT_EQ(s.GetAcceptanceRate(), 0.95);
    EXPECT_EQ(s.GetTolerance(), 0.001);
    EXPECT_EQ(s.GetTemperature(), 0.0);
    EXPECT_EQ(s.GetTrials(), 0);
    EXPECT_EQ(s.GetConvergenceEvents(), 0);
    // A later change goes through the same conversion as the constructor's argument: 0.5 is kept
    // as ln(1.5) / 3.
    s.SetIncrement(0.5);
    EXPECT_DOUBLE_EQ(s.GetIncrement(), std::log(1.5) / 3.0);
}

TEST(WSimulatedAnnealing, PrepareStartsARun)
{
    ScheduleProbe s(1.0, 0.001, 0.9);
    // Leftovers of an earlier run are planted here so that Prepare has something to clear. The
    // rate must return to the constructor's 0.9, not stay at 0.1.
    s.acceptanceRate = 0.1;
    s.temperature = 3.0;
    s.variance = 2.0;
    s.convergenceEvents = 4;
    s.UpdateProposed(0.2);
    s.SetCurrent(0.7);
    s.Prepare();
    EXPECT_EQ(s.GetAcceptanceRate(), 0.9);
    EXPECT_EQ(s.GetTemperature(), 0.0);
    EXPECT_EQ(s.GetVariance(), 0.0);
    // The mean restarts from the current value of 0.7, not from zero and not from the last
    // proposal of 0.2.
    EXPECT_EQ(s.GetMean(), 0.7);
    EXPECT_EQ(s.GetTrials(), 0);
    EXPECT_EQ(s.GetConvergenceEvents(), 0);
    EXPECT_EQ(s.GetFalseChangeCount(), 0);
    EXPECT_EQ(s.GetMeanFalseChange(), 0.0);
}

TEST(WSimulatedAnnealing, FalseChangesAndStatistics)
{
    CWSimulatedAnnealing s(1.0, 0.001, 0.95);
    s.SetCurrent(1.0);
    s.Prepare();
    // Against a current value of 1.0, only 0.7 and 0.9 are worsening. The better 1.2 and the equal
    // 1.0 count as trials but not as false changes.
    const double proposals[] = {0.7, 1.2, 0.9, 1.0};
    for (double p : proposals) {
        s.UpdateProposed(p);
        s.UpdateInitialFalseChange();
    }
    EXPECT_EQ(s.GetTrials(), 4);
    EXPECT_EQ(s.GetFalseChangeCount(), 2);
    EXPECT_NEAR(s.GetMeanFalseChange(), 0.2, 1e-12);  // mean of 0.3 and 0.1

    // One proposal moving current from x1 to x2: mean and sample variance of the two values.
    CWSimulatedAnnealing t(1.0, 0.001, 0.95);
    t.SetCurrent(0.4);
    t.Prepare();
    t.UpdateProposed(1.0);
    t.UpdateCurrent();
    t.UpdateStatistics();
    EXPECT_DOUBLE_EQ(t.GetMean(), 0.7);
    // The starting value is part of the sample: 0.4 and 1.0 each lie 0.3 from the mean, giving
    // 0.18 / (2 - 1).
    EXPECT_DOUBLE_EQ(t.GetVariance(), 0.36 / 2.0);
    // A second, rejected proposal: values 0.4, 1.0, 1.0.
    t.UpdateProposed(0.1);
    // A rejected proposal adds the unchanged current value once more, so 0.1 never enters. The
    // squares 0.16 + 0.04 + 0.04 = 0.24, divided by 2, give 0.12.
    t.UpdateStatistics();
    EXPECT_DOUBLE_EQ(t.GetMean(), 0.8);
    EXPECT_NEAR(t.GetVariance(), 0.12, 1e-15);
}

TEST(WSimulatedAnnealing, InitialTemperatureFromTheTargetRatio)
{
    CWSimulatedAnnealing s(1.0, 0.001, 0.95);
    InitialStage(s, 100, 40);
    EXPECT_EQ(s.GetFalseChangeCount(), 40);
    EXPECT_NEAR(s.GetMeanFalseChange(), 0.2, 1e-12);
    CoutCapture out;
    s.KeepInitials();
    // To accept 95 of 100 proposals, the 60 that are not worse pass and 35 of the 40 worse ones
    // must. Solving exp(-0.2 / T) = 35 / 40 gives this temperature.
    EXPECT_NEAR(s.GetTemperature(), 0.2 / std::log(40.0 / 35.0), 1e-9);
    EXPECT_NEAR(s.GetTemperature(), 1.497775, 1e-6);
    // Nothing was accepted, so the current value never moved and the stage has no spread.
    EXPECT_EQ(s.GetInitialStd(), 0.0);
    EXPECT_EQ(out.Text(), "\nInitial Stage  Temp:   1.497775    Std:   0.000000\n");

    s.UpdateInitialAcceptanceRate();
    // The rate covers all proposals of the stage, not just the worse ones: (60 + 40 * 0.875) / 100
    // = 0.95.
    EXPECT_NEAR(s.GetAcceptanceRate(), 0.95, 1e-9);
}

TEST(WSimulatedAnnealing, InitialTemperatureFloor)
{
    // With 3 worse proposals, 97 of 100 pass even if all 3 are refused, which is already above the
    // target of 0.95. With none there is no fall to average. Both cases end at the floor instead
    // of a negative or undefined temperature.
    for (int worse : {3, 0}) {
        CWSimulatedAnnealing s(1.0, 0.001, 0.95);
        InitialStage(s, 100, worse);
        CoutCapture out;
        s.KeepInitials();
        EXPECT_EQ(s.GetTemperature(), 1e-10) << worse << " worsening proposals";
        EXPECT_EQ(out.Text(), "\nInitial Stage  Temp:   0.000000    Std:   0.000000\n");
    }

    ScheduleProbe zero(1.0, 0.001, 0.95);
    zero.temperature = 0.0;
    zero.UpdateInitialAcceptanceRate();
    // Without false changes the rate is 1, and a temperature of zero must not turn it into a
    // division by zero.
    EXPECT_EQ(zero.GetAcceptanceRate(), 1.0);
}

TEST(WSimulatedAnnealing, InitialStdIsTheStageSpread)
{
    CWSimulatedAnnealing s(1.0, 0.001, 0.95);
    s.SetCurrent(1.0);
    s.Prepare();
    s.UpdateProposed(2.0);
    s.UpdateInitialFalseChange();
    // The statistics sample the current value, so the move has to be made first. The sample is
    // then 1.0 and 2.0, with variance 0.5.
    s.UpdateCurrent();
    s.UpdateStatistics();
    CoutCapture out;
    s.KeepInitials();
    EXPECT_DOUBLE_EQ(s.GetInitialStd(), std::sqrt(0.5));
    EXPECT_EQ(out.Text(), "\nInitial Stage  Temp:   0.000000    Std:   0.707107\n");
}

TEST(WSimulatedAnnealing, UpdateTemperatureCoolsAndResetsTheStage)
{
    struct Case {
        double variance;
        double expected;
        double tolerance;
        const char* text;
    };
    // The new temperature is T / (1 + T * increment / deviation). For variance 0.04 that is 1 / (1
    // + 0.231049 / 0.2) = 0.463984. A deviation below 1e-20 is raised to 1e-20, which is why
    // variances 0 and 1e-41 give the same result.
    const Case cases[] = {
        {0.04, 0.463984, 1e-6, "  Temp.:   0.463984"},
        {0.0, 4.33e-20, 1e-22, "  Temp.:   0.000000"},
        {1e-41, 4.33e-20, 1e-22, "  Temp.:   0.000000"},
    };
    for (const Case& c : cases) {
        ScheduleProbe s(1.0, 0.001, 0.95);
        s.temperature = 1.0;
        s.variance = c.variance;
        s.mean = 0.3;
        s.SetCurrent(0.6);
        s.UpdateProposed(0.1);
        CoutCapture out;
        s.UpdateTemperature();
        EXPECT_NEAR(s.GetTemperature(), c.expected, c.tolerance) << "variance " << c.variance;
        EXPECT_EQ(out.Text(), c.text);
        // The finished stage's mean is kept for the convergence test, while the new stage starts
        // from the current 0.6, not from the proposed 0.1.
        EXPECT_EQ(s.GetPreviousMean(), 0.3);
        EXPECT_EQ(s.GetMean(), 0.6);
        EXPECT_EQ(s.GetVariance(), 0.0);
        EXPECT_EQ(s.GetTrials(), 0);
    }
}

TEST(WSimulatedAnnealing, MetropolisProbability)
{
    ScheduleProbe s(1.0, 0.001, 0.95);
    s.temperature = 0.5;
    s.SetCurrent(0.6);
    s.UpdateProposed(0.5);
    s.UpdateAcceptanceRate();
    // The proposal is 0.1 worse at temperature 0.5, so the exponent is -0.1 / 0.5.
    EXPECT_NEAR(s.GetAcceptanceRate(), std::exp(-0.2), 1e-12);
    EXPECT_NEAR(s.GetAcceptanceRate(), 0.818731, 1e-6);

    s.SetCurrent(0.5);
    s.UpdateProposed(0.5 - 1e-12);
    s.UpdateAcceptanceRate();
    // A fall this small counts as equal. Plain exp(-2e-12) would come out just below 1 and fail
    // the exact comparison.
    EXPECT_EQ(s.GetAcceptanceRate(), 1.0);
}

TEST(WSimulatedAnnealing, IsAcceptableDrawsOneDeviate)
{
    Reseed(3, 5, 7, 11);
    ScheduleProbe s(1.0, 0.001, 0.95);
    // The end points matter too: rates 0 and 1 still use up one number, so the generator advances
    // equally for any rate tried here.
    for (double rate : {0.0, 0.3, 0.5, 0.7, 1.0}) {
        s.acceptanceRate = rate;
        CWRNG before = GlobalRNG();
        CWRNG predict = before;
        const double deviate = predict.Next();
        EXPECT_EQ(s.IsAcceptable(), deviate <= rate ? 1 : 0) << "rate " << rate;
        EXPECT_EQ(DrawsSince(before), 1);
    }
}

TEST(WSimulatedAnnealing, ConvergenceCounting)
{
    ScheduleProbe s(1.0, 0.001, 0.95);
    s.initialStd = 0.5;
    struct Step {
        double rise;
        int events;
    };
    // The steps build on each other, since the count carries over and a failed comparison sets it
    // back to zero. r is the rise divided by the initial deviation of 0.5.
    const Step steps[] = {
        {0.0004, 1},              // r = 0.0008: within tolerance
        {0.001, 0},               // r = 0.002: too large a rise
        {0.0, 1},                 // unchanged
        {0.0002, 2}, {-1e-3, 0},  // a fall
        {-1e-12, 1},              // a fall within 1e-10 initial deviations counts as none
    };
    for (const Step& step : steps) {
        s.previousMean = 0.5;
        s.mean = 0.5 + step.rise;
        CoutCapture out;
        s.CountConvergenceEvents();
        EXPECT_EQ(s.GetConvergenceEvents(), step.events) << "rise " << step.rise;
        EXPECT_FALSE(out.Text().empty());
    }

    // A rise of exactly the tolerance counts (binary fractions, no rounding).
    ScheduleProbe edge(1.0, 0.001953125, 0.95);
    edge.initialStd = 0.5;
    edge.previousMean = 0.5;
    // The rise is 2^-10, and divided by 0.5 it gives 2^-9, which is the tolerance exactly.
    edge.mean = 0.5009765625;
    {
        CoutCapture quiet;
        edge.CountConvergenceEvents();
    }
    EXPECT_EQ(edge.GetConvergenceEvents(), 1);

    s.mean = 0.5004;
    s.variance = 0.012345;
    CoutCapture out;
    s.CountConvergenceEvents();
    EXPECT_EQ(out.Text(), " mean:   0.50 var:   0.0123\n");
}

TEST(WSimulatedAnnealing, TinyInitialSpreadCountsEveryStageSilently)
{
    ScheduleProbe s(1.0, 0.001, 0.95);
    // With almost no initial spread the ratio would mean nothing, so the stage is counted without
    // a comparison and without a printed line.
    s.initialStd = 1e-12;
    s.previousMean = 0.5;
    s.mean = 0.1;  // a fall that would otherwise reset the count
    CoutCapture out;
    s.CountConvergenceEvents();
    s.CountConvergenceEvents();
    EXPECT_EQ(s.GetConvergenceEvents(), 2);
    EXPECT_EQ(out.Text(), "");
}

TEST(WSimulatedAnnealing, FirstStageIsComparedWithTheInitialStage)
{
    for (double tolerance : {0.001, 1.0}) {
        CWSimulatedAnnealing s(1.0, tolerance, 0.95);
        s.SetCurrent(1.0);
        s.Prepare();
        s.UpdateProposed(2.0);
        s.UpdateInitialFalseChange();
        s.UpdateCurrent();
        s.UpdateStatistics();  // initial stage mean 1.5, sigma0 = sqrt(0.5)
        CoutCapture out;
        // KeepInitials has to read the variance before UpdateTemperature clears it for the next
        // stage.
        s.KeepInitials();
        s.UpdateTemperature();
        EXPECT_EQ(s.GetPreviousMean(), 1.5);
        s.UpdateProposed(1.0);
        s.UpdateStatistics();  // stage mean 2.0: r = 0.5 / sqrt(0.5)
        s.CountConvergenceEvents();
        // The ratio is about 0.707, so the rise is too large for tolerance 0.001 but within
        // tolerance 1.0.
        EXPECT_EQ(s.GetConvergenceEvents(), tolerance < 0.5 ? 0 : 1) << "tolerance " << tolerance;
    }
}
