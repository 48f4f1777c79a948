// Where the simulated port's files are, for the panel and the simulator
// alike, and the rule a folder and a port file must pass.
#include "contracts/SimulatedPortPath.h"

#include "tests/support/AnotherUser.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using contracts::SimulatedPortEnvironment;

// Follows the simulated port from the environment to an open file: the candidate folders, the
// file's name, the rule for opening a folder, the rule for opening a file in it, and the default
// opening that tries the candidates in order. The tests use real files in temporary folders. An
// opening gives either a descriptor, which the test must close, or a reason for the refusal. The
// tests that need a folder owned by another user are skipped unless run as root.
TEST(SimulatedPortFolders, FollowTheEnvironmentTheStateFolderBeforeTheSharedOne)
{
    struct Case {
        SimulatedPortEnvironment environment;
        std::vector<std::string> folders;
    };
    // The values are the runtime folder, the state folder, the home, the temporary folder and the
    // user's number. A usable runtime folder is the only candidate, whatever the others say. The
    // shared candidate carries the number, as in marlo-1000, so that users do not meet in one
    // folder.
    const Case cases[] = {
        {{"/run/user/1000", "/s", "/home/a", "/var/tmp", 1000}, {"/run/user/1000/marlo"}},
        {{"/run/user/1000/", nullptr, nullptr, nullptr, 1000}, {"/run/user/1000/marlo"}}, // one folder, one spelling
        {{"/run/user/1000//", nullptr, nullptr, nullptr, 1000}, {"/run/user/1000/marlo"}},
        {{"/", nullptr, nullptr, nullptr, 1000}, {"/marlo"}},
        // Without a runtime folder: the user's own state folder first.
        {{nullptr, "/home/a/state", "/home/a", "/var/tmp", 1000}, {"/home/a/state/marlo/port", "/var/tmp/marlo-1000"}},
        {{nullptr, "/home/a/state/", "/home/a", nullptr, 1000}, {"/home/a/state/marlo/port", "/tmp/marlo-1000"}},
        {{"", nullptr, "/home/a", "/var/tmp", 5}, {"/home/a/.local/state/marlo/port", "/var/tmp/marlo-5"}},
        {{nullptr, "relative", "/home/a/", nullptr, 5}, {"/home/a/.local/state/marlo/port", "/tmp/marlo-5"}},
        {{nullptr, nullptr, "/", nullptr, 5}, {"/.local/state/marlo/port", "/tmp/marlo-5"}},
        // No home known: the shared folder alone.
        {{nullptr, nullptr, nullptr, "/var/tmp/", 5}, {"/var/tmp/marlo-5"}},
        {{nullptr, nullptr, "", "/", 5}, {"/marlo-5"}},
        {{nullptr, nullptr, nullptr, "", 7}, {"/tmp/marlo-7"}},
        {{nullptr, nullptr, nullptr, nullptr, 0}, {"/tmp/marlo-0"}},
        {{"run/user/1000", "state", "home", "tmp", 3}, {"/tmp/marlo-3"}}, // relative values are not trusted
    };
    for (const Case& c : cases) {
        // Each row lists at least one folder, which front() needs.
        SCOPED_TRACE(c.folders.front());
        EXPECT_EQ(contracts::SimulatedPortFolders(c.environment), c.folders);
    }
}

TEST(SimulatedPortFileName, IsTheAddressInFourLowercaseHexDigits)
{
    // Shorter addresses are padded with zeros, so 0x3BC gives port-03bc and one address has one
    // file name.
    EXPECT_EQ(contracts::SimulatedPortFileName(0x378), "port-0378");
    EXPECT_EQ(contracts::SimulatedPortFileName(0xFFFF), "port-ffff");
    EXPECT_EQ(contracts::SimulatedPortFileName(0x0000), "port-0000");
    EXPECT_EQ(contracts::SimulatedPortFileName(0x3BC), "port-03bc");
}

// Gives each test a fresh temporary folder and the path of a "marlo" folder in it that does not
// exist yet, so a test decides what stands there.
class SimulatedPortFolderRule : public ::testing::Test {
protected:
    // Must stay declared before folder, whose initialiser uses it: members are initialised in the
    // order of declaration.
    TempDir temp;
    std::string folder = temp / "marlo";

    // The refusal's reason; "" when the folder was taken.
    std::string Refusal(const std::string& path)
    {
        // The descriptor belongs to the caller, so it is closed here and only the reason is kept.
        const contracts::SimulatedPortFolderOpening opened = contracts::OpenSimulatedPortFolder(path);
        if (opened.fd >= 0)
            close(opened.fd);
        // Exactly one of the two is there: a descriptor or a reason.
        EXPECT_EQ(opened.fd < 0, !opened.refusal.empty());
        return opened.refusal;
    }
};

