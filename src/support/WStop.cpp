#include "support/WStop.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> g_stopSignal{0};

extern "C" void OnStopSignal(int signal) { g_stopSignal.store(signal, std::memory_order_relaxed); }

}  // namespace

void InstallStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return g_stopSignal.load(std::memory_order_relaxed) != 0; }

int StopSignal() { return g_stopSignal.load(std::memory_order_relaxed); }

const char* StopSignalName() { return StopSignal() == SIGTERM ? "SIGTERM" : "SIGINT"; }

void RequestStop(int signal) { g_stopSignal.store(signal, std::memory_order_relaxed); }
