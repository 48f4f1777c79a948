// Opening the desktop programs' text files: regular files only, lines bounded.
#include "desktop-common/InputTextFile.h"
#include "desktop-common/TextConventions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Makes a folder of its own for each test and removes it with all its content on destruction.
// Declare it before the files opened in it, so that they are closed first.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // mkdtemp writes the final name over the X characters in place, so it needs this writable
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "textfile-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

TEST(InputTextFile, ReadsARegularFileAndRefusesEverythingElseAtOnce)
{
    ScratchFolder folder;
    std::ofstream(folder / "points.pts", std::ios::binary) << "1\r\n2\r\n";
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    // One link leads to the pipe and one to the regular file, so the cases show that the target
    // decides, not the link.
    fs::create_symlink(folder / "fifo", folder / "link-to-fifo");
    fs::create_symlink(folder / "points.pts", folder / "link-to-file");
    fs::create_directory(folder / "folder");

    struct Case {
        std::string path;
        bool opens;
    };
    const Case cases[] = {
        {folder / "points.pts", true},
        {folder / "link-to-file", true},
        {folder / "fifo", false}, // no writer: a blocking open would wait for ever
        {folder / "link-to-fifo", false},
        {folder / "folder", false},
        {folder / "missing", false},
        {"/dev/zero", false}, // never ends
        {"/dev/urandom", false},
        {"/dev/null", false},
        {"", false},
    };
    for (const Case& c : cases) {
        InputTextFile file(c.path);
        EXPECT_EQ(file.is_open(), c.opens) << c.path;
        EXPECT_EQ(static_cast<bool>(file), c.opens) << c.path;
        std::string line;
        if (!c.opens) {
            // Reading from a file that was refused must fail at once and not wait or loop.
            EXPECT_FALSE(ReadTextLine(file, line)) << c.path;
        }
    }
}

TEST(InputTextFile, ReadsLinesAndGoesBackToTheStartForASecondPass)
{
    ScratchFolder folder;
    std::ofstream(folder / "values.spc", std::ios::binary) << "12.7\r\n3,5\r\nlast";
    InputTextFile file(folder / "values.spc");
    std::string line;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::string> lines;
        while (!AtEndOfText(file)) {
            ASSERT_TRUE(ReadTextLine(file, line));
            lines.push_back(line);
        }
        EXPECT_EQ(lines, (std::vector<std::string> {"12.7", "3,5", "last"}));
        // The first pass leaves the stream in its end state. The flags are cleared before seeking
        // because seekg does nothing on a stream whose fail bit is set.
        file.clear();
        file.seekg(0);
    }
}

// The bound counts the characters of the line without its line end.
TEST(ReadTextLine, ALineBeyondTheBoundFailsWithoutReachingTheEnd)
{
    struct Case {
        const char* name;
        size_t length;
        bool read;
    };
    const Case cases[] = {
        {"at the bound", kMaxTextLineLength, true},
        {"one byte more", kMaxTextLineLength + 1, false},
        {"far beyond", 3 * kMaxTextLineLength, false},
    };
    for (const Case& c : cases) {
        // The same lengths are tried with the end of the text, a CR LF and a lone CR after them,
        // so a line exactly at the bound must still be accepted whichever follows.
        for (const std::string& after : {std::string(), std::string("\r\n8\r\n"), std::string("\r8")}) {
            std::istringstream in(std::string(c.length, '7') + after, std::ios::binary);
            std::string line;
            EXPECT_EQ(ReadTextLine(in, line), c.read) << c.name;
            // A line that is too long is not handed over in part: the string comes back empty.
            EXPECT_EQ(line.size(), c.read ? c.length : 0) << c.name;
            if (!c.read) {
                EXPECT_TRUE(in.fail()) << c.name;
                // The fail bit without the end bit is what lets a caller tell a line that is too
                // long from the end of the file.
                EXPECT_FALSE(in.eof()) << c.name << ": failed, not ended";
                // A loop that runs until AtEndOfText therefore stops after the failure and does
                // not spin on a stream that gives no more lines.
                EXPECT_TRUE(AtEndOfText(in)) << c.name << ": nothing more is read";
                EXPECT_FALSE(ReadTextLine(in, line)) << c.name;
            }
        }
    }
}

} // namespace
