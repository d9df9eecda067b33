#ifndef ORVEX_PARALLEL_WCHECKPOINT_H
#define ORVEX_PARALLEL_WCHECKPOINT_H

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "search/WRunObserver.h"
#include "stats/WRNG.h"

class CWBrantSearch;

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
// outcome, the lines on standard output of the last committed task until
// they are written, and as its state text a study's summary and whatever
// else the layout needs to go on (the state writer's lines), written whole;
// removed when the run is finished. A task's commit is written before its
// lines, and the checkpoint is written again once they are: a resume writes
// the lines of a task whose commit it holds and whose lines it does not know
// to be written, so that a kill loses no line; only a kill between the lines
// and that second write repeats them once.
class CWCheckpoint : public IWRunObserver {
public:
    struct Saved {
        long long committed = 0;
        std::vector<double> outcomes;  // of permutations 1..committed
        std::string state;
        // The lines of task `committed` when they were not known to be
        // written: the resume writes them first.
        bool linesPending = false;
        std::string pendingLines;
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
    void LinesPending(long long task, const std::string& lines) override;
    void LinesWritten(long long task) override;

    // Reads fileName; false, with the reason, for a file that is not a
    // checkpoint, is one of another run, or holds counts that run cannot
    // have: committed tasks within 1..tasks, an analysis's outcomes one per
    // committed permutation (a study's none), pending lines those of the last
    // committed task, a per-task analysis's state empty. Every count is
    // checked against what is left of the file before anything is sized by
    // it, and a failure to obtain storage is reported as such.
    static bool Load(const std::string& fileName, const CWRunIdentity& expected, Saved& saved, std::string& error);
    // The same on the file's text.
    static bool Parse(const std::string& text, const CWRunIdentity& expected, Saved& saved, std::string& error);

    // The state text of a resumed run, read into the objects that go on from
    // it (made from the run's own parameters and data) and checked against
    // them, in the order it is written: a study's summary, the generator, an
    // analysis's search, and nothing after. False, with the field that is
    // wrong, for a state the run cannot have.
    static bool ReadState(const Saved& saved, CWSSimulation* evaluation, CWRandomStream* stream, CWBrantSearch* search,
                          std::string& error);

private:
    // The file with the state as it is now (the summary and the state
    // writer's lines), or with the state of the last write.
    void Write();
    void WriteWithState(const std::string& state);

    std::string fileName;
    CWRunIdentity identity;
    std::function<void(std::ostream&)> stateWriter;
    std::vector<double> outcomes;
    std::string summary;  // a study's summary after its last committed simulation
    std::string lastState;
    long long committed = 0;
    long long pendingTask = 0;  // the task whose lines are kept, 0 when none
    std::string pendingLines;
};

#endif
