/*
 * Turns the layout name and thread count of a run into the values it works with, and tries out
 * settings before a run starts. Threads refuses a negative count and leaves 0 to ThreadsFor;
 * PoolFor expects the count that results, since it does not resolve 0 itself.
 */
#include "api/WRunSettings.h"

#include <thread>

#include "api/WApiError.h"
#include "data/WParameterSetting.h"
#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"
#include "support/WWorkerPool.h"

CWLayout CWRunSettings::Layout() const
{
    if (layout == "per-task") return CWLayout::PerTask;
    if (layout == "single") return CWLayout::Single;
    throw CWApiError("orvex: layout takes \"single\" or \"per-task\", not \"" + layout + "\"");
}

int CWRunSettings::Threads() const
{
    if (threads < 0)
        throw CWApiError("orvex: threads takes a whole number of 0 or more (0: every core), not " +
                         std::to_string(threads));
    return ThreadsFor(threads);
}

int CWRunSettings::ThreadsFor(int threads)
{
    if (threads > 0) return threads;
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the number of cores cannot be told; the run then gets
    // one thread.
    return cores == 0 ? 1 : static_cast<int>(cores);
}

const char* CWRunSettings::LayoutName(CWLayout layout) { return layout == CWLayout::PerTask ? "per-task" : "single"; }

std::unique_ptr<CWWorkerPool> CWRunSettings::PoolFor(int threads)
{
    return threads > 1 ? std::make_unique<CWWorkerPool>(threads) : nullptr;
}

namespace {

// The names and values alone, on records of their own.
struct SearchProbe {
    std::string Set(const std::string& name, const std::string& value)
    {
        return CWBrantUserI::CheckSetting(name, value);
    }
};

struct SimulationProbe {
    // Each setting meets a fresh record, so no value tried earlier affects it.
    std::string Set(const std::string& name, const std::string& value) { return CWSimulationUserI().Set(name, value); }
};

}  // namespace

std::string CWRunSettings::RefusedSetting(const std::vector<std::string>& sets,
                                          const std::vector<std::string>& simulationSets)
{
    SearchProbe search;
    const std::string refused = ApplySettings(search, sets, "--set");
    // The search settings come first: when both lists hold a bad entry, the --set one is reported.
    if (!refused.empty()) return refused;
    SimulationProbe simulation;
    return ApplySettings(simulation, simulationSets, "--simulation-set");
}
