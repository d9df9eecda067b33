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
    std::string kind;  // "analysis N" (AnalysisKind) or "study"
    std::string layout;
    std::string data;
    std::string parameters;
    long long tasks = 0;  // permutations or simulations

    // The first field in which other differs, empty when none does.
    std::string Differs(const CWRunIdentity& other) const;
    // "analysis N": the kind of an analysis in mode N (every mode but 1,
    // which runs the study).
    static std::string AnalysisKind(int mode);
    // True, with its mode, for a kind AnalysisKind gives.
    static bool AnalysisMode(const std::string& kind, int& mode);
};

// TITLE_checkpoint: after every committed permutation (or simulation) the
// run's identity, how many tasks are committed, how many outcomes of
// committed permutations its log holds, the lines on standard output of the
// last committed task until they are written, and as its state text a
// study's summary and whatever else the layout needs to go on (the state
// writer's lines), written whole; removed with its log when the run is
// finished. Every part of it is of a size the run's parameters bound.
//
// The outcomes, which grow with the run, go to the log beside it,
// TITLE_checkpoint.outcomes: the run's identity, then one record per
// committed permutation (16 hexadecimal digits of its bits and a line end),
// appended and flushed to the device before the checkpoint that counts it is
// written. A task thus costs one record and the rewrites (at its commit and
// after its lines) of a file of bounded size. The checkpoint's count says how many records are valid: a record
// after them (a kill between the two writes) or a torn one is ignored and
// cut off by the next append, a log that holds fewer is refused.
//
// A task's commit is written before its lines, and the checkpoint is written
// again once they are: a resume writes the lines of a task whose commit it
// holds and whose lines it does not know to be written, so that a kill loses
// no line; only a kill between the lines and that second write repeats them
// once.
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
        // A checkpoint of the earlier form, which holds its outcomes itself:
        // the first commit of the resume writes them to a new log.
        bool earlierForm = false;
    };

    // The log of outcomes beside the checkpoint fileName.
    static std::string LogName(const std::string& fileName) { return fileName + ".outcomes"; }
    // Removes the checkpoint, then its log (a log left alone is of no run:
    // the next run starts it anew). Folders of those names are left alone.
    static void Remove(const std::string& fileName);

    CWCheckpoint(std::string fileName, CWRunIdentity identity);
    ~CWCheckpoint() override;
    CWCheckpoint(const CWCheckpoint&) = delete;
    CWCheckpoint& operator=(const CWCheckpoint&) = delete;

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

    // Reads fileName and its log; false, with the file and the reason, for a
    // file that is not a checkpoint, is one of another run, or holds counts
    // that run cannot have: committed tasks within 1..tasks, an analysis's
    // outcomes one per committed permutation (a study's none), pending lines
    // those of the last committed task, a per-task analysis's state empty;
    // and for a log that is missing, of another run or holds fewer readable
    // records than the checkpoint counts. Every count is checked against
    // what is left of its file before anything is sized by it, and a failure
    // to obtain storage is reported as such.
    static bool Load(const std::string& fileName, const CWRunIdentity& expected, Saved& saved, std::string& error);
    // The same on the checkpoint's text, without the file's name in the
    // reason; saved.outcomes stays empty (the log holds them).
    static bool Parse(const std::string& text, const CWRunIdentity& expected, Saved& saved, std::string& error);
    // The log's first `count` records into saved.outcomes; false, with the
    // reason, for a log of another run or one that holds fewer.
    static bool ParseOutcomes(std::istream& log, const CWRunIdentity& expected, long long count, Saved& saved,
                              std::string& error);
    // The log's identity lines, which its records follow.
    static std::string LogHeader(const CWRunIdentity& identity);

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
    // The outcome of the next committed permutation to the log, flushed to
    // the device; the first append of a run starts the log (or cuts off
    // what follows the records the checkpoint counts).
    void Append(double outcome);
    void CloseLog();

    std::string fileName;
    CWRunIdentity identity;
    std::string logHeader;
    std::function<void(std::ostream&)> stateWriter;
    std::string summary;  // a study's summary after its last committed simulation
    std::string lastState;
    long long committed = 0;
    long long records = 0;                // outcomes in the log that the checkpoint counts
    std::vector<double> earlierOutcomes;  // of a checkpoint of the earlier form, for a new log
    int log = -1;                         // the log, open from its first append on
    long long pendingTask = 0;            // the task whose lines are kept, 0 when none
    std::string pendingLines;
};

#endif
