/*
 * Checks where a run's output, messages, polls and stop requests go while a CWRunScope is
 * installed, and that the process streams and token serve when none is. Received supplies sinks
 * that append what they are given to its own fields; the tests write through Out(), ClassicOut(),
 * Messages() and their like, then compare those fields. A scope is installed for the whole
 * process, so many tests keep it in an inner block and check after the block what its end has
 * delivered. The sinks' owner and the stop token are declared before the scope, so that they
 * outlive it.
 */
#include "support/WRunScope.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/WException.h"
#include "support/WOutput.h"
#include "support/WStop.h"
#include "testsupport/Expectations.h"

namespace {

// What a run's sinks received, and on which threads they were called.
struct Received {
    std::string out;
    std::string messages;
    // Each message piece's text, after a letter for its kind.
    std::vector<std::string> typed;
    int flushes = 0;
    int polls = 0;
    std::vector<std::thread::id> threads;

    // The sinks hold this object's address, so it must neither move nor end before the scope that
    // uses them. They append without a lock and rely on being called on one thread at a time.
    CWRunSinks Sinks()
    {
        CWRunSinks sinks;
        sinks.out = [this](std::string_view text) {
            threads.push_back(std::this_thread::get_id());
            // A flush arrives as an empty text, so it is counted here and the append below adds
            // nothing.
            if (text.empty()) ++flushes;
            out.append(text);
        };
        sinks.messages = [this](CWMessageKind kind, std::string_view text) {
            threads.push_back(std::this_thread::get_id());
            messages.append(text);
            // Without this return an empty piece could leave an entry that is only a letter.
            if (text.empty()) return;
            // 'W' stands for whatever is not one of the three kinds named here; text written to
            // Messages() ends up under it.
            const char letter = kind == CWMessageKind::Progress ? 'P'
                                : kind == CWMessageKind::Note   ? 'N'
                                : kind == CWMessageKind::Error  ? 'E'
                                                                : 'W';
            // One line may come in several pieces: "orvex: note" and then "\n" become the single
            // entry "Worvex: note\n". Every entry begins with its letter, so back()[0] exists.
            if (!typed.empty() && typed.back()[0] == letter)
                typed.back().append(text);
            else
                typed.push_back(letter + std::string(text));
        };
        sinks.poll = [this] {
            threads.push_back(std::this_thread::get_id());
            ++polls;
        };
        return sinks;
    }
    // Also true when no sink was called, so it proves something only beside a check that text
    // arrived.
    bool OnlyOn(std::thread::id id) const
    {
        for (const std::thread::id& t : threads)
            if (t != id) return false;
        return true;
    }
};

}  // namespace

TEST(RunScope, WithoutAScopeTheProcessStreamsAndTokenServe)
{
    testsupport::CoutCapture out;
    testsupport::CerrCapture err;
    // setw(4) pads the 3 with three blanks, which follow the one after '#'.
    Out() << "Stage # " << std::setw(4) << 3 << std::endl;
    Messages() << "orvex: a warning\n";
    EXPECT_EQ(out.Text(), "Stage #    3\n");
    EXPECT_EQ(err.Text(), "orvex: a warning\n");
    EXPECT_EQ(CWRunScope::Current(), nullptr);
    EXPECT_FALSE(StopRequested());
}

TEST(RunScope, EveryByteReachesTheSinksInOrderWithItsFlushPoints)
{
    // These stand around the scope to show that nothing slips past the sinks to the process
    // streams.
    testsupport::CoutCapture out;
    testsupport::CerrCapture err;
    Received got;
    CWStopToken stop;
    {
        CWRunScope scope(got.Sinks(), stop);
        Out() << "Original::Stage 1::Subsample # " << 7 << std::endl;
        Out() << "Stage # " << std::setw(4) << 2;
        Messages() << "orvex: note" << '\n';
        // Ends the line that Out() began: both streams feed the same sink, in the order of
        // writing.
        ClassicOut() << '\n' << std::flush;
        // A task's capture still keeps its lines; ClassicOut passes it by.
        std::ostringstream kept;
        {
            CWOutputScope capture(kept);
            Out() << "kept";
            ClassicOut() << "direct";
        }
        EXPECT_EQ(kept.str(), "kept");
        // A refusal carries the message it wrote.
        try {
            // The text goes to the messages with a newline added, while the exception carries it
            // without one.
            FatalStop("orvex: t.marr: refused");
            FAIL() << "nothing thrown";
        } catch (const CWFatalStop& e) {
            EXPECT_EQ(e.message, "orvex: t.marr: refused");
            EXPECT_STREQ(e.what(), "orvex: t.marr: refused");
            EXPECT_EQ(e.status, 1);
        }
    }
    // "kept" is missing because the capture took it; "direct" follows the newline of the second
    // line.
    EXPECT_EQ(got.out, "Original::Stage 1::Subsample # 7\nStage #    2\ndirect");
    EXPECT_EQ(got.messages, "orvex: note\norvex: t.marr: refused\n");
    // One from std::endl and one from std::flush; the end of the scope adds none.
    EXPECT_EQ(got.flushes, 2);
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(err.Text(), "");
    EXPECT_EQ(CWRunScope::Current(), nullptr);
}

