#ifndef ORVEX_SUPPORT_WSTOPTOKEN_H
#define ORVEX_SUPPORT_WSTOPTOKEN_H

#include <atomic>
#include <csignal>

// A request to stop one run: set from any thread or a signal handler
// (lock-free, async-signal-safe), read by the run between its steps.
class CWStopToken {
public:
    void Request(int signal = SIGINT) { requested.store(signal == 0 ? SIGINT : signal, std::memory_order_relaxed); }
    bool Requested() const { return requested.load(std::memory_order_relaxed) != 0; }
    // The signal that asked (SIGINT or SIGTERM), 0 when none did.
    int Signal() const { return requested.load(std::memory_order_relaxed); }
    // Takes back a request (a token used for another run).
    void Clear() { requested.store(0, std::memory_order_relaxed); }

private:
    std::atomic<int> requested{0};
    static_assert(std::atomic<int>::is_always_lock_free);
};

#endif
