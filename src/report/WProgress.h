#ifndef ORVEX_REPORT_WPROGRESS_H
#define ORVEX_REPORT_WPROGRESS_H

#include <functional>
#include <iosfwd>
#include <string>

// Progress of a run on a stream (standard error): the search on the data as
// labelled, stage by stage, then a line per committed step (permutation or
// simulation) with done/total, the time elapsed in this process and the
// estimated time left.
//
// In place (a terminal of its own) each line replaces the one before
// (carriage return, blanks over the rest of a longer one) and is ended after
// the last step, by EndLine and when the object goes. Elsewhere (a file, a
// pipe, a terminal that standard output also writes to) every line is a line
// of its own, and the search on the data as labelled, which can take minutes
// with a step every few milliseconds, writes one when a stage starts, one per
// set of stage 2 (there are few, and each can be long) and otherwise at most
// one per kLogInterval: a log shows that the run is alive and how far it is
// without a line per subsample.
class CWProgress {
public:
    using Clock = std::function<double()>;  // seconds on a monotonic clock

    // The run has `total` steps; its time counts from now.
    CWProgress(std::string what, long long total, std::ostream& out, bool inPlace, Clock clock = SteadySeconds);
    // The same on the run's Progress(), looked up at every line (the run's
    // messages sink, as progress, while a run scope is installed).
    CWProgress(std::string what, long long total, bool inPlace, Clock clock = SteadySeconds);
    ~CWProgress();
    CWProgress(const CWProgress&) = delete;
    CWProgress& operator=(const CWProgress&) = delete;

    void SetTotal(long long steps) { total = steps; }
    // Steps 1..committed were committed by a stopped run: they took none of
    // this process's time, so the pace counts only the steps after them.
    void Resume(long long committed);
    // The search on the data as labelled is at step `step` of `steps` of
    // stage `stage` (a subsample in stage 1, a set in stage 2).
    void Original(int stage, int step, int steps);
    // The search on the data as labelled is done; its time is the first
    // guess of a step's.
    void OriginalDone();
    // Steps 1..done are committed.
    void Step(long long done);
    // Ends a line left open in place, so that a message starts on a line of its own.
    void EndLine();
    bool LineOpen() const { return shown > 0; }

    // "orvex: permutation 3/200, 0:12 elapsed, about 13:20 left"; left < 0:
    // not known yet.
    static std::string Line(const std::string& what, long long done, long long total, double elapsed, double left);
    // "orvex: search on the data as labelled, stage 1, subsample 3/100, 0:04 elapsed"
    static std::string OriginalLine(int stage, int step, int steps, double elapsed);
    // m:ss below an hour, h:mm:ss from there.
    static std::string Duration(double seconds);
    static double SteadySeconds();
    // Whether standard error is a terminal that standard output does not
    // write to: the classic lines would otherwise break into a line
    // rewritten in place.
    static bool StandardErrorIsATerminalOfItsOwn();

    static constexpr double kLogInterval = 5.0;

private:
    double Left(long long done, double now) const;
    void Show(const std::string& line, bool end);
    std::ostream& Stream() const;

    std::string what;
    long long total;
    std::ostream* out;  // null: Messages()
    bool inPlace;
    Clock clock;
    double start;
    long long before = 0;         // steps committed by a stopped run
    double stepsStart;            // when this process's steps began
    double originalStart = -1;    // the first step of the search on the data as labelled
    double originalSeconds = -1;  // its time, once done
    int originalStage = 0;        // the stage of the last line of that search
    double lastLine = 0;
    size_t shown = 0;  // length of the line open in place
};

#endif