TEST(RunScope, EachKindOfMessageReachesTheSinkWithItsKindAlsoFromAWorker)
{
    testsupport::CerrCapture err;
    Received got;
    CWStopToken stop;
    {
        CWRunScope scope(got.Sinks(), stop);
        Progress() << "orvex: permutation 1/2\r";
        Notes() << "orvex: 2 samples dropped\n";
        std::thread worker([] { Messages() << "orvex: from a worker\n"; });
        // Joined first, so the worker's text is already queued when this thread polls.
        worker.join();
        CWRunScope::Poll();
        try {
            FatalStop("orvex: refused");
        } catch (const CWFatalStop&) {
        }
    }
    // The worker's text stands between the note and the refusal, in the order of writing. The four
    // kinds differ, so no two entries are joined.
    const std::vector<std::string> want = {"Porvex: permutation 1/2\r", "Norvex: 2 samples dropped\n",
                                           "Worvex: from a worker\n", "Eorvex: refused\n"};
    EXPECT_EQ(got.typed, want);
    EXPECT_EQ(err.Text(), "");
}

TEST(RunScope, ASecondScopeIsRefusedWhileOneIsInstalled)
{
    Received first, second;
    CWStopToken one, two;
    {
        CWRunScope scope(first.Sinks(), one);
        std::string refusal;
        // Tried from another thread to show that the limit holds for the process and not for each
        // thread. The exception must be caught inside, since one that leaves a thread's function
        // ends the program.
        std::thread other([&] {
            try {
                CWRunScope again(second.Sinks(), two);
            } catch (const std::runtime_error& e) {
                refusal = e.what();
            }
        });
        // The join makes the worker's write to refusal visible here.
        other.join();
        EXPECT_EQ(refusal, CWRunScope::kOneRunAtATime);
        // The failed construction left the first scope installed.
        EXPECT_EQ(CWRunScope::Current(), &scope);
    }
    // Once the first is gone the next one is taken.
    CWRunScope next(second.Sinks(), two);
    EXPECT_NE(CWRunScope::Current(), nullptr);
}

TEST(RunScope, EachRunHasItsOwnStopToken)
{
    Received got;
    {
        CWStopToken stop;
        CWRunScope scope(got.Sinks(), stop);
        EXPECT_EQ(&CurrentStopToken(), &stop);
        // The request goes to the token of the installed scope, which the next lines read both
        // directly and through the free functions.
        RequestStop(SIGTERM);  // as a signal handler would, for the run in progress
        EXPECT_TRUE(stop.Requested());
        EXPECT_EQ(StopSignal(), SIGTERM);
        EXPECT_STREQ(StopSignalName(), "SIGTERM");
        EXPECT_THROW(StopIfRequested(), CWStopped);
    }
    // The interrupt of that run stops neither the next one nor a run without a scope.
    EXPECT_FALSE(StopRequested());
    CWStopToken next;
    CWRunScope scope(got.Sinks(), next);
    EXPECT_FALSE(StopRequested());
    EXPECT_NO_THROW(StopIfRequested());
}

TEST(RunScope, TextOfOtherThreadsReachesTheSinksOnTheRunsThread)
{
    Received got;
    CWStopToken stop;
    {
        CWRunScope scope(got.Sinks(), stop);
        std::thread worker([] {
            Messages() << "orvex: from a worker\n";
            ClassicOut() << "a line\n" << std::flush;
            CWRunScope::Poll();  // not the run's thread: no poll
        });
        worker.join();
        EXPECT_EQ(got.messages, "");  // queued until the run's thread writes or polls
        // The run's own write first passes on what was queued, so "a line" comes before "after".
        Out() << "after\n";
    }
    EXPECT_EQ(got.messages, "orvex: from a worker\n");
    EXPECT_EQ(got.out, "a line\nafter\n");
    EXPECT_EQ(got.polls, 0);
    EXPECT_TRUE(got.OnlyOn(std::this_thread::get_id()));
}

TEST(RunScope, PollIsCalledOnTheRunsThreadAtMostEveryPollInterval)
{
    Received got;
    CWStopToken stop;
    CWRunScope scope(got.Sinks(), stop);
    CWRunScope::Poll();
    EXPECT_EQ(got.polls, 0);  // the scope began less than an interval ago
    // Sleeps a little longer than the interval, so that the next call is due.
    std::this_thread::sleep_for(CWRunScope::kPollEvery + std::chrono::milliseconds(5));
    CWRunScope::Poll();
    // Follows the first call at once, inside the new interval, so the count stays at 1.
    CWRunScope::Poll();
    EXPECT_EQ(got.polls, 1);
}

TEST(RunScope, APollThatAsksForTheStopEndsTheRunAtTheCheck)
{
    CWStopToken stop;
    CWRunSinks sinks;
    // Asks through the token itself and names no signal.
    sinks.poll = [&stop] { stop.Request(); };
    CWRunScope scope(sinks, stop);
    // Less than an interval has passed, so the sink is not called yet and nothing asks for a stop.
    EXPECT_NO_THROW(StopIfRequested());
    std::this_thread::sleep_for(CWRunScope::kPollEvery + std::chrono::milliseconds(5));
    // The check polls before it looks at the token, so a request made by the sink takes effect in
    // the same call.
    EXPECT_THROW(StopIfRequested(), CWStopped);
    // A request without a signal reads as SIGINT.
    EXPECT_EQ(StopSignal(), SIGINT);
}

TEST(RunScope, CoreExceptionsCarryTheirMessage)
{
    const CWException e("CWODJump::TryToJump::Too few genes!");
    // Read through the base class, as a handler for std::exception would see it.
    EXPECT_STREQ(static_cast<const std::exception&>(e).what(), "CWODJump::TryToJump::Too few genes!");
    EXPECT_NE(std::string(CWStopped().what()), "");
}
