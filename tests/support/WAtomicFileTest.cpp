#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/WAtomicFile.h"
#include "support/WOutput.h"
#include "testsupport/Expectations.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(report, kOld); }

    // Names in the folder other than the report itself.
    int Others() const
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir)) n += e.path() != report;
        return n;
    }

    static constexpr const char* kOld = "#sets: 1  Set size: 2\r\nthe previous good report\r\n";
    TempDir folder;
    fs::path dir = folder.path;
    fs::path report = dir / "t_permutation.txt";
};

// Runs body in a child process and returns its exit status (-1 for a signal).
template <class Body>
int InChild(Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(AtomicFile, ReplacesTheWholeFileAndLeavesNothingBeside)
{
    const std::string content = "#sets: 0  Set size: 4\r\nx\n";
    ASSERT_TRUE(TryWriteWholeFile(report.string(), content));
    EXPECT_EQ(ReadFile(report), content);
    WriteWholeFile(report.string(), "");
    EXPECT_EQ(ReadFile(report), "");
    EXPECT_EQ(Others(), 0);
}

TEST_F(AtomicFile, AFailedWriteLeavesThePreviousFile)
{
    // A full device: the write stops part-way (a file-size limit gives the
    // same short write as a device without space).
    const std::string big(1 << 20, '7');
    const int status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string reason;
        if (TryWriteWholeFile(report.string(), big, &reason)) return 0;
        return reason.find("cannot write") != std::string::npos ? 3 : 4;
    });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(ReadFile(report), kOld);
    EXPECT_EQ(Others(), 0);

    // A kill during the write: the temporary file may stay, the report is whole.
    EXPECT_EQ(InChild([&] {
                  CWAtomicFile file(report.string());
                  file.Write(big.substr(0, 1000));
                  ::kill(::getpid(), SIGKILL);
                  return 0;
              }),
              -1);
    EXPECT_EQ(ReadFile(report), kOld);

    // An error that escapes before the commit: the object removes its file.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path() != report) fs::remove(e.path());
    {
        CWAtomicFile file(report.string());
        ASSERT_TRUE(file.Write("half a rep"));
        EXPECT_TRUE(fs::exists(file.TemporaryName()));
    }
    EXPECT_EQ(ReadFile(report), kOld);
    EXPECT_EQ(Others(), 0);
}

TEST_F(AtomicFile, UnwritableTargets)
{
    // A file name that is a folder: the rename fails and the folder stays.
    const fs::path folder = dir / "t_Report.txt";
    fs::create_directory(folder);
    std::string reason;
    EXPECT_FALSE(TryWriteWholeFile(folder.string(), "x", &reason));
    EXPECT_NE(reason.find("cannot rename"), std::string::npos) << reason;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(CanCreateFileBeside(folder.string(), &reason));

    // A folder that has disappeared.
    const fs::path gone = dir / "gone";
    fs::create_directory(gone);
    EXPECT_TRUE(CanCreateFileBeside((gone / "t_Original.txt").string()));
    fs::remove(gone);
    EXPECT_FALSE(TryWriteWholeFile((gone / "t_Original.txt").string(), "x"));
    EXPECT_FALSE(CanCreateFileBeside((gone / "t_Original.txt").string(), &reason));
    EXPECT_EQ(ReadFile(report), kOld);
    EXPECT_EQ(Others(), 1);  // the folder t_Report.txt

    std::string err;
    {
        CerrCapture capture;
        EXPECT_THROW(WriteWholeFile((gone / "t_Original.txt").string(), "x"), CWFatalStop);
        err = capture.Text();
    }
    EXPECT_EQ(err.rfind("orvex: ", 0), 0u) << err;
    EXPECT_NE(err.find("gone/t_Original.txt: the file cannot be written (cannot create "), std::string::npos) << err;
    EXPECT_NE(err.find("No such file"), std::string::npos) << err;
}

TEST_F(AtomicFile, ProbeOfAReadOnlyFolder)
{
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    std::string reason;
    EXPECT_FALSE(CanCreateFileBeside((dir / "t_Original.txt").string(), &reason));
    EXPECT_FALSE(TryWriteWholeFile(report.string(), "x"));
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(ReadFile(report), kOld);
}

