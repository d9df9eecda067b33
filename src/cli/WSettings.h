#ifndef ORVEX_CLI_WSETTINGS_H
#define ORVEX_CLI_WSETTINGS_H

#include "cli/WCommandLine.h"

// Whether every --set and --simulation-set names a field and gives a value
// its reader takes, checked before anything is read; the first that does not
// is reported on standard error. The count of stage2_increments is checked
// against `sets` when the parameter file has been read.
bool SettingsAccepted(const CWRunOptions& options);

#endif
