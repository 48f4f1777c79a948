// Finding and reading the panel's simulated port.
#include "robot-simulator/PortFile.h"
#include "contracts/SimulatedPortPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace robot_simulator;

namespace {

namespace fs = std::filesystem;

// Checks how the simulator finds and reads the port file. ParsePortAddress turns hex text into a
// 16-bit address, from which the shared contract derives the file name; ReadPortFile then takes
// folder and name and reports a state, a value and an error text. The reading tests work in a
// fresh private folder and put different things at the port's path, expecting the value 0 whenever
// the port is absent or refused.
TEST(PortAddress, HexTextAsInThePanelConfigurationNamesTheFile)
{
    struct Case {
        const char* text;
        const char* fileName;
    };
    // Case and leading blanks do not matter, and the name is padded to four lowercase digits:
    // "3BC" gives 0x3BC, then port-03bc.
    const Case cases[] =
        {
            {"378", "port-0378"},  {"3BC", "port-03bc"},   {"3bc", "port-03bc"},
            {"278", "port-0278"},  {"0", "port-0000"},     {"FFFF", "port-ffff"},
            {"8000", "port-8000"}, {"  378", "port-0378"}, {"378h", "port-0378"}, // the panel takes the leading digits
            {"0378", "port-0378"},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = ParsePortAddress(c.text);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(contracts::SimulatedPortFileName(*address), c.fileName);
    }
}

TEST(PortAddress, TextThatNamesNoSixteenBitAddressIsRefused)
{
    // "10000" is 0x10000, one above the largest address FFFF, and the nine-digit text does not
    // even fit in 32 bits.
    for (const char* text : {"", "   ", "zz", "-1", "&H378", "10000", "FFFFFFFFF"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParsePortAddress(text).has_value());
    }
}

class PortFileReading : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it cannot be a literal. The folder
        // gets mode 0700, which passes the check on other users' write access.
        char pattern[] = "/tmp/robotsim-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = (dir / "port-0378").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    // The stream is a temporary, so the content is flushed and closed before Read runs; opening it
    // also truncates what an earlier case wrote.
    void Write(const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
    PortReading Read() const { return ReadPortFile(dir.string(), "port-0378"); }
    fs::path dir;
    std::string path;
};

TEST_F(PortFileReading, ReadsTheFirstByteOfThePortFile)
{
    struct Case {
        std::string content;
        uint8_t value;
    };
    // Explicit lengths keep the zero byte, which a plain C string would lose. The last case holds
    // five bytes, of which just the first, 9, counts.
    const Case cases[] = {
        {std::string(1, '\x05'), 5},     {std::string(1, '\xA5'), 0xA5},
        {std::string(1, '\0'), 0},       {"", 0}, // created, byte not written yet
        {std::string("\x09rest", 5), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.content.size());
        Write(c.content);
        const PortReading reading = Read();
        EXPECT_EQ(reading.state, PortReading::State::Present);
        EXPECT_EQ(reading.value, c.value);
    }
}

TEST_F(PortFileReading, AMissingOrUnreadablePortDrivesNoLine)
{
    const PortReading absent = Read();
    EXPECT_EQ(absent.state, PortReading::State::Absent);
    EXPECT_EQ(absent.value, 0);

    fs::create_directory(path); // something that is not a byte file in its place
    const PortReading unreadable = Read();
    EXPECT_EQ(unreadable.state, PortReading::State::Unreadable);
    EXPECT_EQ(unreadable.value, 0);
    EXPECT_EQ(unreadable.error, "not a regular file");
}

// Neither a FIFO (whose open would wait for a writer) nor a link to another
// user's file is read: each is refused at once with its reason.
TEST_F(PortFileReading, AFifoOrALinkInThePortFilesPlaceIsRefusedAtOnce)
{
    const std::string other = (dir / "other").string();
    // Holds 5, so following the link would show up as a nonzero value.
    std::ofstream(other, std::ios::binary) << '\x05';
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    PortReading reading = Read();
    EXPECT_EQ(reading.state, PortReading::State::Unreadable);
    EXPECT_EQ(reading.error, "not a regular file");
    fs::remove(path);
    fs::create_symlink(other, path);
    reading = Read();
    EXPECT_EQ(reading.state, PortReading::State::Unreadable);
    EXPECT_EQ(reading.error, "is a symbolic link");
    EXPECT_EQ(reading.value, 0);

    // A folder others may write in is not read at all.
    fs::remove(path);
    // A good regular file again, which leaves the folder's mode as the sole ground for refusal.
    std::ofstream(path, std::ios::binary) << '\x05';
    fs::permissions(dir, fs::perms(0777));
    reading = Read();
    EXPECT_EQ(reading.state, PortReading::State::Unreadable);
    // A folder's refusal names its path, while those for the file above give the bare reason.
    EXPECT_EQ(reading.error, dir.string() + ": other users may write in it (mode 0777)");
    EXPECT_EQ(reading.value, 0);
}

} // namespace
