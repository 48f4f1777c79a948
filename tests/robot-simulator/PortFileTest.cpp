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

TEST(PortAddress, HexTextAsInThePanelConfigurationNamesTheFile)
{
    struct Case {
        const char* text;
        const char* fileName;
    };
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
    for (const char* text : {"", "   ", "zz", "-1", "&H378", "10000", "FFFFFFFFF"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParsePortAddress(text).has_value());
    }
}

class PortFileReading : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/robotsim-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = (dir / "port-0378").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
    fs::path dir;
    std::string path;
};

TEST_F(PortFileReading, ReadsTheFirstByteOfThePortFile)
{
    struct Case {
        std::string content;
        uint8_t value;
    };
    const Case cases[] = {
        {std::string(1, '\x05'), 5},     {std::string(1, '\xA5'), 0xA5},
        {std::string(1, '\0'), 0},       {"", 0}, // created, byte not written yet
        {std::string("\x09rest", 5), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.content.size());
        Write(c.content);
        const PortReading reading = ReadPortFile(path);
        EXPECT_EQ(reading.state, PortReading::State::Present);
        EXPECT_EQ(reading.value, c.value);
    }
}

TEST_F(PortFileReading, AMissingOrUnreadablePortDrivesNoLine)
{
    const PortReading absent = ReadPortFile(path);
    EXPECT_EQ(absent.state, PortReading::State::Absent);
    EXPECT_EQ(absent.value, 0);

    fs::create_directory(path); // something that is not a byte file in its place
    const PortReading unreadable = ReadPortFile(path);
    EXPECT_EQ(unreadable.state, PortReading::State::Unreadable);
    EXPECT_EQ(unreadable.value, 0);
    EXPECT_FALSE(unreadable.error.empty());
}

TEST_F(PortFileReading, MakesAMissingDirectoryPrivateAndRefusesAFileInItsPlace)
{
    const fs::path nested = dir / "a" / "marlo";
    EXPECT_FALSE(EnsureDirectory(nested.string()).has_value());
    struct stat info { };
    ASSERT_EQ(stat(nested.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(EnsureDirectory(nested.string()).has_value()); // already there

    Write("x");
    EXPECT_TRUE(EnsureDirectory(path).has_value());
}

} // namespace
