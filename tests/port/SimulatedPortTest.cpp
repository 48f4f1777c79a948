// The simulated port file as the robot simulator sees it: where it lives,
// its one byte written in place, and what another process writes into it.
#include "platform/port/PortAccess.h"
#include "platform/port/PortBackend.h"
#include "tests/port/PortFixtures.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <sys/stat.h>

using namespace port;
namespace fs = std::filesystem;

// Runs the simulated port against real files in a temporary folder, checking both what the backend
// returns and what the file system then holds. OpenSimulatedPort yields either a backend or an
// error text; tests then call Read and Write while changing, removing or replacing the file
// underneath, as the robot simulator or another user might. Links, FIFOs and folders with a wrong
// mode or owner are planted to be refused, and the fallback between default folders is checked
// through PortAccess, whose choice depends on the environment variables set around it.
class SimulatedPortFile : public ::testing::Test {
protected:
    // Declaration order matters: dir is built from temp and file from dir. Neither the marlo
    // folder nor the port file is made here, so the first open has to create both.
    TempDir temp;
    std::string dir = temp / "marlo";
    std::string file = dir + "/port-0378";
};

TEST_F(SimulatedPortFile, OpeningCreatesAPrivateDirectoryAndAFileHoldingZero)
{
    OpenResult opened = OpenSimulatedPort(0x378, dir);
    ASSERT_TRUE(opened.backend) << opened.error;
    struct stat info { };
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(FileBytes(file), std::vector<unsigned char> {0});
}

TEST_F(SimulatedPortFile, OpeningKeepsTheByteAlreadyThere)
{
    // The result is a temporary that dies with this statement, so the reopening below has to take
    // its byte from the file.
    ASSERT_TRUE(OpenSimulatedPort(0x378, dir).backend);
    ASSERT_TRUE(WriteByteFromOtherProcess(file, 0x5A));
    OpenResult reopened = OpenSimulatedPort(0x378, dir);
    ASSERT_TRUE(reopened.backend);
    EXPECT_EQ(FileBytes(file), std::vector<unsigned char> {0x5A});
    uint8_t value = 0;
    ASSERT_TRUE(reopened.backend->Read(0x378, value));
    EXPECT_EQ(value, 0x5A);
}

TEST_F(SimulatedPortFile, WritesReplaceTheOneByteInPlaceAndReadBack)
{
    OpenResult opened = OpenSimulatedPort(0x378, dir);
    ASSERT_TRUE(opened.backend);
    struct stat before { };
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    // Comparing the whole file also catches appending: after the second byte, an appended file
    // would hold FF 01 instead of 01.
    for (uint8_t byte : std::initializer_list<uint8_t> {0xFF, 0x01, 0x80, 0x00}) {
        ASSERT_TRUE(opened.backend->Write(0x378, byte));
        EXPECT_EQ(FileBytes(file), std::vector<unsigned char> {byte});
        // 0xAA is none of the bytes written, so a Read that succeeds without storing anything is
        // noticed.
        uint8_t value = 0xAA;
        ASSERT_TRUE(opened.backend->Read(0x378, value));
        EXPECT_EQ(value, byte);
    }
    struct stat after { };
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // An unchanged inode number rules out writing a new file and renaming it over the old one,
    // which would leave a watcher holding the old file.
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place, not replaced";
}

TEST_F(SimulatedPortFile, ReadsWhatAnotherProcessWrote)
{
    OpenResult opened = OpenSimulatedPort(0x378, dir);
    ASSERT_TRUE(opened.backend);
    for (unsigned char byte : std::initializer_list<unsigned char> {0x42, 0xC3}) {
        ASSERT_TRUE(WriteByteFromOtherProcess(file, byte));
        uint8_t value = 0;
        ASSERT_TRUE(opened.backend->Read(0x378, value));
        EXPECT_EQ(value, byte);
    }
}

