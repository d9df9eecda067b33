/*
 * Turns the text CWRunSettings returns into a yes or no: empty accepts the settings, anything else
 * is printed and refuses them.
 */
#include "cli/WSettings.h"

#include <iostream>
#include <string>

#include "api/WRunSettings.h"

bool SettingsAccepted(const CWRunOptions& options)
{
    const std::string refused = CWRunSettings::RefusedSetting(options.run.sets, options.run.simulationSets);
    if (refused.empty()) return true;
    std::cerr << "orvex: " << refused << std::endl;
    return false;
}
