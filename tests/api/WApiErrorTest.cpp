/*
 * Throws one sample of each exception type the core uses and checks that a handler for
 * std::exception receives it with its message unchanged.
 */
#include "api/WApiError.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "io/WLineReader.h"
#include "support/WException.h"
#include "support/WNotStartedException.h"
#include "support/WOutput.h"
#include "support/WStop.h"

namespace {

// A front end catches std::exception and shows what(): every type the core
// throws must reach it with its message, never as an unknown exception.
TEST(ApiError, EveryTypeTheCoreThrowsIsAStdExceptionWithItsMessage)
{
    struct Case {
        // An exception_ptr keeps the object's own type, so one list can hold unrelated types and
        // rethrowing brings back exactly what was thrown.
        std::exception_ptr thrown;
        std::string what;
    };
    const std::vector<Case> cases = {
        {std::make_exception_ptr(CWException("CWODJump::TryToJump::Too few genes!")),
         "CWODJump::TryToJump::Too few genes!"},
        {std::make_exception_ptr(CWNotStartedException("CWISJump::RemoveGenes::Too few genes!")),
         "CWISJump::RemoveGenes::Too few genes!"},
        {std::make_exception_ptr(CWFatalStop("orvex: t_Original.txt: the file cannot be written", 1)),
         "orvex: t_Original.txt: the file cannot be written"},
        {std::make_exception_ptr(CWStopped{}), "the run was stopped before its end"},
        {std::make_exception_ptr(CWImportError("t.csv: line 3: a missing value")), "t.csv: line 3: a missing value"},
        {std::make_exception_ptr(CWApiError(CWApiError::kAnotherRunMessage)), CWApiError::kAnotherRunMessage},
        {std::make_exception_ptr(CWRunStopped("orvex: stopped by SIGINT", 130)), "orvex: stopped by SIGINT"},
    };
    for (const Case& c : cases) {
        try {
            std::rethrow_exception(c.thrown);
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.what);
            // Skips the failure below, which is therefore reached only through the catch-all
            // handler, when a type does not derive from std::exception. The catch-all keeps such a
            // type from ending the test early, so the remaining cases still run.
            continue;
        } catch (...) {
        }
        ADD_FAILURE() << "not a std::exception: " << c.what;
    }
}

}  // namespace
