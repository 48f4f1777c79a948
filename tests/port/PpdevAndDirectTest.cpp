// The real-port backends, as far as they can run without a parallel port:
// finding the device by base address, and clear failures when there is none.
#include "platform/port/PortAccess.h"
#include "tests/port/PortFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace port;
namespace fs = std::filesystem;

namespace {

void WriteBaseAddress(const TempDir& proc, const std::string& port, const std::string& text)
{
    fs::create_directories(proc / port);
    std::ofstream(proc / port + "/base-addr") << text;
}

bool MachineHasParallelPort()
{
    return FindParportDevice(0x378).has_value() || fs::exists("/dev/parport0");
}

} // namespace

TEST(PpdevDevice, FoundByTheFirstNumberOfItsBaseAddress)
{
    TempDir proc;
    WriteBaseAddress(proc, "parport0", "632\t1656\n"); // 0x278
    WriteBaseAddress(proc, "parport1", "888\t1912\n"); // 0x378
    WriteBaseAddress(proc, "default", "888\n"); // not a port
    fs::create_directories(proc / "parport2"); // no base-addr file

    EXPECT_EQ(FindParportDevice(0x378, proc.path(), "/dev"), "/dev/parport1");
    EXPECT_EQ(FindParportDevice(0x278, proc.path(), "/devroot"), "/devroot/parport0");
    EXPECT_EQ(FindParportDevice(0x3BC, proc.path()), std::nullopt);
    EXPECT_EQ(FindParportDevice(0x378, proc / "absent"), std::nullopt);
}

TEST(PpdevDevice, OpeningFailsClearlyWithoutAPort)
{
    TempDir temp;
    // A path that is not there.
    OpenResult missing = OpenPpdevPort(0x378, temp / "parport9");
    EXPECT_FALSE(missing.backend);
    EXPECT_NE(missing.error.find("parport9"), std::string::npos) << missing.error;

    // A file that is no parallel port device cannot be claimed.
    std::ofstream(temp / "notaport") << "x";
    OpenResult notPort = OpenPpdevPort(0x378, temp / "notaport");
    EXPECT_FALSE(notPort.backend);
    EXPECT_NE(notPort.error.find("claim"), std::string::npos) << notPort.error;
}

TEST(DirectIo, TakesNoDevicePath)
{
    OpenResult opened = OpenDirectIoPort(0x378, "/dev/port");
    EXPECT_FALSE(opened.backend);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_NE(opened.error.find("no device path"), std::string::npos) << opened.error;
#else
    // Elsewhere (a board) there is no direct I/O to take a path at all.
    EXPECT_NE(opened.error.find("exists only on x86"), std::string::npos) << opened.error;
#endif
}

// On a machine without a parallel port and without I/O permission (this one
// and CI): naming ppdev or io fails, auto falls back to the simulated port.
TEST(PortOnThisMachine, NamedRealBackendsFailAndAutoFallsBackToTheSimulatedPort)
{
    if (MachineHasParallelPort())
        GTEST_SKIP() << "this machine has a parallel port";
    if (OpenResult io = OpenDirectIoPort(0x378, ""); io.backend)
        GTEST_SKIP() << "this process may use direct I/O";

    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    std::ostringstream log;
    PortAccess access(StandardBackends(), log);

    EXPECT_FALSE(access.Initialize(0x378, "ppdev"));
    EXPECT_NE(log.str().find("'ppdev' cannot be opened"), std::string::npos) << log.str();
    EXPECT_FALSE(access.Initialize(0x378, "io"));
    EXPECT_NE(log.str().find("'io' cannot be opened"), std::string::npos) << log.str();

    log.str("");
    ASSERT_TRUE(access.Initialize(0x378, "auto"));
    const std::string file = runtime / "marlo/port-0378";
    EXPECT_EQ(access.Description(), "simulated port file " + file);
    EXPECT_NE(log.str().find("(auto; ppdev: "), std::string::npos) << log.str();
    ASSERT_TRUE(access.SetPortVal(0x378, 0x81, 1));
    EXPECT_EQ(FileBytes(file), std::vector<unsigned char> {0x81});
}
