#ifndef ORVEX_SEARCH_WRUNOBSERVER_H
#define ORVEX_SEARCH_WRUNOBSERVER_H

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/WOutput.h"

class CWSearch;
class CWSSimulation;
class CWPTestedSets;

// What a run tells those who keep records of it (tables, progress,
// checkpoints), each time a step is committed, always on the thread that
// commits, in task order. A committed permutation or simulation is told
// before its classic file (TITLE_permutation.txt, TITLE_report.txt) is
// written, so that a checkpoint that cannot be written leaves the files as
// they were; the other steps right after theirs. The classic files never
// depend on it.
class IWRunObserver {
public:
    virtual ~IWRunObserver() = default;

    // The search on the data as labelled starts step `step` of `steps` of
    // its stage `stage`: a subsample in stage 1, a set in stage 2. Told by
    // that search alone, on its thread (the searches of permutations and
    // those of a per-task study's workers have no observer).
    virtual void OriginalStep(const CWSearch& search, int stage, int step, int steps)
    {
        (void)search, (void)stage, (void)step, (void)steps;
    }
    // The search on the data as labelled is done; TITLE_Original.txt is written.
    virtual void OriginalDone(const CWSearch& search) { (void)search; }
    // Permutation `permutation` is counted with `outcome`; TITLE_permutation.txt follows.
    virtual void PermutationDone(const CWSearch& search, int permutation, double outcome)
    {
        (void)search, (void)permutation, (void)outcome;
    }
    // The analysis's final report TITLE_Report.txt is written.
    virtual void AnalysisDone(const CWSearch& search) { (void)search; }
    // Simulation `simulation` is evaluated (its analysis's tested sets); the summary follows.
    virtual void SimulationDone(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested)
    {
        (void)simulation, (void)evaluation, (void)tested;
    }
    // The last simulation of a study is committed.
    virtual void StudyDone(const CWSSimulation& evaluation) { (void)evaluation; }
    // The run goes on after `committed` tasks of a stopped run (before the
    // events of the tasks after them).
    virtual void Resumed(long long committed) { (void)committed; }
    // The lines of task `task` on standard output, heard before the events
    // of its commit; they are written after those events, and LinesWritten
    // follows. A checkpoint keeps them meanwhile, so that a kill between its
    // commit and its lines neither loses nor repeats them.
    virtual void LinesPending(long long task, const std::string& lines) { (void)task, (void)lines; }
    virtual void LinesWritten(long long task) { (void)task; }
    // A stop request ends the run with `committed` of its tasks committed,
    // before the message that says so. search: the analysis's search, null
    // in a study.
    virtual void Stopped(long long committed, const CWSearch* search) { (void)committed, (void)search; }
};

// The commit of a task whose lines were kept: the observers hear of the
// lines, `commit` writes the task's files and tells its events, then the
// lines are written and the observers hear that they are (unless standard
// output refused them).
template <class Commit>
void CommitWithLines(IWRunObserver* observer, long long task, std::ostream& out, const std::string& lines,
                     Commit commit)
{
    if (observer) observer->LinesPending(task, lines);
    commit();
    out << lines << std::flush;
    if (observer && ClassicOutFailure() == 0) observer->LinesWritten(task);
}

// Passes every event on to each observer it holds, in the order they were added.
class CWRunObservers : public IWRunObserver {
public:
    void Add(std::unique_ptr<IWRunObserver> observer) { observers.push_back(std::move(observer)); }
    // Before every other: the checkpoint, which is written before the files
    // it describes.
    void AddFirst(std::unique_ptr<IWRunObserver> observer) { observers.insert(observers.begin(), std::move(observer)); }

    void OriginalStep(const CWSearch& search, int stage, int step, int steps) override
    {
        for (auto& o : observers) o->OriginalStep(search, stage, step, steps);
    }
    void OriginalDone(const CWSearch& search) override
    {
        for (auto& o : observers) o->OriginalDone(search);
    }
    void PermutationDone(const CWSearch& search, int permutation, double outcome) override
    {
        for (auto& o : observers) o->PermutationDone(search, permutation, outcome);
    }
    void AnalysisDone(const CWSearch& search) override
    {
        for (auto& o : observers) o->AnalysisDone(search);
    }
    void SimulationDone(int simulation, const CWSSimulation& evaluation, const CWPTestedSets& tested) override
    {
        for (auto& o : observers) o->SimulationDone(simulation, evaluation, tested);
    }
    void StudyDone(const CWSSimulation& evaluation) override
    {
        for (auto& o : observers) o->StudyDone(evaluation);
    }
    void Resumed(long long committed) override
    {
        for (auto& o : observers) o->Resumed(committed);
    }
    void LinesPending(long long task, const std::string& lines) override
    {
        for (auto& o : observers) o->LinesPending(task, lines);
    }
    void LinesWritten(long long task) override
    {
        for (auto& o : observers) o->LinesWritten(task);
    }
    void Stopped(long long committed, const CWSearch* search) override
    {
        for (auto& o : observers) o->Stopped(committed, search);
    }

private:
    std::vector<std::unique_ptr<IWRunObserver>> observers;
};

#endif
