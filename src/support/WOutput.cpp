/*
 * Picks the stream for each piece of text. Out() prefers the calling thread's CWOutputScope and
 * otherwise falls back to ClassicOut(); the message streams skip that override and ask the
 * installed CWRunScope for their channel, or use standard error.
 */
#include "support/WOutput.h"

#include <atomic>
#include <cerrno>
#include <iostream>

#include "support/WRunScope.h"

namespace {
thread_local std::ostream* t_out = nullptr;
std::atomic<int> g_classicOutFailure{0};
}  // namespace

int ClassicOutFailure() { return g_classicOutFailure.load(std::memory_order_relaxed); }

void NoteClassicOutFailure(int error)
{
    int none = 0;
    // Replaces only a 0, so the first error stays: EPIPE followed by ENOSPC leaves EPIPE. An error
    // given as 0 is kept as EIO, because 0 means no failure.
    g_classicOutFailure.compare_exchange_strong(none, error != 0 ? error : EIO, std::memory_order_relaxed);
}

// The process's standard streams are named here only: they are where the
// run's text goes when no CWRunScope is installed.
std::ostream& ClassicOut()
{
    CWRunScope* scope = CWRunScope::Current();
    return scope ? scope->Stream(CWRunScope::Channel::Out) : std::cout;
}

namespace {
std::ostream& MessageStream(CWRunScope::Channel channel)
{
    CWRunScope* scope = CWRunScope::Current();
    return scope ? scope->Stream(channel) : std::cerr;
}
}  // namespace

std::ostream& Messages() { return MessageStream(CWRunScope::Channel::Warning); }
std::ostream& Progress() { return MessageStream(CWRunScope::Channel::Progress); }
std::ostream& Notes() { return MessageStream(CWRunScope::Channel::Note); }
std::ostream& Errors() { return MessageStream(CWRunScope::Channel::Error); }

std::ostream& Out() { return t_out ? *t_out : ClassicOut(); }

void FatalStop(const std::string& message, int status)
{
    Errors() << message << std::endl;
    throw CWFatalStop(message, status);
}

// Keeps the stream it replaces, so nested scopes must end in reverse order, on the thread that
// made them.
CWOutputScope::CWOutputScope(std::ostream& os) : saved(t_out) { t_out = &os; }

CWOutputScope::~CWOutputScope() { t_out = saved; }
