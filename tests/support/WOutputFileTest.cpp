/*
 * Checks whole-file writing on the real file system, in a folder made for each test and removed
 * after it: exact bytes, replacement of longer content, and both ways of failing, by return value
 * and by ending the process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/WOutputFile.h"

namespace {

std::string Slurp(const std::string& name)
{
    // Binary mode keeps \r\n as written on platforms that translate line ends.
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name is part of the folder, so two tests of this fixture do not share one.
        dir = std::filesystem::temp_directory_path() /
              ("orvex_outputfile_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};

}  // namespace

TEST_F(OutputFile, WritesTheBytesAndTruncates)
{
    const std::string name = (dir / "a_report.txt").string();
    ASSERT_TRUE(TryWriteWholeFile(name, "a much longer first content\n"));
    const std::string content = "#sets: 0  Set size: 4\r\nx\n";
    ASSERT_TRUE(TryWriteWholeFile(name, content));
    EXPECT_EQ(Slurp(name), content);
    WriteWholeFile(name, "");
    EXPECT_EQ(Slurp(name), "");
}

TEST_F(OutputFile, UnwritableFile)
{
    const std::string missingDir = (dir / "no_such_dir" / "t_Original.txt").string();
    EXPECT_FALSE(TryWriteWholeFile(missingDir, "x"));
    EXPECT_FALSE(TryWriteWholeFile(dir.string(), "x"));  // a folder
    // The statement runs in a child process, so its exit with status 1 does not end the test
    // program; the pattern is matched against the child's standard error.
    EXPECT_EXIT(WriteWholeFile(missingDir, "x"), ::testing::ExitedWithCode(1),
                "orvex: .*no_such_dir/t_Original.txt: the file cannot be written");
}
