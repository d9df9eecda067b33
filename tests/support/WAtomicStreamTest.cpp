/*
 * Checks that a report streamed to disk matches the same output held in memory, and that the
 * target changes only at the commit. One generator of lines feeds both the string stream and the
 * file stream, so their bytes can be compared. The failure cases then check that the old report
 * survives a short write and that an impossible target ends in a fatal stop.
 */
#include "support/WAtomicStream.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>

#include "support/WOutput.h"
#include "testsupport/Expectations.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace fs = std::filesystem;

namespace {

constexpr const char* kOld = "#sets: 1  Set size: 2\r\nthe previous good report\r\n";

// Some megabytes of report lines, as a report writes them (numbers, std::endl).
void Lines(std::ostream& os)
{
    // The shortest line, k = 1, takes 10 + 1 + 8 + 3 = 22 bytes, so the whole is at least
    // 4,400,000 bytes, above the 3 << 20 = 3,145,728 asked for below.
    for (int k = 1; k <= 200000; ++k) os << std::setw(10) << k << "\t" << std::fixed << 0.5 * k << "\r\n" << std::endl;
}

}  // namespace

// The file takes what a string stream would hold, piece after piece; until
// the commit the target keeps its old bytes, and nothing stays beside it.
TEST(AtomicStream, WritesWhatAStringStreamWouldHoldAndReplacesTheFileAtTheCommit)
{
    TempDir folder;
    const fs::path report = folder.path / "t_Report.txt";
    WriteFile(report, kOld);
    std::ostringstream expected;
    Lines(expected);
    ASSERT_GT(expected.str().size(), 3u << 20);
    {
        CWAtomicStream out(report.string());
        Lines(out);
        EXPECT_EQ(ReadFile(report), kOld);
        ASSERT_TRUE(out.Commit()) << out.Error();
    }
    EXPECT_EQ(ReadFile(report), expected.str());
    {
        // Leaving the scope without a commit must drop the text and its temporary file.
        CWAtomicStream out(report.string());
        out << "an uncommitted report";
    }
    EXPECT_EQ(ReadFile(report), expected.str());
    WriteWholeFileFrom(report.string(), [](std::ostream& os) { os << ""; });
    EXPECT_EQ(ReadFile(report), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

TEST(AtomicStream, AFailedWriteOrFolderLeavesThePreviousFileAndEndsTheRun)
{
    TempDir folder;
    const fs::path report = folder.path / "t_Report.txt";
    WriteFile(report, kOld);
    // A full device part-way (a file-size limit gives the same short write).
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit of 1,048,576 bytes falls inside the output. It is set in a child because it
        // would otherwise bind the later tests too.
        const rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CWAtomicStream out(report.string());
        Lines(out);
        ::_exit(!out.Commit() && out.Error().find("cannot write") != std::string::npos ? 3 : 4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 3);
    EXPECT_EQ(ReadFile(report), kOld);
    // The child left through _exit, which runs no destructors, so the failed write or commit
    // itself must have removed the temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);

    // The folder "gone" is never created, so the failure comes at creation, before any line is
    // written.
    const fs::path gone = folder.path / "gone" / "t_Original.txt";
    std::string err;
    {
        CerrCapture capture;
        EXPECT_THROW(WriteWholeFileFrom(gone.string(), Lines), CWFatalStop);
        err = capture.Text();
    }
    EXPECT_NE(err.find("orvex: " + gone.string() + ": the file cannot be written (cannot create "), std::string::npos)
        << err;
}
