#ifndef ORVEX_SUPPORT_WSTOP_H
#define ORVEX_SUPPORT_WSTOP_H

#include <exception>

#include "support/WStopToken.h"

// The stop token of the run in progress: the one its CWRunScope installed,
// or the process's own when no scope is installed (the command line, whose
// signal handlers request it). Reading it is lock-free, so a signal handler
// may call CurrentStopToken().Request(signal).
CWStopToken& CurrentStopToken();
// The run scope's token, or null for the process's own again.
void UseStopToken(CWStopToken* token);

// The search looks at the current token between its steps (a subsample, a
// stage-2 start, and every 1024 proposals of a loop) and abandons the task it
// is in by throwing CWStopped; the runners take no further task.
bool StopRequested();
// The signal that asked (SIGINT or SIGTERM; SIGPIPE for standard output
// that cannot be written), 0 when none did.
int StopSignal();
// "SIGTERM" for SIGTERM, "SIGPIPE" for SIGPIPE, "SIGINT" for any other request.
const char* StopSignalName();
// Asks as the signal would (a rank of an MPI job told that rank 0 stops).
void RequestStop(int signal);

// Thrown where a search abandons its task. Not a CWException, so that no
// stage search's guard catches it.
struct CWStopped : std::exception {
    const char* what() const noexcept override { return "the run was stopped before its end"; }
};

// On the run's thread the run's poll first (CWRunScope::Poll), then a stop
// requested ends the task with CWStopped.
void StopIfRequested();

#endif
