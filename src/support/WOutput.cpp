/*
 * Picks the stream that run text goes to, from the innermost choice outwards: the calling thread's
 * override in t_out, then the installed run scope's channel, then the process's standard stream.
 * The choice is made again at each call, so a scope takes effect for the next caller.
 */
#include "support/WOutput.h"

#include <iostream>

#include "support/WRunScope.h"

namespace {
thread_local std::ostream* t_out = nullptr;
}  // namespace

// The process's standard streams are named here only: they are where the
// run's text goes when no CWRunScope is installed.
std::ostream& ClassicOut()
{
    CWRunScope* scope = CWRunScope::Current();
    return scope ? scope->Stream(CWRunScope::Channel::Out) : std::cout;
}

std::ostream& Messages()
{
    CWRunScope* scope = CWRunScope::Current();
    return scope ? scope->Stream(CWRunScope::Channel::Messages) : std::cerr;
}

std::ostream& Out() { return t_out ? *t_out : ClassicOut(); }

CWRunSinks StandardStreamSinks()
{
    CWRunSinks sinks;
    sinks.out = [](std::string_view text) {
        // An empty text is a flush point, so it flushes and writes nothing.
        if (text.empty())
            std::cout.flush();
        else
            std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    sinks.messages = [](std::string_view text) {
        if (text.empty())
            std::cerr.flush();
        else
            std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    return sinks;
}

void FatalStop(const std::string& message, int status)
{
    // std::endl flushes, so the message is passed on before the exception starts unwinding.
    Messages() << message << std::endl;
    throw CWFatalStop(message, status);
}

// The previous override is kept, so nested scopes on one thread must end in reverse order.
CWOutputScope::CWOutputScope(std::ostream& os) : saved(t_out) { t_out = &os; }

CWOutputScope::~CWOutputScope() { t_out = saved; }
