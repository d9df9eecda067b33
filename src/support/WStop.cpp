/*
 * Keeps a pointer to the stop token in force, the process's own until UseStopToken swaps it, and
 * every query or request goes through that pointer.
 */
#include "support/WStop.h"

#include <atomic>
#include <csignal>

#include "support/WRunScope.h"

namespace {

// Initialized at compile time, so both are valid before any dynamic initialization runs.
constinit CWStopToken g_processToken;
constinit std::atomic<CWStopToken*> g_token{&g_processToken};
static_assert(std::atomic<CWStopToken*>::is_always_lock_free);

}  // namespace

CWStopToken& CurrentStopToken() { return *g_token.load(std::memory_order_acquire); }

void UseStopToken(CWStopToken* token) { g_token.store(token ? token : &g_processToken, std::memory_order_release); }

bool StopRequested() { return CurrentStopToken().Requested(); }

int StopSignal() { return CurrentStopToken().Signal(); }

const char* StopSignalName()
{
    const int signal = StopSignal();
    return signal == SIGTERM ? "SIGTERM" : signal == SIGPIPE ? "SIGPIPE" : "SIGINT";
}

void RequestStop(int signal) { CurrentStopToken().Request(signal); }

void StopIfRequested()
{
    // Polling first means that a stop requested inside the poll is seen by the very next check.
    CWRunScope::Poll();
    if (StopRequested()) throw CWStopped{};
}
