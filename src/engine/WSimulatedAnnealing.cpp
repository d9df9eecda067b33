/*
 * Keeps an annealing schedule: it measures the initial stage, derives a temperature from it, cools
 * stage by stage and counts converged stages. Prepare opens a run and KeepInitials closes the
 * initial stage; after that, UpdateTemperature and CountConvergenceEvents bracket each stage.
 * Within a stage UpdateProposed raises trials, which UpdateStatistics divides by, so it must come
 * first.
 */
#include "engine/WSimulatedAnnealing.h"

#include <cmath>
#include <iostream>

#include "stats/WRNG.h"
#include "support/WOManip.h"
#include "support/WOutput.h"

CWSimulatedAnnealing::CWSimulatedAnnealing(double delta, double tolerance_, double initialAcceptanceRate_)
    : acceptanceRate(initialAcceptanceRate_),
      temperature(0.0),
      increment(0.0),
      current(0.0),
      proposed(0.0),
      initialAcceptanceRate(initialAcceptanceRate_),
      initialStd(0.0),
      meanFalseChange(0.0),
      falseChangeCount(0),
      previousMean(0.0),
      mean(0.0),
      variance(0.0),
      trials(0),
      tolerance(tolerance_),
      convergenceEvents(0)
{
    SetIncrement(delta);
}

// A delta of 0.1 gives ln(1.1) / 3, about 0.032; delta must stay above -1 for the logarithm to
// exist.
void CWSimulatedAnnealing::SetIncrement(double delta) { increment = std::log(delta + 1.0) / 3.0; }

void CWSimulatedAnnealing::Prepare()
{
    acceptanceRate = initialAcceptanceRate;
    temperature = 0.0;
    meanFalseChange = 0.0;
    falseChangeCount = 0;
    variance = 0.0;
    // The start value counts as the first sample, so n trials make n + 1 samples.
    mean = current;
    trials = 0;
    convergenceEvents = 0;
}

void CWSimulatedAnnealing::UpdateInitialFalseChange()
{
    const double change = proposed - current;
    if (change < 0.0) {
        ++falseChangeCount;
        // Stores a positive size: changes of -2 and -4 give 2, then 3.
        meanFalseChange = meanFalseChange - (change + meanFalseChange) / falseChangeCount;
    }
}

void CWSimulatedAnnealing::UpdateInitialAcceptanceRate()
{
    if (std::fabs(temperature) <= 1e-20) {
        acceptanceRate = 1.0;
        return;
    }
    const double x = std::exp(meanFalseChange / temperature);
    // Inverts the formula in KeepInitials: with x = 1.5, 60 worsening proposals and 100 trials,
    // the ratio is 1 - 0.5 * 60 / 150 = 0.8.
    acceptanceRate = 1.0 - (x - 1.0) * falseChangeCount / (x * trials);
}

void CWSimulatedAnnealing::KeepInitials()
{
    initialStd = std::sqrt(variance);
    // d is how many worsening proposals should be accepted to meet the target ratio. With 100
    // trials, 60 worsening and a rate of 0.8, d is 40 and the temperature is the mean size /
    // ln(1.5). When d is not positive, a near-zero temperature is used instead.
    const double d = falseChangeCount - trials * (1.0 - acceptanceRate);
    if (d <= 0.0 || falseChangeCount <= 0)
        temperature = 1e-10;
    else
        temperature = meanFalseChange / std::log(falseChangeCount / d);
    Out() << "\nInitial Stage  Temp: " << format(10, 6) << temperature << "    Std: " << format(10, 6) << initialStd
          << std::endl;
}

void CWSimulatedAnnealing::UpdateTemperature()
{
    double t;
    // A vanishing spread is treated as 1e-20, which avoids dividing by zero and cools very
    // sharply. Otherwise temperature 2, increment 0.1 and variance 4 give t = 0.1 and a new
    // temperature near 1.82.
    if (variance <= 1e-40)
        t = temperature * increment * 1e20;
    else
        t = temperature * increment / std::sqrt(variance);
    temperature = temperature / (1.0 + t);
    Out() << "  Temp.: " << format(10, 6) << temperature;
    previousMean = mean;
    mean = current;
    variance = 0.0;
    trials = 0;
}

void CWSimulatedAnnealing::UpdateAcceptanceRate() { acceptanceRate = AcceptanceRateFor(proposed); }

double CWSimulatedAnnealing::MetropolisRate(double proposedValue, double currentValue, double temperatureValue)
{
    const double x = (proposedValue - currentValue) / temperatureValue;
    if (std::fabs(x) <= 1e-10) return 1.0;
    return std::exp(x);
}

int CWSimulatedAnnealing::IsAcceptable() { return IsAcceptable(Drand()); }

void CWSimulatedAnnealing::UpdateStatistics()
{
    const int n = trials;
    const double d = current - mean;
    mean = mean + d / (n + 1);
    // For samples 1 and 3, n is 1 and d is 2, so the old variance drops out and the result is 2.
    variance = variance * (n - 1) / n + d * d / (n + 1);
}

void CWSimulatedAnnealing::CountConvergenceEvents()
{
    // With no spread in the initial stage the ratio below has no usable divisor, so the stage
    // counts as converged.
    if (initialStd <= 1e-12) {
        ++convergenceEvents;
        return;
    }
    double r = (mean - previousMean) / initialStd;
    if (std::fabs(r) <= 1e-10) r = 0.0;
    // A falling mean also resets the count, so only consecutive stages with a small or zero rise
    // add up.
    if (r < 0.0 || r > tolerance)
        convergenceEvents = 0;
    else
        ++convergenceEvents;
    Out() << " mean: " << format(6, 2) << mean << " var: " << format(8, 4) << variance << std::endl;
}