TEST_F(AtomicFile, FilesCommittedTogetherAreAllReplacedOrNone)
{
    const fs::path second = dir / "t.samples.tsv";
    const fs::path absent = dir / "t.marr";
    auto commit = [&](const fs::path& last, std::string* error) {
        CWAtomicFile a(report.string()), b(absent.string()), c(last.string());
        for (CWAtomicFile* file : {&a, &b, &c}) EXPECT_TRUE(file->Write("new " + file->Target()));
        const CWAtomicFile* failed = nullptr;
        const bool done = CommitTogether({&a, &b, &c}, &failed);
        if (!done) *error = failed->Target() + ": " + failed->Error();
        return done;
    };

    // The last rename fails (a folder has its name): the first target has its
    // old content again, the second, new, is gone, nothing is left beside.
    fs::create_directory(second);
    std::string error;
    EXPECT_FALSE(commit(second, &error));
    EXPECT_EQ(error.rfind(second.string() + ": cannot rename ", 0), 0u) << error;
    EXPECT_NE(error.find("a folder of that name is in the way"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(report), kOld);
    EXPECT_FALSE(fs::exists(absent));
    EXPECT_TRUE(fs::is_empty(second));
    EXPECT_EQ(Others(), 1);

    fs::remove(second);
    WriteFile(second, "old sheet");

    // All renamed: the old copies go.
    EXPECT_TRUE(commit(second, &error)) << error;
    EXPECT_EQ(ReadFile(report), "new " + report.string());
    EXPECT_EQ(ReadFile(absent), "new " + absent.string());
    EXPECT_EQ(ReadFile(second), "new " + second.string());
    EXPECT_EQ(Others(), 2);
}

TEST_F(AtomicFile, ALinkAtATemporaryNameIsLeftAndNotFollowed)
{
    const fs::path victim = dir / "victim";
    WriteFile(victim, "the owner's file\n");
    const std::string base = report.string() + ".tmp." + std::to_string(::getpid());
    fs::create_symlink(victim, base);
    WriteFile(base + ".1", "a stale file of an earlier process of this id");
    {
        CWAtomicFile file(report.string());
        EXPECT_EQ(file.TemporaryName(), base + ".2");
        EXPECT_TRUE(file.Write("new") && file.Commit()) << file.Error();
    }
    EXPECT_EQ(ReadFile(report), "new");
    EXPECT_EQ(ReadFile(victim), "the owner's file\n");
    EXPECT_TRUE(fs::is_symlink(base));
    EXPECT_EQ(ReadFile(base + ".1"), "a stale file of an earlier process of this id");
    EXPECT_EQ(Others(), 3);
}

TEST_F(AtomicFile, ANameIsTriedAtItsLongestTemporaryForm)
{
    // Names of 255 bytes at most: a file replaced whole also needs
    // ".tmp.", a process id of up to 7 digits and ".99".
    struct Case {
        std::size_t length;
        bool inPlace;
        bool fits;
    };
    for (const Case& c :
         {Case{240, false, true}, Case{241, false, false}, Case{255, true, true}, Case{256, true, false}}) {
        const std::string name = (dir / std::string(c.length, 'n')).string();
        std::string reason;
        EXPECT_EQ(CanCreateFileBeside(name, &reason, c.inPlace), c.fits) << c.length << " " << reason;
        if (!c.fits) {
            EXPECT_NE(reason.find("too long for this file system"), std::string::npos) << reason;
        }
    }
    std::string err;
    {
        CerrCapture capture;
        const std::string title = (dir / std::string(225, 't')).string();
        EXPECT_FALSE(
            CanWriteAll({title + "_Original.txt", title + "_permutation.txt"}, {title + "_checkpoint.outcomes"}));
        err = capture.Text();
    }
    // Named by the longest name, with the length that binds.
    EXPECT_NE(err.find("_permutation.txt: the title is too long for this file system: with its temporary suffix "
                       "(.tmp., a process id of up to 7 digits and a counter) the name takes 256 characters, and the "
                       "file system takes at most 255: shorten the title by 1 character\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(Others(), 0);
}
