#ifndef ORVEX_SUPPORT_WOUTPUT_H
#define ORVEX_SUPPORT_WOUTPUT_H

#include <iosfwd>

// Where progress lines and failure reports go: standard output, unless a
// CWOutputScope on the calling thread has put another stream in its place (a
// task running beside others keeps its lines until they are written in task
// order).
std::ostream& Out();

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
// written (an engine that cannot start on the data as labelled): the entry
// point returns the status. Deliberately not a CWException, so that no
// stage search's guard catches it.
struct CWFatalStop {
    int status;
};

#endif
