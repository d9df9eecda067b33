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
// run's identity, the run's own id (16 hexadecimal digits drawn when the run
// starts, kept by its resumes), how many tasks are committed, how many
// outcomes of committed permutations its log holds, the lines on standard
// output of the last committed task with a flag that says whether they are
// written, and as its state text a study's summary and whatever else the
// layout needs to go on (the state writer's lines), written whole. It stays
// until the run's every final file is written (Finish removes it with its
// log), so that a failure at the end leaves all that --resume needs to write
// them again. Every part of it is of a size the run's parameters bound.
//
// The outcomes, which grow with the run, go to the log beside it,
// TITLE_checkpoint.outcomes: the run's identity and id, then one record per
// committed permutation (the run's id, the permutation's number in 10
// digits and the 16 hexadecimal digits of its outcome's bits, blank-separated,
// and a line end), appended and flushed to the device before the checkpoint
// that counts it is written. A task thus costs one record, the rewrite of a
// file of bounded size and a flag of one byte. The checkpoint's count says
// how many records are valid: a record after them (a kill between the two
// writes) or a torn one is ignored and cut off by the next append; a log
// that holds fewer, or whose counted records are not the run's own, one per
// permutation in order, is refused, naming the first that is not.
//
// A task's lines are in its commit's checkpoint, flagged as not written;
// once they are on standard output the flag's byte is overwritten in place
// (no file grows, so a full device does not stop it). A resume writes the
// lines of a task whose flag says they are not, so that a kill loses no line;
// only a kill between the lines and the flag repeats them once.
class CWCheckpoint : public IWRunObserver {
public:
    struct Saved {
        // 3: this form; 2: a log of records without the run's id (the last
        // release); 1: the outcomes in the checkpoint itself, no log. A
        // resume writes an earlier form again in this one before it goes on.
        int form = 3;
        std::string run;  // the run's id (this form)
        long long committed = 0;
        std::vector<double> outcomes;  // of permutations 1..committed
        std::string state;
        // The lines of task `committed` when they were not known to be
        // written: the resume writes them first. linesFlagAt: the offset in
        // the file of the flag that says so (0: none, an earlier form).
        bool linesPending = false;
        std::string pendingLines;
        long long linesFlagAt = 0;
    };

    // The log of outcomes beside the checkpoint fileName.
    static std::string LogName(const std::string& fileName) { return fileName + ".outcomes"; }
    // Removes the checkpoint, then its log (a log left alone is of no run:
    // the next run starts it anew). Folders of those names are left alone.
    static void Remove(const std::string& fileName);

    // A new run's checkpoint, with an id of its own (Continue takes a
    // stopped run's).
    CWCheckpoint(std::string fileName, CWRunIdentity identity);
    ~CWCheckpoint() override;
    CWCheckpoint(const CWCheckpoint&) = delete;
    CWCheckpoint& operator=(const CWCheckpoint&) = delete;

    // What else the layout needs, written after each commit.
    void SetStateWriter(std::function<void(std::ostream&)> writer) { stateWriter = std::move(writer); }
    // Taken over from a stopped run: the tasks it holds are not written
    // again when a resume counts them. A checkpoint of an earlier form is
    // written again in this form at once, its log first (with this run's
    // new id); a failure to write ends the run (CWFatalStop) with both as
    // they were or the log alone new, which a resume takes too.
    void Continue(const Saved& saved);
    long long Committed() const { return committed; }
    // The tasks that the checkpoint on the device holds (0: none is written).
    long long Kept() const { return kept; }
    const std::string& FileName() const { return fileName; }
    const std::string& Run() const { return run; }
    // The run's every file is written: the checkpoint and its log go.
    void Finish();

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
    // reason; saved.outcomes stays empty (the log holds them) but for the
    // earliest form.
    static bool Parse(const std::string& text, const CWRunIdentity& expected, Saved& saved, std::string& error);
    // The log's first `count` records into saved.outcomes; false, with the
    // reason (the first record that is wrong and what is wrong with it), for
    // a log of another run or of another form than saved.form takes, one
    // that holds fewer, or one whose counted records are not saved.run's,
    // one per permutation 1..count in order. A checkpoint of the second
    // form takes a log of either form (a resume writes the log anew first).
    static bool ParseOutcomes(std::istream& log, const CWRunIdentity& expected, long long count, Saved& saved,
                              std::string& error);
    // The log's identity lines, which its records follow, and one record.
    static std::string LogHeader(const CWRunIdentity& identity, const std::string& run);
    static std::string Record(const std::string& run, long long task, double outcome);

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
    void Append(long long task, double outcome);
    void CloseLog();
    // "permutation" or "simulation".
    const char* TaskWord() const;

    std::string fileName;
    CWRunIdentity identity;
    std::string run;
    std::function<void(std::ostream&)> stateWriter;
    std::string summary;  // a study's summary after its last committed simulation
    std::string lastState;
    long long committed = 0;
    long long kept = 0;         // the tasks of the checkpoint on the device
    long long records = 0;      // outcomes in the log that the checkpoint counts
    int log = -1;               // the log, open from its first append on
    long long pendingTask = 0;  // the task whose lines are kept, 0 when none
    std::string pendingLines;
    long long flagAt = 0;  // where the file on the device flags its lines as not written, 0: it does not
};

#endif
