// FileExists: a directory search for the path.
#include "Module1.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
        {temp / "dico", true},            // a directory counts
        {temp / "dico/", true},
        {temp / "missing.txt", false},
        {"", false},                      // an empty path finds nothing
        {temp / "*.txt", true},           // wildcards count when anything matches
        {temp / "*.wav", false},
        {temp / "a?.mfc", true},
        {temp / "a??.mfc", false},
        {temp / "out*", true},
        {temp / "*" , true},
        {temp / "dangling", true},        // the entry is there, its target is not
        {temp / "missing/*.txt", false},  // no directory to search
        {temp / "d*/x", false},           // wildcards only in the last element
        {temp / "[o]utput.txt", false},   // brackets are plain characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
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
        {"output.txt", "*.txt", true},   {"output.txt", "*", true},        {"", "*", true},
        {"output.txt", "*.wav", false},  {"a.txt.txt", "*.txt", true},     {"ab", "a?", true},
        {"a", "a?", false},              {"abc", "a*c", true},             {"abcbc", "a*bc", true},
        {"abcb", "a*bc", false},         {"output.txt", "output.txt", true}, {"Output.txt", "output.txt", false},
        {"x", "", false},                {"", "", true},                   {"aXbYc", "a*b*c", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcards(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}