TEST_F(SimulatedPortFolderRule, AFolderIsMadePrivateOrTakenWhenItIsThisUsersOnly)
{
    EXPECT_EQ(Refusal(folder), "");
    struct stat info { };
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask keeps the nine permission bits; stat also puts the file type in st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(Refusal(folder), ""); // already there
    // Opening makes the last folder only. With a missing parent it fails, and the reason holds the
    // path and the system's error text.
    EXPECT_NE(Refusal(temp / "missing/parent/marlo").find(temp / "missing/parent/marlo" + ": No such file"),
              std::string::npos);
}

// Each refusal says why, after the folder's name.
TEST_F(SimulatedPortFolderRule, ALinkAFileOrAFolderOthersMayWriteInIsRefusedWithItsReason)
{
    // A separate empty folder as the link's target, so that the link itself is the only ground for
    // refusal.
    TempDir elsewhere;
    // The permissions are set after the folder is made, because the umask would cut them at
    // creation. The sticky bit does not help: it limits who may delete, not who may add files.
    const struct {
        const char* name;
        std::function<void()> plant;
        const char* reason;
    } cases[] = {
        {"link", [&] { fs::create_directory_symlink(elsewhere.path(), folder); }, "is a symbolic link"},
        {"file", [&] { std::ofstream(folder) << "x"; }, "not a directory"},
        {"group-writable", [&] { fs::create_directory(folder), fs::permissions(folder, fs::perms(0770)); },
         "other users may write in it (mode 0770)"},
        {"world-writable, sticky", [&] { fs::create_directory(folder), fs::permissions(folder, fs::perms(01777)); },
         "other users may write in it (mode 1777)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before planted. For a link this removes the link and not its target.
        fs::remove_all(folder);
        c.plant();
        EXPECT_EQ(Refusal(folder), folder + ": " + c.reason);
    }
    // Nothing was made through the link either.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// Another user who makes the folder first (in a shared folder) decides
// nothing: the folder is refused, and says whose it is.
TEST_F(SimulatedPortFolderRule, AFolderMadeByAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder as another user";
    // The other user needs write permission here to make a folder at all.
    fs::permissions(temp.path(), fs::perms(01777));
    ASSERT_EQ(testsupport::AsAnotherUser([&] { return mkdir(folder.c_str(), 0700) == 0; }),
              testsupport::AsAnotherUserOutcome::Done);
    // Mode 0700 would pass, so the owner alone is what gets the folder refused.
    EXPECT_EQ(Refusal(folder), folder + ": belongs to user 65534, not to this user (0)");
}

TEST_F(SimulatedPortFolderRule, MissingParentsAreMadePrivate)
{
    const std::string nested = temp / "a/b/marlo";
    // Everything above the last name is made, and the last folder itself is left for the opening,
    // which applies its own checks.
    EXPECT_EQ(contracts::MakeParentFolders(nested), "");
    struct stat info { };
    ASSERT_EQ(stat((temp / "a/b").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(nested)) << "the folder itself is the rule's to make";
    std::ofstream(temp / "file") << "x";
    // A plain file stands where a parent should be, so the parents cannot be made and a reason
    // must come back.
    EXPECT_NE(contracts::MakeParentFolders(temp / "file/below/marlo"), "");
}

// A port file is opened without following a link and without waiting, and
// only when it is a regular file.
TEST_F(SimulatedPortFolderRule, APortFileThatIsALinkAFifoOrAFolderIsRefusedAtOnce)
{
    // This descriptor stays open for the whole test, because the port files below are opened by
    // name relative to it.
    const contracts::SimulatedPortFolderOpening opened = contracts::OpenSimulatedPortFolder(folder);
    ASSERT_GE(opened.fd, 0) << opened.refusal;
    // Its text is compared at the end, to show that no opening followed the link and changed the
    // target.
    const std::string victim = temp / "victim";
    std::ofstream(victim) << "the victim's own text";
    const std::string file = folder + "/port-0378";
    const struct {
        const char* name;
        std::function<void()> plant;
        const char* reason;
    } cases[] = {
        {"link to a file", [&] { fs::create_symlink(victim, file); }, "is a symbolic link"},
        {"link to nowhere", [&] { fs::create_symlink(temp / "nowhere", file); }, "is a symbolic link"},
        {"FIFO", [&] { mkfifo(file.c_str(), 0600); }, "not a regular file"},
        {"folder", [&] { fs::create_directory(file); }, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        c.plant();
        // The plain open of a FIFO for reading waits for a writer, so a wrong opening would hang
        // the test here instead of failing.
        for (const int access : {O_RDONLY, O_RDWR}) {
            const contracts::SimulatedPortFileOpening port =
                contracts::OpenSimulatedPortFile(opened.fd, "port-0378", access);
            EXPECT_EQ(port.fd, -1);
            // A link to nowhere is a refusal and not a missing file, so a caller cannot mistake it
            // for a port that has yet to be made.
            EXPECT_FALSE(port.missing);
            // The system itself refuses to open a folder for writing, so that reason is its own
            // error text. For reading the open succeeds, and the check of the file's kind refuses
            // it.
            const bool folderToWrite = access == O_RDWR && std::string(c.name) == "folder";
            EXPECT_EQ(port.refusal, folderToWrite ? std::string("Is a directory") : c.reason);
        }
    }
    fs::remove_all(file);
    const contracts::SimulatedPortFileOpening absent = contracts::OpenSimulatedPortFile(opened.fd, "port-0378", O_RDWR);
    // Absence has a flag of its own, so a caller can tell it from a refusal.
    EXPECT_TRUE(absent.missing);
    std::ofstream(file) << '\5';
    const contracts::SimulatedPortFileOpening regular =
        contracts::OpenSimulatedPortFile(opened.fd, "port-0378", O_RDWR);
    ASSERT_GE(regular.fd, 0);
    // The descriptor handed over must be in ordinary blocking mode, whatever the opening needed to
    // avoid waiting.
    EXPECT_EQ(fcntl(regular.fd, F_GETFL) & O_NONBLOCK, 0);
    close(regular.fd);
    close(opened.fd);
    std::ifstream victimText(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victimText), {}), "the victim's own text");
}

// Without a runtime folder, a shared folder planted by another user changes
// nothing while the state folder can be had; with no home at all, the
// planted folder is refused and the reason names it.
TEST(SimulatedPortDefaultFolder, TheStateFolderIsPreferredToASharedOneAnotherUserMadeFirst)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder as another user";
    TempDir shared, home;
    fs::permissions(shared.path(), fs::perms(01777));
    // The name the shared candidate gets for user number 0, which both environments below use.
    const std::string planted = shared / "marlo-0";
    // Mode 0755 lets nobody but the owner write, so only the ownership can be at fault. The port
    // file inside is bait: the planted folder must not be used because it already has one.
    ASSERT_EQ(testsupport::AsAnotherUser([&] {
                  return mkdir(planted.c_str(), 0755) == 0 && (std::ofstream(planted + "/port-0378") << '\5').good();
              }),
              testsupport::AsAnotherUserOutcome::Done);

    const SimulatedPortEnvironment withHome {nullptr, nullptr, home.path().c_str(), shared.path().c_str(), 0};
    const contracts::SimulatedPortFolderOpening opened = contracts::OpenDefaultSimulatedPortFolder(withHome);
    ASSERT_GE(opened.fd, 0) << opened.refusal;
    close(opened.fd);
    // With no state folder set, the path comes from the home, and the missing folders on the way
    // are made.
    EXPECT_EQ(opened.path, home / ".local/state/marlo/port");
    struct stat info { };
    ASSERT_EQ(stat(opened.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const SimulatedPortEnvironment withoutHome {nullptr, nullptr, nullptr, shared.path().c_str(), 0};
    const contracts::SimulatedPortFolderOpening refused = contracts::OpenDefaultSimulatedPortFolder(withoutHome);
    EXPECT_EQ(refused.fd, -1);
    // The path is filled in on a refusal too, so the caller can name the folder it tried.
    EXPECT_EQ(refused.path, planted);
    EXPECT_EQ(refused.refusal, planted + ": belongs to user 65534, not to this user (0)");
}

TEST(SimulatedPortDefaultFolder, AStateFolderThatCannotBeMadeFallsBackToTheSharedOneSayingWhyWhenBothFail)
{
    TempDir shared, home;
    // With a file named .local, the folder .local/state below it cannot be made, which rules out
    // the first candidate.
    std::ofstream(home / ".local") << "a file where a folder should be";
    // The number 42 only goes into the folder's name here: the folder is made by the user running
    // the test and is accepted.
    const SimulatedPortEnvironment environment {nullptr, nullptr, home.path().c_str(), shared.path().c_str(), 42};
    const contracts::SimulatedPortFolderOpening opened = contracts::OpenDefaultSimulatedPortFolder(environment);
    ASSERT_GE(opened.fd, 0) << opened.refusal;
    close(opened.fd);
    EXPECT_EQ(opened.path, shared / "marlo-42");

    // The folder is empty, so a plain remove is enough. A link then takes its place and the second
    // candidate fails as well.
    fs::remove(opened.path);
    fs::create_directory_symlink(home.path(), opened.path);
    const contracts::SimulatedPortFolderOpening refused = contracts::OpenDefaultSimulatedPortFolder(environment);
    EXPECT_EQ(refused.fd, -1);
    const std::string state = home / ".local/state/marlo/port";
    // Both reasons appear in the order the candidates were tried, joined by a semicolon. The first
    // also names the parent that could not be made.
    EXPECT_EQ(refused.refusal,
              state + ": cannot be made: " + home / ".local/state" + ": Not a directory; " + opened.path
                  + ": is a symbolic link");
}

} // namespace
