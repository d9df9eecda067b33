#ifndef ORVEX_ENGINE_WSIMULATEDANNEALING_H
#define ORVEX_ENGINE_WSIMULATEDANNEALING_H

// Temperature, acceptance probability and running statistics of an annealing
// run, with its convergence test. A run is an initial stage at a fixed
// acceptance ratio, then stages at a falling temperature. The initial
// temperature comes from the target acceptance ratio and the worsening
// changes of the initial stage; each stage cools by a factor set by delta and
// the spread of the statistic in the stage before. Writes the progress lines
// on standard output.
class CWSimulatedAnnealing {
public:
    CWSimulatedAnnealing(double delta, double tolerance, double initialAcceptanceRate);

    // increment = ln(delta + 1) / 3.
    void SetIncrement(double delta);
    // Start of a run, after SetCurrent with the start set's statistic.
    void Prepare();
    void SetCurrent(double value) { current = value; }
    // Records a proposal's statistic and counts it.
    void UpdateProposed(double value)
    {
        proposed = value;
        ++trials;
    }
    void UpdateCurrent() { current = proposed; }
    // Initial stage: keeps the count and mean size of the worsening proposals.
    void UpdateInitialFalseChange();
    // The acceptance ratio predicted for the present temperature.
    void UpdateInitialAcceptanceRate();
    // Ends the initial stage: its standard deviation and the initial temperature.
    void KeepInitials();
    // Begins a stage: cools, writes the temperature, resets the stage statistics.
    void UpdateTemperature();
    // Metropolis probability of the open (worse) proposal.
    void UpdateAcceptanceRate();
    // The Metropolis probability UpdateAcceptanceRate gives a proposal of
    // this statistic, and the same for given values.
    double AcceptanceRateFor(double proposedValue) const { return MetropolisRate(proposedValue, current, temperature); }
    static double MetropolisRate(double proposedValue, double currentValue, double temperatureValue);
    int IsAcceptable();
    // The same test with u as its uniform number.
    int IsAcceptable(double u) const { return u <= acceptanceRate ? 1 : 0; }
    // Adds current to the stage's running mean and sample variance.
    void UpdateStatistics();
    // Ends a stage: counts it when its mean rose by no more than tolerance
    // initial standard deviations over the stage before, else starts again.
    void CountConvergenceEvents();
    int GetConvergenceEvents() const { return convergenceEvents; }

    double GetAcceptanceRate() const { return acceptanceRate; }
    double GetTemperature() const { return temperature; }
    double GetIncrement() const { return increment; }
    double GetCurrent() const { return current; }
    double GetProposed() const { return proposed; }
    double GetInitialStd() const { return initialStd; }
    double GetMeanFalseChange() const { return meanFalseChange; }
    int GetFalseChangeCount() const { return falseChangeCount; }
    double GetPreviousMean() const { return previousMean; }
    double GetMean() const { return mean; }
    double GetVariance() const { return variance; }
    int GetTrials() const { return trials; }
    double GetTolerance() const { return tolerance; }

protected:
    // Reads and writes the state a stopped run goes on from.
    friend class CWStateCodec;
    double acceptanceRate;
    double temperature;
    double increment;
    double current;
    double proposed;
    double initialAcceptanceRate;
    double initialStd;
    double meanFalseChange;
    int falseChangeCount;
    double previousMean;
    double mean;
    double variance;
    int trials;
    double tolerance;
    int convergenceEvents;
};

#endif
