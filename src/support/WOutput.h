#ifndef ORVEX_SUPPORT_WOUTPUT_H
#define ORVEX_SUPPORT_WOUTPUT_H

#include <iosfwd>
#include <string>

// Where the classic lines and failure reports go: the run's classic stream
// (ClassicOut), unless a CWOutputScope on the calling thread has put another
// stream in its place (a task running beside others keeps its lines until
// they are written in task order).
std::ostream& Out();
// The run's classic stream itself, whatever the thread's CWOutputScope: the
// installed CWRunScope's out sink, standard output without one.
std::ostream& ClassicOut();
// Warnings (and messages of the command line's that are no other kind): the
// installed CWRunScope's messages sink as CWMessageKind::Warning, standard
// error without one.
std::ostream& Messages();
// The same for progress text, notes and the text of a refusal or failure
// that ends the run (FatalStop writes it), each with its kind.
std::ostream& Progress();
std::ostream& Notes();
std::ostream& Errors();

// Whether the process's standard output took every text the classic stream
// gave it: 0, or the errno of its first refusal (EPIPE: the pipe's reader
// ended; ENOSPC: its device is full; EFBIG: a file-size limit). Noted by the
// command line's sink; a commit whose lines were refused does not count
// them as written, so that its checkpoint keeps them for --resume.
int ClassicOutFailure();
void NoteClassicOutFailure(int error);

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

// Writes message as a line to Errors() and ends the run with status (CWFatalStop).
[[noreturn]] void FatalStop(const std::string& message, int status = 1);

#endif
