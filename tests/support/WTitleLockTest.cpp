/*
 * Takes CWTitleLock in this process, in a child process and over objects planted at its path, then
 * looks at what is left on disk. A lock lasts as long as its object, so inner blocks mark where it
 * is released and the checks after them see the result. The lock file's text begins with the
 * holder's process id and a blank, and a refusal names that process. Each test works in a TempDir
 * of its own, so no lock file is left over from another.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/WTitleLock.h"
#include "testsupport/LockHolder.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives the id of the child that holds the lock; the caller ends it with KillAndWait.
pid_t Holder(const fs::path& fileName)
{
    return HoldLockInChild([&] { return std::make_unique<CWTitleLock>(fileName.string(), "run of t"); });
}

// The id of a process that has ended.
pid_t DeadProcess()
{
    // The child must also be waited for: until then an ended process keeps its id as a zombie and
    // would still look alive.
    const pid_t pid = ::fork();
    // _exit leaves without running the exit handlers or flushing the buffers copied from the test
    // process.
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

TEST(TitleLock, ASecondRunIsRefusedWhileTheFirstHoldsTheLock)
{
    TempDir dir;
    const fs::path name = dir / "t.lock";
    {
        CWTitleLock first(name.string(), "run of t");
        ASSERT_TRUE(first.IsHeld()) << first.Refusal();
        // rfind with position 0 tests only the beginning of the text. The blank closes the id, so
        // 12 does not pass for 123.
        EXPECT_EQ(ReadFile(name).rfind(std::to_string(::getpid()) + " ", 0), 0u) << ReadFile(name);
        // In the same process too: the lock is the open file's.
        CWTitleLock second(name.string(), "run of t");
        EXPECT_TRUE(second.IsRefused());
        EXPECT_FALSE(second.IsHeld());
        EXPECT_TRUE(Contains(second.Refusal(), name.string() +
                                                   ": another run of t is running in this folder (process " +
                                                   std::to_string(::getpid()) + " on "))
            << second.Refusal();
        // The refused attempt took nothing from the first holder.
        EXPECT_TRUE(first.IsHeld());
    }
    // Released and removed with its holder.
    EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
    CWTitleLock third(name.string(), "run of t");
    EXPECT_TRUE(third.IsHeld());
}

TEST(TitleLock, AnotherProcessHoldsItUntilItIsKilled)
{
    TempDir dir;
    const fs::path name = dir / "t.lock";
    const pid_t holder = Holder(name);
    // Without a real child there is nothing to be refused by or to kill, so the test ends here.
    ASSERT_GT(holder, 0);
    {
        CWTitleLock refused(name.string(), "run of t");
        EXPECT_TRUE(refused.IsRefused());
        EXPECT_TRUE(Contains(refused.Refusal(), "(process " + std::to_string(holder) + " on ")) << refused.Refusal();
    }
    KillAndWait(holder);
    // The kill leaves the file with the dead holder's id, but not the lock.
    EXPECT_TRUE(fs::exists(name));
    {
        CWTitleLock taken(name.string(), "run of t");
        EXPECT_TRUE(taken.IsHeld()) << taken.Refusal();
        // The dead holder's id has been replaced by this process's own.
        EXPECT_EQ(ReadFile(name).rfind(std::to_string(::getpid()) + " ", 0), 0u);
    }
    EXPECT_FALSE(fs::exists(name));
}

TEST(TitleLock, WhatIsInItsPlaceIsRefusedAndNeverFollowed)
{
    // plant puts an object at the lock's path, in some cases one that leads to victim; refusal is
    // the text expected right after the path and ": ".
    struct Case {
        const char* what;
        std::function<void(const fs::path& lock, const fs::path& victim)> plant;
        const char* refusal;
    };
    const Case cases[] = {
        {"a link to a file", [](const fs::path& l, const fs::path& v) { fs::create_symlink(v, l); },
         "a symbolic link is in the place of this lock file"},
        {"a link to nothing", [](const fs::path& l, const fs::path& v) { fs::create_symlink(v.string() + ".new", l); },
         "a symbolic link is in the place of this lock file"},
        {"a hard link", [](const fs::path& l, const fs::path& v) { fs::create_hard_link(v, l); },
         "a second name (a hard link) of another file"},
        {"a folder", [](const fs::path& l, const fs::path&) { fs::create_directory(l); }, "a folder of that name"},
        {"a pipe", [](const fs::path& l, const fs::path&) { ::mkfifo(l.c_str(), 0600); },
         "something that is not a plain file"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, since the planted object stays in place after the refusal.
        TempDir dir;
        const fs::path lock = dir / "t.lock";
        const fs::path victim = dir / "victim";
        // Written before planting, because a hard link can only be made to an existing file.
        WriteFile(victim, "the owner's file\n");
        c.plant(lock, victim);
        {
            CWTitleLock refused(lock.string(), "run of t");
            EXPECT_TRUE(refused.IsRefused()) << c.what;
            EXPECT_TRUE(Contains(refused.Refusal(), lock.string() + ": " + c.refusal)) << c.what << refused.Refusal();
        }
        // A write through the symbolic or the hard link would show up here.
        EXPECT_EQ(ReadFile(victim), "the owner's file\n") << c.what;
        // Opening the dangling link so as to create a file would have made this one.
        EXPECT_FALSE(fs::exists(victim.string() + ".new")) << c.what;
        // Asks about the link itself; a plain exists would follow the dangling one and answer
        // false.
        EXPECT_TRUE(fs::exists(fs::symlink_status(lock))) << c.what << ": left as it was";
    }
}

TEST(TitleLock, StaleTemporaryFilesOfItsFilesGoWhenItIsTaken)
{
    TempDir dir;
    const std::string dead = std::to_string(DeadProcess());
    // The parent process is running during the test, so its id stands for a live writer.
    const std::string live = std::to_string(::getppid());
    WriteFile(dir / "victim", "the owner's file\n");
    // A temporary name is the file's name, ".tmp.", the writer's id and perhaps "." and a number:
    // with id 4711, "t_Report.txt.tmp.4711" or "t_Report.txt.tmp.4711.7".
    const std::vector<std::string> gone = {"t_Report.txt.tmp." + dead, "t_Report.txt.tmp." + dead + ".7",
                                           "t_sets.tsv.tmp." + dead};
    const std::vector<std::string> kept = {
        "t_Report.txt.tmp." + live,       // a process that is running
        "u_Report.txt.tmp." + dead,       // another title's
        "t_Report.txt.old." + dead,       // the old content CommitTogether keeps
        "t_Report.txt.tmp." + dead + "x"  // no name the program makes
    };
    for (const std::string& name : gone) WriteFile(dir / name, "stale");
    // The loop has just written a plain file here, and create_symlink fails on a name that exists.
    fs::remove(dir / gone[2]);
    fs::create_symlink(dir / "victim", dir / gone[2]);  // removed itself, its target kept
    for (const std::string& name : kept) WriteFile(dir / name, "kept");
    fs::create_directory(dir / ("t_null.tsv.tmp." + dead));  // never a folder
    {
        // The third argument lists the files whose temporaries are to be cleared. No file of title
        // u is among them, so its temporary stays although its writer is dead.
        CWTitleLock lock(
            (dir / "t.lock").string(), "run of t",
            {(dir / "t_Report.txt").string(), (dir / "t_sets.tsv").string(), (dir / "t_null.tsv").string()});
        // Clearing belongs to taking the lock, so the checks below mean nothing unless it is held.
        ASSERT_TRUE(lock.IsHeld());
    }
    for (const std::string& name : gone) EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
    for (const std::string& name : kept) EXPECT_EQ(ReadFile(dir / name), "kept") << name;
    EXPECT_TRUE(fs::is_directory(dir / ("t_null.tsv.tmp." + dead)));
    // Only the link went, not the file it pointed to.
    EXPECT_EQ(ReadFile(dir / "victim"), "the owner's file\n");
}