TEST_F(SimulatedPortFile, EachAddressHasItsOwnFile)
{
    OpenResult opened = OpenSimulatedPort(0x378, dir);
    ASSERT_TRUE(opened.backend);
    ASSERT_TRUE(opened.backend->Write(0x378, 1));
    // The port was opened for 0x378, yet a write to another address goes through the same backend
    // and creates that address's file, named with four lowercase hex digits.
    ASSERT_TRUE(opened.backend->Write(0xFFFF, 2));
    EXPECT_EQ(FileBytes(dir + "/port-0378"), std::vector<unsigned char> {1});
    EXPECT_EQ(FileBytes(dir + "/port-ffff"), std::vector<unsigned char> {2});
}

TEST_F(SimulatedPortFile, AFileRemovedOrEmptiedByTheOtherSideReadsAsZero)
{
    OpenResult opened = OpenSimulatedPort(0x378, dir);
    ASSERT_TRUE(opened.backend);
    // A nonzero byte, so that the 0 read after the removal cannot be a remembered value.
    ASSERT_TRUE(opened.backend->Write(0x378, 0x77));

    fs::remove(file);
    uint8_t value = 0xAA;
    ASSERT_TRUE(opened.backend->Read(0x378, value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(FileBytes(file), std::vector<unsigned char> {0}) << "recreated holding 0";

    fs::resize_file(file, 0);
    // Set again because value is already 0 from the first read and would pass without being
    // stored.
    value = 0xAA;
    ASSERT_TRUE(opened.backend->Read(0x378, value));
    EXPECT_EQ(value, 0);
}

TEST_F(SimulatedPortFile, ADirectoryThatCannotBeMadeFailsWithItsReason)
{
    // Two levels above marlo are missing; a named folder is not created together with its parents.
    OpenResult opened = OpenSimulatedPort(0x378, temp / "missing/parent/marlo");
    EXPECT_FALSE(opened.backend);
    EXPECT_NE(opened.error.find("missing/parent/marlo"), std::string::npos) << opened.error;
}

// The same rule for the default folder and for one named in MARLO_PORT:
// a symbolic link or a directory others may write to is refused, saying why.
TEST(SimulatedPortFolder, RefusesADirectoryOthersCouldTamperWithNamedOrDefault)
{
    TempDir temp;
    // Makes the default folder resolve to the same path as dir, so both rounds can expect
    // identical messages.
    ScopedEnv runtime("XDG_RUNTIME_DIR", temp.path());
    const std::string dir = temp / "marlo";
    for (const std::string& named : {std::string(), dir}) {
        SCOPED_TRACE(named.empty() ? "default" : "named");
        TempDir elsewhere;
        // Does nothing in the first round; in the second it clears the real folder and port file
        // that the first one left.
        fs::remove_all(dir);
        fs::create_directory_symlink(elsewhere.path(), dir);
        OpenResult opened = OpenSimulatedPort(0x378, named);
        EXPECT_FALSE(opened.backend);
        EXPECT_EQ(opened.error, dir + ": is a symbolic link");
        EXPECT_FALSE(fs::exists(elsewhere / "port-0378"));

        fs::remove(dir);
        fs::create_directory(dir);
        // Set explicitly because the umask would otherwise trim the mode that create_directory
        // gives.
        fs::permissions(dir, fs::perms::all);
        opened = OpenSimulatedPort(0x378, named);
        EXPECT_FALSE(opened.backend);
        EXPECT_EQ(opened.error, dir + ": other users may write in it (mode 0777)");

        // The same folder is accepted once its mode is 0700, which shows that the mode alone
        // caused the refusal.
        fs::permissions(dir, fs::perms::owner_all);
        opened = OpenSimulatedPort(0x378, named);
        ASSERT_TRUE(opened.backend) << opened.error;
        EXPECT_EQ(opened.backend->Description(), "simulated port file " + dir + "/port-0378");
    }
}

// A link planted as a port file is never written through (it would overwrite
// the first byte of the file it names), and a FIFO does not freeze the port.
TEST_F(SimulatedPortFile, APortFileThatIsALinkOrAFifoIsNeitherWrittenThroughNorWaitedFor)
{
    const std::string victim = temp / "victim";
    // Opened once just to create the folder and a regular port file for the loop to replace.
    ASSERT_TRUE(OpenSimulatedPort(0x378, dir).backend);
    const struct {
        const char* name;
        // Returns void because ASSERT_EQ needs that; a failure inside leaves the lambda, not the
        // test.
        std::function<void()> plant;
    } cases[] = {
        {"link", [&] { fs::create_symlink(victim, file); }},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(victim) << "victim";
        // symlink and mkfifo both fail on an existing path, so the old entry goes first.
        fs::remove(file);
        c.plant();
        OpenResult opened = OpenSimulatedPort(0x378, dir);
        EXPECT_FALSE(opened.backend);
        EXPECT_EQ(opened.error,
                  file + (std::string(c.name) == "link" ? ": is a symbolic link" : ": not a regular file"));

        // Planted once the port is open: its writes and reads fail.
        fs::remove(file);
        // Opening recreates a regular file, which is then swapped behind the open backend. A check
        // made just at opening would miss this, so Write and Read must look at the file
        // themselves.
        opened = OpenSimulatedPort(0x378, dir);
        ASSERT_TRUE(opened.backend);
        fs::remove(file);
        c.plant();
        EXPECT_FALSE(opened.backend->Write(0x378, 0x41));
        uint8_t value = 0;
        EXPECT_FALSE(opened.backend->Read(0x378, value));
        // Written through the link, 0x41 would have turned the text into "Aictim".
        EXPECT_EQ(FileText(victim), "victim");
    }
}

// Without a runtime folder, another user's folder made first under the
// shared name changes nothing: the port lives in the state folder.
TEST(SimulatedPortFolder, AnotherUsersSharedFolderMadeFirstLeavesThePortInTheStateFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder as another user";
    TempDir shared, home;
    // World-writable with the sticky bit, as /tmp usually is.
    fs::permissions(shared.path(), fs::perms(01777));
    const std::string planted = shared / ("marlo-" + std::to_string(geteuid()));
    // The folder has the private mode 0700, so its owner is the one thing wrong with it. Root
    // could write there regardless, hence the need for an ownership check.
    ASSERT_EQ(testsupport::AsAnotherUser([&] { return mkdir(planted.c_str(), 0700) == 0; }),
              testsupport::AsAnotherUserOutcome::Done);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv state("XDG_STATE_HOME", std::nullopt);
    ScopedEnv tmp("TMPDIR", shared.path());
    {
        // The inner block limits this HOME to the first case; it is restored before HOME is unset
        // below.
        ScopedEnv homeVariable("HOME", home.path());
        std::ostringstream log;
        PortAccess access(log);
        ASSERT_TRUE(access.Initialize(0x378, "sim")) << log.str();
        EXPECT_EQ(access.Description(), "simulated port file " + home / ".local/state/marlo/port/port-0378");
    }
    // No home at all: the shared folder is refused, and the log says why.
    ScopedEnv homeVariable("HOME", std::nullopt);
    std::ostringstream log;
    PortAccess access(log);
    EXPECT_FALSE(access.Initialize(0x378, "sim"));
    EXPECT_NE(log.str().find(planted + ": belongs to user 65534, not to this user"), std::string::npos) << log.str();
}

// A watcher of the file (the robot simulator) is woken by writes only, not
// by the reads of every refresh.
TEST_F(SimulatedPortFile, ReadsDoNotOpenTheFileForWriting)
{
    OpenResult opened = OpenSimulatedPort(0x378, dir);
    ASSERT_TRUE(opened.backend);
    // Started after the open, so the write that creates the file is not counted.
    WriteWatch watch(file);
    uint8_t value = 0;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(opened.backend->Read(0x378, value));
    EXPECT_FALSE(watch.SawWrite());
    ASSERT_TRUE(opened.backend->Write(0x378, 3));
    // Shows that the watch does notice writes, which gives the negative result above its meaning.
    EXPECT_TRUE(watch.SawWrite());
}
