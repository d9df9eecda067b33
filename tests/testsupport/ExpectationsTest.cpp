/*
 * Tests the exception checks and the stream captures in good and bad use. Calls that must pass run
 * as they stand; calls that must fail sit inside EXPECT_NONFATAL_FAILURE, which wants exactly one
 * non-fatal failure holding the given text and keeps it out of the running test's result. One case
 * gathers its failures by hand instead, to read the file and line they carry. Two capture cases
 * compare the stream's buffer pointer before and after.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>
#include <string>

#include "support/WException.h"
#include "support/WNotStartedException.h"
#include "testsupport/Expectations.h"

using namespace testsupport;

namespace {

// The exception thrown is a copy with the static type CWException, so a derived object passed here
// would lose its own type. Tests that need a CWNotStartedException throw it directly.
[[noreturn]] void Throw(const CWException& e) { throw e; }

// Runs `body` with the failures it records kept in `failures`, away from the
// running test.
template <class Body>
void RecordFailures(testing::TestPartResultArray& failures, Body body)
{
    // Takes over failure reporting until it is destroyed, so it must be alive while `body` runs;
    // failures from other threads are not kept.
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    body();
}

}  // namespace

TEST(ExpectThrows, TheTypeAndTheWholeMessagePass)
{
    ExpectThrows<CWException>([] { Throw(CWException("CWX::Y::Bad!")); }, "CWX::Y::Bad!");
    ExpectThrows<CWNotStartedException>([] { throw CWNotStartedException("CWX::Start"); }, "CWX::Start");
}

TEST(ExpectThrows, NothingThrownFails)
{
    EXPECT_NONFATAL_FAILURE(ExpectThrows<CWException>([] {}, "CWX::Y::Bad!"), "nothing was thrown");
}

TEST(ExpectThrows, AnotherMessageFails)
{
    // The two messages differ only in the final '!'. The expected text also fixes the order:
    // thrown message first.
    EXPECT_NONFATAL_FAILURE(ExpectThrows<CWException>([] { Throw(CWException("CWX::Y::Bad")); }, "CWX::Y::Bad!"),
                            "\"CWX::Y::Bad\"\nexpected\n  \"CWX::Y::Bad!\"");
    // The start of the message is not the message.
    EXPECT_NONFATAL_FAILURE(ExpectThrows<CWException>([] { Throw(CWException("CWX::Y::Bad!")); }, "CWX::Y::"),
                            "expected");
}

TEST(ExpectThrows, ADerivedTypeIsAnotherException)
{
    EXPECT_NONFATAL_FAILURE(ExpectThrows<CWException>([] { throw CWNotStartedException("CWX::Start"); }, "CWX::Start"),
                            "a derived one was thrown");
}

TEST(ExpectThrows, AnUnrelatedTypeFails)
{
    EXPECT_NONFATAL_FAILURE(ExpectThrows<CWException>([] { throw std::runtime_error("disk full"); }, "disk full"),
                            "disk full");
    EXPECT_NONFATAL_FAILURE(ExpectThrows<CWException>([] { throw 7; }, "7"), "another was thrown");
    // A CWException is a std::exception: its message is shown.
    EXPECT_NONFATAL_FAILURE(ExpectThrows<CWNotStartedException>([] { Throw(CWException("CWX::Start")); }, "CWX::Start"),
                            "\"CWX::Start\"");
}

TEST(ExpectThrows, FailuresNameTheCallersLine)
{
    testing::TestPartResultArray failures;
    // The call must stay on the line right after this one: a line put between them, even a
    // comment, makes the expected number wrong.
    const int line = __LINE__ + 1;
    RecordFailures(failures, [] { ExpectThrows<CWException>([] {}, "x"); });
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.GetTestPartResult(0).line_number(), line);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).file_name()).find("ExpectationsTest.cpp"), std::string::npos);
}

TEST(ExpectThrows, StartAndWords)
{
    const auto bad = [] { Throw(CWException("CWX::CWX::D = 12 exceeds G = 11")); };
    ExpectThrows<CWException>(bad, MessageStartingWith{"CWX::CWX::", {"D = 12", "G = 11"}});
    ExpectThrows<CWException>(bad, MessageStartingWith{"CWX::", {}});
    EXPECT_NONFATAL_FAILURE(ExpectThrows<CWException>(bad, MessageStartingWith{"CWY::", {}}),
                            "does not start with \"CWY::\"");
    // "G = 11" is in the message, so the failure has to come from the second word.
    EXPECT_NONFATAL_FAILURE(ExpectThrows<CWException>(bad, MessageStartingWith{"CWX::", {"G = 11", "H = 2"}}),
                            "does not hold \"H = 2\"");
    EXPECT_NONFATAL_FAILURE(ExpectThrows<CWException>([] {}, MessageStartingWith{"CWX::", {}}), "nothing was thrown");
}

TEST(MessageOf, TheMessageOrNothing)
{
    EXPECT_EQ(MessageOf<CWException>([] { Throw(CWException("line 3: bad")); }), "line 3: bad");
    EXPECT_EQ(MessageOf<CWException>([] { throw CWNotStartedException("CWX::Start"); }), "CWX::Start");
    EXPECT_EQ(MessageOf<CWException>([] {}), "");
    // A plain CWException is not a CWNotStartedException, so it passes through MessageOf to the
    // caller.
    EXPECT_THROW(MessageOf<CWNotStartedException>([] { Throw(CWException("CWX")); }), CWException);
}

TEST(CoutCapture, KeepsWhatIsWrittenAndGivesTheStreamBack)
{
    std::streambuf* const before = std::cout.rdbuf();
    {
        CoutCapture outer;
        std::cout << "one ";
        {
            CoutCapture inner;
            std::cout << "two" << std::endl;
            EXPECT_EQ(inner.Text(), "two\n");
        }
        std::cout << "three";
        // "two" went to the inner capture only; once that ended, the outer one went on collecting,
        // giving "one " plus "three".
        EXPECT_EQ(outer.Text(), "one three");
    }
    EXPECT_EQ(std::cout.rdbuf(), before);
}

TEST(CoutCapture, GivesTheStreamBackWhenAnExceptionLeaves)
{
    std::streambuf* const before = std::cout.rdbuf();
    // Unwinding destroys the capture before the exception is caught, so the buffer must already be
    // back at the check below.
    EXPECT_THROW(
        {
            CoutCapture capture;
            std::cout << "partial";
            Throw(CWException("CWX"));
        },
        CWException);
    EXPECT_EQ(std::cout.rdbuf(), before);
}

TEST(CerrCapture, KeepsStandardErrorApartFromStandardOutput)
{
    // Stays in place around the error capture, to show that "progress" lands here and not there.
    CoutCapture out;
    {
        CerrCapture err;
        std::cerr << "orvex: warning" << std::endl;
        std::cout << "progress";
        EXPECT_EQ(err.Text(), "orvex: warning\n");
    }
    EXPECT_EQ(out.Text(), "progress");
}
