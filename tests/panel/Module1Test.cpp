// FileExists: a directory search for the path.
#include "panel/Module1.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

using namespace panel;

namespace fs = std::filesystem;

TEST(FileExists, AnswersLikeADirectorySearch)
{
    TempDir temp;
    std::ofstream(temp / "output.txt") << "avance";
    std::ofstream(temp / "a1.mfc") << "";
    fs::create_directory(temp / "dico");
    fs::create_symlink(temp / "nowhere", temp / "dangling");

    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {temp / "output.txt", true},
        {temp / "dico", true}, // a directory counts
        {temp / "dico/", true},
        {temp / "missing.txt", false},
        {"", false}, // an empty path finds nothing
        {temp / "*.txt", true}, // wildcards count when anything matches
        {temp / "*.wav", false},
        {temp / "a?.mfc", true},
        {temp / "a??.mfc", false},
        {temp / "out*", true},
        {temp / "*", true},
        {temp / "dangling", true}, // the entry is there, its target is not
        {temp / "missing/*.txt", false}, // no directory to search
        {temp / "d*/x", false}, // wildcards only in the last element
        {temp / "[o]utput.txt", false}, // brackets are plain characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
}

// The files checked are the ones the cycle then reads: a FIFO (a read would
// wait for a writer without limit) or a device is not found, directly, by a
// link or by a wildcard.
TEST(FileExists, FindsOnlyFilesAndFoldersNotFifosOrDevices)
{
    TempDir temp;
    ASSERT_EQ(mkfifo((temp / "output.txt").c_str(), 0600), 0);
    fs::create_symlink(temp / "output.txt", temp / "link.txt");
    fs::create_symlink("/dev/zero", temp / "zero.txt");
    fs::create_directory(temp / "dico.txt.d");
    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {temp / "output.txt", false}, {temp / "link.txt", false}, {temp / "zero.txt", false}, {"/dev/zero", false},
        {temp / "*.txt", false},      {temp / "out*", false},     {temp / "dico*", true}, // the folder still counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
}

// A '*' in a file's own name is a plain character, never the pattern's star.
TEST(FileExists, AStarInAFileNameStillMatchesThePatternsStar)
{
    TempDir temp;
    std::ofstream(temp / "*notes.txt") << "";
    EXPECT_TRUE(FileExists(temp / "*.txt"));
    EXPECT_TRUE(FileExists(temp / "*notes.txt"));
    EXPECT_FALSE(FileExists(temp / "*.wav"));
}

TEST(FileExists, BracketsAndOtherCharactersAreTakenLiterally)
{
    TempDir temp;
    std::ofstream(temp / "[o]utput.txt") << "";
    EXPECT_TRUE(FileExists(temp / "[o]utput.txt"));
    EXPECT_TRUE(FileExists(temp / "[o]*"));
    EXPECT_FALSE(FileExists(temp / "output.txt"));
}

TEST(MatchesWildcards, StarIsAnyRunAndQuestionMarkOneCharacter)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"output.txt", "*.txt", true},
        {"output.txt", "*", true},
        {"", "*", true},
        {"output.txt", "*.wav", false},
        {"a.txt.txt", "*.txt", true},
        {"ab", "a?", true},
        {"a", "a?", false},
        {"abc", "a*c", true},
        {"abcbc", "a*bc", true},
        {"abcb", "a*bc", false},
        {"output.txt", "output.txt", true},
        {"Output.txt", "output.txt", false},
        {"x", "", false},
        {"", "", true},
        {"aXbYc", "a*b*c", true},
        {"*notes.txt", "*.txt", true},
        {"a*b", "a*b", true},
        {"**x", "*x", true},
        {"*", "?", true},
        {"*a", "**a", true},
        {"x*y", "*z", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcards(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}
