#ifndef ORVEX_SUPPORT_WOUTPUT_H
#define ORVEX_SUPPORT_WOUTPUT_H

#include <iosfwd>
#include <string>

#include "support/WRunSinks.h"

// Where the classic lines and failure reports go: the run's classic stream
// (ClassicOut), unless a CWOutputScope on the calling thread has put another
// stream in its place (a task running beside others keeps its lines until
// they are written in task order).
std::ostream& Out();
// The run's classic stream itself, whatever the thread's CWOutputScope: the
// installed CWRunScope's out sink, standard output without one.
std::ostream& ClassicOut();
// Messages, warnings and progress text: the installed CWRunScope's messages
// sink, standard error without one.
std::ostream& Messages();

// Sinks that write to the process's standard output and standard error, a
// flush point flushing them: what the command line gives its runs.
CWRunSinks StandardStreamSinks();

class CWOutputScope {
public:
    explicit CWOutputScope(std::ostream& os);
    ~CWOutputScope();
    CWOutputScope(const CWOutputScope&) = delete;
    CWOutputScope& operator=(const CWOutputScope&) = delete;

private:
    std::ostream* saved;
};

// Thrown where the run must end with a status after its report has been
// written (an engine that cannot start on the data as labelled, a file that
// cannot be written): the entry point returns the status. `message` is the
// refusal as it was already written to Messages() (or, for the classic
// refusals, to Out()), without its line end, so that a front end can show it.
// Deliberately not a CWException, so that no stage search's guard catches it.
struct CWFatalStop : std::exception {
    CWFatalStop(std::string message_, int status_) : message(std::move(message_)), status(status_) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
    int status;
};

// Writes message as a line to Messages() and ends the run with status (CWFatalStop).
[[noreturn]] void FatalStop(const std::string& message, int status = 1);

#endif
