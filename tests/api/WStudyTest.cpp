/*
 * Runs the simulation study in memory through CWStudy::Run and holds it to three things: the same
 * results as the executable, callbacks and stops that behave, and a refusal that names the field.
 * Parameters start from the example files and are made smaller through CWParameterFields, and the
 * caller receives output, messages and polls through the CWRunContext it passes in. A stop is
 * requested on that same context and comes back as a CWRunStopped exception, so a stopped study
 * returns no result.
 */
#include "api/WStudy.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include "api/WApiError.h"
#include "api/WParameterFields.h"
#include "testsupport/OrvexRun.h"

namespace {

const std::string kExamples = std::string(ORVEX_SOURCE_DIR) + "/examples/";

TEST(ApiStudy, InMemoryStudyEqualsTheCommandLinesInBothLayoutsAtAnyThreadCount)
{
    CWSimulationUserI study = CWParameterFields::ReadSimulationFile(kExamples + "simdemo_simu_UI.txt");
    ASSERT_EQ(CWParameterFields::SetSimulationField(study, "simulations", {2}), "");
    CWBrantUserI search = CWParameterFields::ReadSearchFile(kExamples + "simdemo_UI.txt");
    ASSERT_EQ(CWParameterFields::SetSearchField(search, "permutations", {4}), "");
    for (const std::string layout : {"single", "per-task"}) {
        testsupport::TempDir dir;
        testsupport::WriteFile(dir / "sim_simu_UI.txt", CWParameterFields::SimulationFileText(study));
        testsupport::WriteFile(dir / "sim_UI.txt", CWParameterFields::SearchFileText(search));
        // One command-line run for a layout is the reference for both thread counts below, so the
        // results may depend on the layout but not on the number of threads.
        const testsupport::RunResult cli = dir.Run("--quiet --streams " + layout + " 1 sim");
        ASSERT_EQ(cli.status, 0) << cli.err;
        for (const int threads : {1, 2}) {
            SCOPED_TRACE(layout + ", threads " + std::to_string(threads));
            std::string out;
            CWRunContext context;
            // The output arrives in pieces, which are joined here before they are compared with
            // the executable's whole standard output.
            context.classicOut = [&out](std::string_view text) { out.append(text); };
            const CWStudyResult r = CWStudy::Run(study, search, {layout, threads}, context);
            EXPECT_EQ(r.simulations.Tsv(), testsupport::ReadFile(dir / "sim_simulation.tsv"));
            EXPECT_EQ(r.report, testsupport::ReadFile(dir / "sim_report.txt"));
            EXPECT_EQ(r.simulations.Rows(), 2u);
            EXPECT_NE(r.report.find("Method: Brant"), std::string::npos);
            EXPECT_EQ(out, cli.out);
        }
    }
}

TEST(ApiStudy, CallbacksRunOnTheCallingThreadAndAStopEndsTheStudyAndTheNextRunsToItsEnd)
{
    CWSimulationUserI study = CWParameterFields::ReadSimulationFile(kExamples + "simdemo_simu_UI.txt");
    CWBrantUserI search = CWParameterFields::ReadSearchFile(kExamples + "simdemo_UI.txt");
    ASSERT_EQ(CWParameterFields::SetSearchField(search, "permutations", {4}), "");
    for (const std::string layout : {"single", "per-task"}) {
        SCOPED_TRACE(layout);
        // The study object is shared by both layouts and the end of the loop sets it to 2
        // simulations, so the long count has to be set again here. It must be long enough that the
        // fifth poll comes before the end.
        ASSERT_EQ(CWParameterFields::SetSimulationField(study, "simulations", {1000}), "");
        const std::thread::id caller = std::this_thread::get_id();
        int calls = 0;
        int elsewhere = 0;
        CWRunContext context;
        // The counters are plain ints without a lock, which is enough only because the callbacks
        // are required to run on the calling thread, even with three worker threads.
        const auto note = [&] {
            ++calls;
            elsewhere += std::this_thread::get_id() != caller;
        };
        context.classicOut = [&](std::string_view) { note(); };
        context.messages = [&](CWMessageKind, std::string_view) { note(); };
        int polls = 0;
        context.poll = [&] {
            note();
            if (++polls == 5) context.stop.Request();
        };
        context.progress = true;
        try {
            CWStudy::Run(study, search, {layout, 3}, context);
            ADD_FAILURE() << "the study ran to its end";
        } catch (const CWRunStopped& stopped) {
            // 130 is the shell's convention for a process ended by SIGINT, 128 + 2.
            EXPECT_EQ(stopped.Status(), 130);
            EXPECT_STREQ(stopped.what(), "orvex: stopped by SIGINT before the end of the study; nothing of it is kept");
        }
        EXPECT_GE(polls, 5);
        EXPECT_EQ(elsewhere, 0);

        ASSERT_EQ(CWParameterFields::SetSimulationField(study, "simulations", {2}), "");
        // The new context has its own stop that nobody has requested, so this run fails if the
        // stopped study left any state behind outside its context.
        CWRunContext next;
        EXPECT_EQ(CWStudy::Run(study, search, {layout, 3}, next).simulations.Rows(), 2u);
    }
}

TEST(ApiStudy, RefusedParametersNameTheField)
{
    CWSimulationUserI study;
    // 100 sets of 100 genes plant 10000 genes where only 50 exist. The message must carry both the
    // product and the limit.
    study.de_sets = 100;
    study.de_set_size = 100;
    study.genes = 50;
    CWRunContext context;
    try {
        CWStudy::Run(study, CWBrantUserI(), {}, context);
        ADD_FAILURE() << "taken";
    } catch (const CWApiError& error) {
        EXPECT_STREQ(error.what(),
                     "orvex: simulation parameters: the planted genes (#de_sets x de_set_size = 10000) outnumber "
                     "the genes (50)");
    }
}

}  // namespace
