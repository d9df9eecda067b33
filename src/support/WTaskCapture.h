#ifndef ORVEX_SUPPORT_WTASKCAPTURE_H
#define ORVEX_SUPPORT_WTASKCAPTURE_H

#include <exception>
#include <ostream>
#include <sstream>
#include <string>

#include "support/WOutput.h"
#include "support/WStop.h"

// Runs body with the task's lines kept in `lines`; a failure is kept too, to
// be raised when the task's turn comes, after its lines are written.
template <class Body>
inline std::exception_ptr Captured(std::string& lines, Body body)
{
    std::ostringstream os;
    std::exception_ptr failure;
    {
        CWOutputScope scope(os);
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    lines = os.str();
    return failure;
}

// Whether failure is an abandoned task (a stop was asked for): it leaves no
// line and no file, and is redone on a resume.
inline bool IsStop(const std::exception_ptr& failure)
{
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const CWStopped&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Runs body with its lines kept in `lines`, for the step's commit to write.
// A failure writes them to out at once and is thrown on; a stop abandons the
// step without a line.
template <class Body>
inline void WithLinesKept(std::ostream& out, std::string& lines, Body body)
{
    const std::exception_ptr failure = Captured(lines, body);
    if (IsStop(failure)) std::rethrow_exception(failure);
    if (!failure) return;
    out << lines << std::flush;
    std::rethrow_exception(failure);
}

#endif
