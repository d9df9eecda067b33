#include "api/WRunGuard.h"

#include <chrono>

#include "api/WApiError.h"
#include "support/WStop.h"

namespace {
std::atomic<bool> g_running{false};
}  // namespace

CWRunGuard::CWRunGuard(CWRunContext* context_) : context(context_)
{
    bool expected = false;
    if (!g_running.compare_exchange_strong(expected, true)) throw CWApiError(CWApiError::kAnotherRunMessage, 1);
    if (!context) return;
    RequestStop(0);
    CWStopToken& token = context->stop;
    if (token.Requested()) RequestStop(token.Signal());
    watcher = std::thread([this, &token] {
        while (!done.load(std::memory_order_relaxed)) {
            if (token.Requested() && !StopRequested()) RequestStop(token.Signal());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

CWRunGuard::~CWRunGuard()
{
    if (watcher.joinable()) {
        done.store(true, std::memory_order_relaxed);
        watcher.join();
    }
    if (context) RequestStop(0);
    g_running.store(false);
}
