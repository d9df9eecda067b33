#include "report/WProgress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ostream>

#include "support/WOutput.h"

CWProgress::CWProgress(std::string what_, long long total_, std::ostream& out_, bool inPlace_, Clock clock_)
    : what(std::move(what_)),
      total(total_),
      out(&out_),
      inPlace(inPlace_),
      clock(std::move(clock_))
{
    start = clock();
    stepsStart = start;
}

CWProgress::CWProgress(std::string what_, long long total_, bool inPlace_, Clock clock_)
    : what(std::move(what_)),
      total(total_),
      out(nullptr),
      inPlace(inPlace_),
      clock(std::move(clock_))
{
    start = clock();
    stepsStart = start;
}

std::ostream& CWProgress::Stream() const { return out ? *out : Progress(); }

CWProgress::~CWProgress() { EndLine(); }

double CWProgress::SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool CWProgress::StandardErrorIsATerminalOfItsOwn()
{
    if (isatty(2) != 1) return false;
    if (isatty(1) != 1) return true;
    struct stat err {};
    struct stat standardOut {};
    if (fstat(2, &err) != 0 || fstat(1, &standardOut) != 0) return false;
    return err.st_rdev != standardOut.st_rdev;
}

std::string CWProgress::Duration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const long long s = std::llround(seconds);
    const long long h = s / 3600;
    const long long m = (s / 60) % 60;
    const long long r = s % 60;
    std::string text = h > 0 ? std::to_string(h) + ":" + (m < 10 ? "0" : "") + std::to_string(m) : std::to_string(m);
    return text + ":" + (r < 10 ? "0" : "") + std::to_string(r);
}

std::string CWProgress::Line(const std::string& what, long long done, long long total, double elapsed, double left)
{
    std::string line = "orvex: " + what + " " + std::to_string(done) + "/" + std::to_string(total) + ", " +
                       Duration(elapsed) + " elapsed, ";
    if (done >= total) return line + "done";
    if (left < 0) return line + "time left not known yet";
    return line + "about " + Duration(left) + " left";
}

std::string CWProgress::OriginalLine(int stage, int step, int steps, double elapsed)
{
    return "orvex: search on the data as labelled, stage " + std::to_string(stage) + ", " +
           (stage == 1 ? "subsample " : "set ") + std::to_string(step) + "/" + std::to_string(steps) + ", " +
           Duration(elapsed) + " elapsed";
}

// The steps left at the pace of this process's own steps: a resumed run's
// committed ones took none of its time. Before its first step, a
// permutation is taken to last as long as the search on the data as
// labelled, which it repeats on permuted labels. After that the steps' own
// pace alone, not one that counts that search as a step: in the per-task
// layout the permutations run side by side while that search ran alone, and
// in stage 2 it looks for `sets` sets where a permutation looks for
// `permutation_sets` (descent) or one (annealing), so its time would hold
// the estimate off the pace the rest of the run goes at.
double CWProgress::Left(long long done, double now) const
{
    const long long here = done - before;
    const double left = static_cast<double>(total - done);
    if (here > 0) return (now - stepsStart) / static_cast<double>(here) * left;
    if (originalSeconds >= 0) return originalSeconds * left;
    return -1;
}

void CWProgress::Show(const std::string& line, bool end)
{
    lastLine = clock();
    if (!inPlace) {
        Stream() << line << '\n' << std::flush;
        return;
    }
    Stream() << '\r' << line;
    if (line.size() < shown) Stream() << std::string(shown - line.size(), ' ');
    shown = line.size();
    if (end) {
        Stream() << '\n';
        shown = 0;
    }
    Stream() << std::flush;
}

void CWProgress::EndLine()
{
    if (shown == 0) return;
    Stream() << '\n' << std::flush;
    shown = 0;
}

void CWProgress::Resume(long long committed)
{
    before = committed;
    stepsStart = clock();
    EndLine();
    Stream() << "orvex: going on after " << committed << " of " << total << " " << what
             << "s, committed by the stopped run" << std::endl;
}

void CWProgress::Original(int stage, int step, int steps)
{
    const double now = clock();
    if (originalStart < 0) originalStart = now;
    const bool shows = inPlace || stage != originalStage || stage == 2 || now - lastLine >= kLogInterval;
    originalStage = stage;
    if (shows) Show(OriginalLine(stage, step, steps, now - start), false);
}

void CWProgress::OriginalDone()
{
    const double now = clock();
    originalSeconds = now - (originalStart >= 0 ? originalStart : start);
    stepsStart = now;
    std::string line = "orvex: search on the data as labelled done, " + Duration(now - start) + " elapsed";
    if (total > before) line += ", about " + Duration(Left(before, now)) + " left";
    Show(line, total <= before);
}

void CWProgress::Step(long long done)
{
    if (done <= before) return;  // counted again from a stopped run's checkpoint
    const double now = clock();
    Show(Line(what, done, total, now - start, Left(done, now)), done >= total);
}
