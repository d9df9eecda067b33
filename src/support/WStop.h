#ifndef ORVEX_SUPPORT_WSTOP_H
#define ORVEX_SUPPORT_WSTOP_H

// A request to stop the run, made by SIGINT or SIGTERM: the search looks at
// it between its steps (a subsample, a stage-2 start) and abandons the task
// it is in by throwing CWStopped; the runners take no further task.
void InstallStopHandlers();
bool StopRequested();
// The signal that asked (SIGINT or SIGTERM), 0 when none did.
int StopSignal();
// "SIGTERM" for SIGTERM, "SIGINT" for any other request.
const char* StopSignalName();
// Asks as the signal would (a rank of an MPI job told that rank 0 stops).
void RequestStop(int signal);

// Thrown where a search abandons its task. Not a CWException, so that no
// stage search's guard catches it.
struct CWStopped {};

inline void StopIfRequested()
{
    if (StopRequested()) throw CWStopped{};
}

#endif
