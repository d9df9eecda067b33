// A run under a CWRunScope: the same bytes reach its sinks as reach the
// standard streams without one, only on the thread that installed it, and
// a stop of one run does not stop the next.
#include "parallel/WPerTaskRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "api/WTitleInputs.h"
#include "report/WProgress.h"
#include "report/WReportObservers.h"
#include "search/WBrantSearch.h"
#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"
#include "support/WAtomicFile.h"
#include "support/WOutput.h"
#include "support/WRunScope.h"
#include "support/WStop.h"
#include "support/WWorkerPool.h"
#include "testsupport/Expectations.h"
#include "testsupport/InputFiles.h"
#include "testsupport/OrvexRun.h"

using namespace testsupport;

namespace {

struct Layout {
    const char* name;
    bool perTask;
    int threads;
};

const Layout kLayouts[] = {{"single, 1 thread", false, 1},
                           {"single, 3 threads", false, 3},
                           {"per-task, 1 thread", true, 1},
                           {"per-task, 3 threads", true, 3}};

// What a run wrote, and on which threads its sinks were called.
struct RunText {
    std::string out;
    std::string messages;
    int polls = 0;
    bool elsewhere = false;  // a sink was called on another thread
    double seconds = 0;
};

// An analysis of a small planted data set with progress lines (on a clock
// that stands still, so that they repeat).
void Analyse(const Layout& layout, const std::string& title)
{
    const std::unique_ptr<CWWorkerPool> pool =
        layout.threads > 1 ? std::make_unique<CWWorkerPool>(layout.threads) : nullptr;
    CWBrantSearch search;
    search.UseWorkerPool(pool.get());
    CWProgressObserver progress(std::make_unique<CWProgress>("permutation", 0, false, [] { return 0.0; }));
    search.SetObserver(&progress);
    CWTitleInputs::Load(search, title, 0);
    search.SetSeeds();
    if (layout.perTask)
        RunAnalysisPerTask(search, layout.threads);
    else
        search.StartSearch();
}

std::string Folder(const TempDir& dir, int permutations)
{
    SearchFile ui;
    ui.permutations = permutations;
    ui.stage2_searches = 2000;
    WriteFile(dir / "t.marr", PlantedData(60, 8, 8, {4, 9, 17}, 2.0, true));
    WriteFile(dir / "t_UI.txt", ui.Text());
    return (dir / "t").string();
}

RunText UnderScope(const Layout& layout, const std::string& title, CWStopToken& stop, bool stopAtFirstPoll = false)
{
    RunText w;
    const std::thread::id self = std::this_thread::get_id();
    CWRunSinks sinks;
    sinks.out = [&](std::string_view text) {
        w.elsewhere = w.elsewhere || std::this_thread::get_id() != self;
        w.out.append(text);
    };
    sinks.messages = [&](CWMessageKind, std::string_view text) {
        w.elsewhere = w.elsewhere || std::this_thread::get_id() != self;
        w.messages.append(text);
    };
    sinks.poll = [&] {
        w.elsewhere = w.elsewhere || std::this_thread::get_id() != self;
        ++w.polls;
        if (stopAtFirstPoll) stop.Request();
    };
    CoutCapture out;
    CerrCapture err;
    const auto start = std::chrono::steady_clock::now();
    {
        CWRunScope scope(sinks, stop);
        Analyse(layout, title);
    }
    w.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Nothing went to the process's streams.
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(err.Text(), "");
    return w;
}

}  // namespace

TEST(PerTaskRun, UnderAScopeEveryByteReachesTheSinksOnTheRunsThreadOnly)
{
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        TempDir dir;
        const std::string title = Folder(dir, 12);
        std::string plainOut, plainErr;
        {
            CoutCapture out;
            CerrCapture err;
            Analyse(layout, title);
            plainOut = out.Text();
            plainErr = err.Text();
        }
        CWStopToken stop;
        const RunText w = UnderScope(layout, title, stop);
        EXPECT_EQ(w.out, plainOut);
        EXPECT_EQ(w.messages, plainErr);
        EXPECT_NE(w.messages.find("permutation 12/12"), std::string::npos);
        EXPECT_FALSE(w.elsewhere);
        // The run's thread polls at least every 100 ms while it works.
        if (w.seconds > 0.15) {
            EXPECT_GE(w.polls, 1);
        }
    }
}

TEST(PerTaskRun, AStopOfOneRunEndsItAndTheNextRunGoesToItsEnd)
{
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        TempDir dir;
        const std::string title = Folder(dir, 2000);
        CWStopToken first;
        EXPECT_THROW(UnderScope(layout, title, first, true), CWStopped);
        EXPECT_TRUE(first.Requested());
        EXPECT_FALSE(StopRequested());  // the process's own token was not asked
        const std::string shortRun = Folder(dir, 3);
        CWStopToken second;
        const RunText w = UnderScope(layout, shortRun, second);
        EXPECT_NE(w.messages.find("permutation 3/3"), std::string::npos);
        EXPECT_FALSE(w.elsewhere);
    }
}

// A study's simulations, committed on the calling thread: their lines and
// files under a scope as without one.
TEST(PerTaskRun, AStudyUnderAScopeWritesWhatItWritesWithoutOne)
{
    TempDir dir;
    const std::string title = (dir / "s").string();
    CWSimulationUserI study;
    std::istringstream studyText(SimulationParameters(3, 40, 1, 3));
    studyText >> study;
    SearchFile searchFile;
    searchFile.permutations = 2;
    CWBrantUserI parameters;
    std::istringstream searchText(searchFile.Text());
    searchText >> parameters;
    std::string plain;
    {
        CoutCapture out;
        RunStudyPerTask(title, study, parameters, 3);
        plain = out.Text();
    }
    std::string report;
    ASSERT_TRUE(ReadWholeFile(title + "_report.txt", report));
    std::string scoped;
    bool elsewhere = false;
    const std::thread::id self = std::this_thread::get_id();
    CWRunSinks sinks;
    sinks.out = [&](std::string_view text) {
        elsewhere = elsewhere || std::this_thread::get_id() != self;
        scoped.append(text);
    };
    CWStopToken stop;
    CoutCapture out;
    {
        CWRunScope scope(sinks, stop);
        RunStudyPerTask(title, study, parameters, 3);
    }
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(scoped, plain);
    EXPECT_NE(scoped.find("Simulation # 3"), std::string::npos);
    EXPECT_FALSE(elsewhere);
    std::string again;
    ASSERT_TRUE(ReadWholeFile(title + "_report.txt", again));
    EXPECT_EQ(again, report);
}
