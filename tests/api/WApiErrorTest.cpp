/*
 * Checks how failures of the core look to a front end. One test rethrows each type directly and
 * expects a std::exception whose what() is the message given. The other passes core failures
 * through CWApiError::RethrowFromCore and expects a CWApiError with reworded text and a status.
 * Both keep the failures as std::exception_ptr, so one table can hold unrelated types and rethrow
 * each with its real type.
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
            // The rethrown object keeps its dynamic type, so the choice between the two handlers
            // depends on whether that type derives from std::exception.
            std::rethrow_exception(c.thrown);
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.what);
            // A caught std::exception ends the iteration here; the empty catch (...) falls through
            // to ADD_FAILURE instead.
            continue;
        } catch (...) {
        }
        ADD_FAILURE() << "not a std::exception: " << c.what;
    }
}

// The core's texts name its classes; what reaches a front end does not.
TEST(ApiError, TheCoresFailuresReachTheFrontEndsWithoutItsClassNames)
{
    const std::vector<std::exception_ptr> thrown = {
        std::make_exception_ptr(CWFatalStop("CWBrantSearch::SearchOriginal_OD1::Fatal: CWODJump::Start", 1)),
        std::make_exception_ptr(CWException("CWArray::Can't allocate memory!")),
    };
    // want[k] belongs to thrown[k]. The first text is replaced as a whole; the second loses its
    // "CWArray::" prefix and gains the word passed to RethrowFromCore, "analysis".
    const std::vector<std::string> want = {
        "orvex: the search could not start on the data as labelled: stage 1 found no set of set_size genes to begin "
        "with; check that set_size is below the number of genes and that each group keeps slides in the draws "
        "(used_slides_A, used_slides_B)",
        "orvex: the analysis failed: Can't allocate memory!"};
    for (std::size_t k = 0; k < thrown.size(); ++k) {
        try {
            try {
                std::rethrow_exception(thrown[k]);
            } catch (...) {
                // The call gets no exception as an argument, so it must run inside this handler,
                // where the failure is still the current exception.
                CWApiError::RethrowFromCore("analysis");
            }
        } catch (const CWApiError& e) {
            EXPECT_EQ(e.what(), want[k]);
            EXPECT_EQ(e.Status(), 1);
        }
    }
}

}  // namespace
