// The vocabulary's strictness file: what reads as a level, what falls back
// to the default and how, and the writer's text read back.
#include "contracts/StrictnessFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using contracts::StrictnessRead;

// The stream is a temporary, so it is flushed and closed at the end of the statement, before the
// reader opens the file. Binary mode keeps the CR and LF bytes of a case as given.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(StrictnessFile, ReadsOneLevelAndFallsBackToTheDefaultOtherwise)
{
    struct Case {
        std::string text;
        // The rejected rows spell out 3 and not kDefaultStrictness, so a new default has to be
        // carried into them by hand.
        int level;
        StrictnessRead read;
    };
    // One case a line.
    // clang-format off
    const Case cases[] = {
        {"1\r\n", 1, StrictnessRead::Read},
        {"5", 5, StrictnessRead::Read},
        {"4\n", 4, StrictnessRead::Read},
        {"", 3, StrictnessRead::Invalid},
        {"0\r\n", 3, StrictnessRead::Invalid},
        {"6\r\n", 3, StrictnessRead::Invalid},
        {"12\r\n", 3, StrictnessRead::Invalid},
        {" 2\r\n", 3, StrictnessRead::Invalid},
        {"2\r\n3\r\n", 3, StrictnessRead::Invalid},
        {"strict", 3, StrictnessRead::Invalid},
    };
    // clang-format on
    TempDir dir;
    // Each case overwrites the same path; opening the stream truncates what the case before it
    // left.
    for (const Case& c : cases) {
        WriteText(dir / "strictness.txt", c.text);
        const contracts::Strictness read = contracts::ReadStrictnessFile(dir / "strictness.txt");
        EXPECT_EQ(read.level, c.level) << c.text;
        EXPECT_EQ(read.read, c.read) << c.text;
    }
}

TEST(StrictnessFile, AFolderWithoutTheFileIsAtTheDefault)
{
    TempDir dir;
    const contracts::Strictness read = contracts::ReadStrictnessFile(dir / "strictness.txt");
    EXPECT_EQ(read.level, contracts::kDefaultStrictness);
    EXPECT_EQ(read.read, StrictnessRead::Absent);
}

TEST(StrictnessFile, AFolderInItsPlaceIsUnreadable)
{
    TempDir dir;
    // The name exists but holds no text to read, which must be told apart from a missing file.
    std::filesystem::create_directory(dir / "strictness.txt");
    const contracts::Strictness read = contracts::ReadStrictnessFile(dir / "strictness.txt");
    EXPECT_EQ(read.level, contracts::kDefaultStrictness);
    EXPECT_EQ(read.read, StrictnessRead::Unreadable);
}

TEST(StrictnessFile, WrittenLevelsReadBackAndOthersAreRefused)
{
    TempDir dir;
    // Rewriting one file for every level also shows that a write replaces the old content: a
    // leftover digit would make the text invalid.
    for (int level = contracts::kMinStrictness; level <= contracts::kMaxStrictness; ++level) {
        ASSERT_TRUE(contracts::WriteStrictnessFile(dir / "strictness.txt", level));
        EXPECT_EQ(contracts::ReadStrictnessFile(dir / "strictness.txt").level, level);
    }
    // 0 and 6 lie just outside the levels the reader accepts. The check has to come before the
    // file is created, or the existence test below fails.
    EXPECT_FALSE(contracts::WriteStrictnessFile(dir / "other.txt", 0));
    EXPECT_FALSE(contracts::WriteStrictnessFile(dir / "other.txt", 6));
    EXPECT_FALSE(std::filesystem::exists(dir / "other.txt"));
    // The level is valid here, so the refusal can come only from the folder that does not exist.
    EXPECT_FALSE(contracts::WriteStrictnessFile(dir / "no-folder/strictness.txt", 3));
}

TEST(StrictnessFile, LivesInTheDictionarysFolder)
{
    // The three paths cover a folder, no folder at all, and the root, whose slash must stay.
    EXPECT_EQ(contracts::StrictnessPathBeside("/a/b/dictionary-oreille.txt"), "/a/b/strictness.txt");
    EXPECT_EQ(contracts::StrictnessPathBeside("dictionary.txt"), "strictness.txt");
    EXPECT_EQ(contracts::StrictnessPathBeside("/dictionary.txt"), "/strictness.txt");
}

} // namespace
