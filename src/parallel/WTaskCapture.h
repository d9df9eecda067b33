#ifndef ORVEX_PARALLEL_WTASKCAPTURE_H
#define ORVEX_PARALLEL_WTASKCAPTURE_H

#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include "search/WBrantSearch.h"
#include "stats/WRNG.h"
#include "stats/WRowBudget.h"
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

// Making the cross-validations draws numbers; they come from a stream of
// their own, and CopySearchState replaces whatever they drew.
inline std::unique_ptr<CWBrantSearch> ScratchSearch(CWBrantSearch& master, CWRowBudget& budget)
{
    CWRandomStream scratch(12, 34, 56, 78);
    CWStreamScope scope(scratch);
    return std::make_unique<CWBrantSearch>(master, budget);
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

#endif
