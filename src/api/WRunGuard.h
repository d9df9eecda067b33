#ifndef ORVEX_API_WRUNGUARD_H
#define ORVEX_API_WRUNGUARD_H

#include <atomic>
#include <thread>

#include "api/WRunContext.h"

// One run at a time per process, for the duration of a run: the random
// stream, the default row budget and the stop request of the lower layers
// are the process's. Constructing a guard while another exists throws
// CWApiError(CWApiError::kAnotherRunMessage).
//
// With a context, the run's stop token is carried to the lower layers' stop
// request (looked at every few milliseconds), which is cleared when the
// guard is made and when it goes; without one (the command line, whose
// signal handler sets the request itself) the request is left alone.
class CWRunGuard {
public:
    explicit CWRunGuard(CWRunContext* context = nullptr);
    ~CWRunGuard();
    CWRunGuard(const CWRunGuard&) = delete;
    CWRunGuard& operator=(const CWRunGuard&) = delete;

private:
    CWRunContext* context;
    std::atomic<bool> done{false};
    std::thread watcher;
};

#endif
