// One run of a title in its folder at a time; no file written through a
// link planted in the run's place; a title too long refused at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "api/WTitleFiles.h"
#include "testsupport/InputFiles.h"
#include "testsupport/LockHolder.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Text.h"

using namespace testsupport;

namespace {

namespace fs = std::filesystem;

void WriteAnalysis(const TempDir& dir, const std::string& title = "t")
{
    SearchFile ui;
    ui.permutations = 2;
    WriteFile(dir / (title + ".marr"), PlantedData(30, 8, 8, {4, 9, 17}, 5.0, true));
    WriteFile(dir / (title + "_UI.txt"), ui.Text());
}

// Every file in the folder with its content (a link: where it leads).
std::map<std::string, std::string> Snapshot(const TempDir& dir)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.Files())
        files[name] = fs::is_symlink(dir / name) ? "-> " + fs::read_symlink(dir / name).string() : ReadFile(dir / name);
    return files;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(TitleLockRun, ASecondRunOfTheTitleIsRefusedUntilTheFirstIsKilled)
{
    TempDir dir;
    WriteAnalysis(dir);
    ASSERT_EQ(dir.Run("--streams per-task --tasks 1-2 t").status, 0);
    const pid_t holder = HoldLockInChild([&] { return CWTitleFiles::LockTitle((dir / "t").string()); });
    ASSERT_GT(holder, 0);
    const std::map<std::string, std::string> before = Snapshot(dir);
    for (const char* args : {"t", "--resume t", "--restart t", "--streams per-task t", "1 t", "merge t t_tasks_1-2.tsv",
                             "import t --matrix m.tsv --samples s.tsv --group-column g --control A --treatment B"}) {
        const RunResult r = dir.Run(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_TRUE(Contains(r.err, "orvex: t.lock: another run of t is running in this folder (process " +
                                        std::to_string(holder) + " on "))
            << args << "\n"
            << r.err;
        EXPECT_EQ(Snapshot(dir), before) << args;
    }
    // The kernel releases the lock of a killed run.
    KillAndWait(holder);
    const RunResult r = dir.Run("t");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "t_Report.txt"));
    EXPECT_FALSE(fs::exists(dir / "t.lock"));
}

TEST(TitleLockRun, ShardsOfOtherRangesRunSideBySide)
{
    TempDir dir;
    WriteAnalysis(dir);
    const pid_t holder = HoldLockInChild([&] { return CWTitleFiles::LockShard((dir / "t").string(), 1, 1); });
    ASSERT_GT(holder, 0);
    const RunResult same = dir.Run("--streams per-task --tasks 1-1 t");
    EXPECT_EQ(same.status, 1);
    EXPECT_TRUE(Contains(same.err, "t_tasks_1-1.lock: another run of the shard --tasks 1-1 of t is running"))
        << same.err;
    EXPECT_FALSE(fs::exists(dir / "t_tasks_1-1.tsv"));
    // Another range, and the title's own run, which writes no task file.
    EXPECT_EQ(dir.Run("--streams per-task --tasks 2-2 t").status, 0);
    EXPECT_TRUE(fs::exists(dir / "t_tasks_2-2.tsv"));
    EXPECT_EQ(dir.Run("--streams per-task t").status, 0);
    KillAndWait(holder);
    EXPECT_EQ(dir.Run("--streams per-task --tasks 1-1 t").status, 0);
    // The killed holder's lock file went with the next run of its range.
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"t.marr", "t_UI.txt", "t_tasks_1-1.tsv", "t_tasks_2-2.tsv",
                                                  "t_Original.txt", "t_permutation.txt", "t_Report.txt", "t_sets.tsv",
                                                  "t_set_genes.tsv", "t_null.tsv", "t_run.json", "t.html"}));
}

TEST(TitleLockRun, NoLinkInTheRunsPlaceIsFollowed)
{
    // Files replaced whole: the link is replaced, its target kept.
    {
        TempDir dir;
        WriteAnalysis(dir);
        const std::vector<std::string> replaced = {"t_Original.txt",  "t_permutation.txt", "t_Report.txt", "t_sets.tsv",
                                                   "t_set_genes.tsv", "t_null.tsv",        "t_run.json",   "t.html"};
        for (const std::string& name : replaced) {
            WriteFile(dir / ("victim" + name), "the owner's file\n");
            fs::create_symlink(dir / ("victim" + name), dir / name);
        }
        fs::create_symlink(dir / "victim_checkpoint", dir / "t_checkpoint");  // leads nowhere
        const RunResult r = dir.Run("t");
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& name : replaced) {
            EXPECT_EQ(ReadFile(dir / ("victim" + name)), "the owner's file\n") << name;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "t_checkpoint")));
        EXPECT_FALSE(fs::exists(dir / "victim_checkpoint"));
    }
    // Files written in place: refused before the search, the target kept.
    for (const std::string name : {"t_checkpoint.outcomes", "t.lock"}) {
        TempDir dir;
        WriteAnalysis(dir);
        WriteFile(dir / "victim", "the owner's file\n");
        fs::create_symlink(dir / "victim", dir / name);
        const std::map<std::string, std::string> before = Snapshot(dir);
        const RunResult r = dir.Run("t");
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_TRUE(Contains(r.err, "orvex: " + name + ": ")) << r.err;
        EXPECT_TRUE(Contains(r.err, "a symbolic link is in ")) << r.err;
        EXPECT_EQ(Snapshot(dir), before) << name;
    }
}

TEST(TitleLockRun, ATitleTooLongForTheFileSystemIsRefusedAtOnce)
{
    // TITLE_permutation.txt.tmp.PID.K with a 7-digit id takes the title
    // and 31 characters, of the 255 a name may take here.
    struct Case {
        std::size_t length;
        int status;
    };
    for (const Case& c : {Case{224, 0}, Case{225, 1}}) {
        TempDir dir;
        const std::string title(c.length, 't');
        WriteAnalysis(dir, title);
        const RunResult r = dir.Run(title);
        EXPECT_EQ(r.status, c.status) << c.length << "\n" << r.err;
        if (c.status == 0) continue;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Contains(r.err, "_permutation.txt: the title is too long for this file system: ")) << r.err;
        EXPECT_TRUE(Contains(r.err, "the file system takes at most 255: shorten the title by 1 character")) << r.err;
        EXPECT_EQ(dir.Files(), (std::set<std::string>{title + ".marr", title + "_UI.txt"}));
    }
}
