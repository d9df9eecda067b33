#ifndef ORVEX_PARALLEL_WCHECKPOINT_H
#define ORVEX_PARALLEL_WCHECKPOINT_H

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "search/WRunObserver.h"

// What a run is, as far as its results go: a resume or a merge must be of
// the same. data: SHA-256 of the data file's bytes (an analysis) or of the
// simulation parameters as used (a study); parameters: SHA-256 of the search
// parameters as used, seeds included (their echo).
struct CWRunIdentity {
    std::string kind;  // "analysis 0", "analysis 2" or "study"
    std::string layout;
    std::string data;
    std::string parameters;
    long long tasks = 0;  // permutations or simulations

    // The first field in which other differs, empty when none does.
    std::string Differs(const CWRunIdentity& other) const;
};

// TITLE_checkpoint: after every committed permutation (or simulation) the
// run's identity, how many tasks are committed, every committed permutation's
// outcome, and as its state text a study's summary and whatever else the
// layout needs to go on (the state writer's lines), written whole; removed
// when the run is finished.
class CWCheckpoint : public IWRunObserver {
public:
    struct Saved {
        long long committed = 0;
        std::vector<double> outcomes;  // of permutations 1..committed
        std::string state;
    };

    CWCheckpoint(std::string fileName, CWRunIdentity identity);

    // What else the layout needs, written after each commit.
    void SetStateWriter(std::function<void(std::ostream&)> writer) { stateWriter = std::move(writer); }
    // Taken over from a stopped run: the tasks it holds are not written
    // again when a resume counts them.
    void Continue(const Saved& saved);
    long long Committed() const { return committed; }
    const std::string& FileName() const { return fileName; }

    void PermutationDone(const CWSearch& search, int permutation, double outcome) override;
    void AnalysisDone(const CWSearch& search) override;
    void SimulationDone(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested) override;
    void StudyDone(const CWSSimulation& evaluation) override;

    // Reads fileName; false, with the reason, for a file that is not a
    // checkpoint or is one of another run.
    static bool Load(const std::string& fileName, const CWRunIdentity& expected, Saved& saved, std::string& error);

private:
    void Write();

    std::string fileName;
    CWRunIdentity identity;
    std::function<void(std::ostream&)> stateWriter;
    std::vector<double> outcomes;
    std::string summary;  // a study's summary after its last committed simulation
    long long committed = 0;
};

#endif
