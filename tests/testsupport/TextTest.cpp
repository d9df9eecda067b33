/*
 * Compares the text, file and gene-list helpers with small results written out by hand. The cases
 * lean towards edge input: a missing final line end, a null byte, a file that is not there, an
 * empty list. The file case also checks that TempDir takes its folder away.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/WException.h"
#include "testsupport/OrvexRun.h"
#include "testsupport/Sets.h"
#include "testsupport/Text.h"

using namespace testsupport;

TEST(Text, WrittenIsWhatTheStreamOperatorWrites)
{
    EXPECT_EQ(Written(CWException("CWX::Y")), "   *** Exception occurred: CWX::Y ***   ");
    EXPECT_EQ(Written(12.5), "12.5");
}

TEST(Text, CrLfLines)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(CrLfLines("a\r\nb\r\n"), (Lines{"a", "b"}));
    EXPECT_EQ(CrLfLines("a\r\nb"), (Lines{"a", "b"}));
    // The second search starts at index 3 and finds CR LF right there, which gives the empty line.
    EXPECT_EQ(CrLfLines("a\r\n\r\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(CrLfLines("a\nb\r\n"), (Lines{"a\nb"}));
    EXPECT_EQ(CrLfLines(""), Lines{});
}

TEST(Text, ReplacedChangesTheFirstOnly)
{
    EXPECT_EQ(Replaced("sets: 3\nset_size: 3\n", "3", "4"), "sets: 4\nset_size: 3\n");
    std::string unchanged;
    EXPECT_NONFATAL_FAILURE(unchanged = Replaced("sets: 3\n", "genes:", "x"), "genes:");
    EXPECT_EQ(unchanged, "sets: 3\n");
}

TEST(Text, FilesReadBackByteForByte)
{
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.path;
        // The length of 7 is needed: without it the string would end at the null byte.
        const std::string text = std::string("a\r\nb\0c\n", 7);
        WriteFile(dir / "f.txt", text);
        EXPECT_EQ(ReadFile(dir / "f.txt"), text);
        EXPECT_EQ(ReadFile(dir / "missing.txt"), "");
        EXPECT_EQ(dir.Files(), (std::set<std::string>{"f.txt"}));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(Sets, ListsAndValues)
{
    const CWTuple t = Tuple({4, 9, 17}, 2.5);
    EXPECT_EQ(Values(t), (std::vector<int>{4, 9, 17}));
    EXPECT_EQ(t.statistic, 2.5);
    EXPECT_EQ(Tuple({1}).statistic, -100.0);
    EXPECT_EQ(Values(Genes({3, 1, 2})), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(Genes({}).GetSize(), 0);
    EXPECT_EQ(Range(2, 5), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_TRUE(Range(5, 4).empty());
    // Picks by position, not by size: 7, 3 and 9 come first, and 1 is left out.
    EXPECT_EQ(FirstGenes(Genes({7, 3, 9, 1}), 3), (std::set<int>{3, 7, 9}));
}
