#ifndef ORVEX_SUPPORT_WSTOPTOKEN_H
#define ORVEX_SUPPORT_WSTOPTOKEN_H

#include <atomic>
#include <csignal>

// A request to stop one run: set once by whoever asks (a signal handler, a
// binding's interrupt check, another thread), read by the run's searches
// between their steps. Lock-free, so Request may be called from a signal
// handler.
class CWStopToken {
public:
    CWStopToken() = default;
    CWStopToken(const CWStopToken&) = delete;
    CWStopToken& operator=(const CWStopToken&) = delete;

    // Asks the run to stop, as `signal` would (SIGINT or SIGTERM; the latest
    // request names the signal).
    void Request(int signal = SIGINT) { asked.store(signal == 0 ? SIGINT : signal, std::memory_order_relaxed); }
    bool Requested() const { return asked.load(std::memory_order_relaxed) != 0; }
    // The signal the request was made as, 0 when none was made.
    int Signal() const { return asked.load(std::memory_order_relaxed); }
    // Takes the request back, so that the token serves another run.
    void Clear() { asked.store(0, std::memory_order_relaxed); }

private:
    std::atomic<int> asked{0};
    static_assert(std::atomic<int>::is_always_lock_free);
};

#endif
