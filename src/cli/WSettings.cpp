#include "cli/WSettings.h"

#include <iostream>
#include <string>

#include "data/WParameterSetting.h"
#include "search/WBrantUserI.h"
#include "simulation/WSimulationUserI.h"

namespace {

// The names and values alone, on records of their own.
struct SearchProbe {
    std::string Set(const std::string& name, const std::string& value)
    {
        return CWBrantUserI::CheckSetting(name, value);
    }
};

struct SimulationProbe {
    std::string Set(const std::string& name, const std::string& value) { return CWSimulationUserI().Set(name, value); }
};

}  // namespace

bool SettingsAccepted(const CWRunOptions& options)
{
    SearchProbe search;
    std::string refused = ApplySettings(search, options.run.sets, "--set");
    if (refused.empty()) {
        SimulationProbe simulation;
        refused = ApplySettings(simulation, options.run.simulationSets, "--simulation-set");
    }
    if (refused.empty()) return true;
    std::cerr << "orvex: " << refused << std::endl;
    return false;
}
