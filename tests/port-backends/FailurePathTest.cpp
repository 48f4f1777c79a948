// A backend asked for by name that cannot be opened: the opener says why and
// the port-access initialisation fails (the panel then shows its message box)
// without falling back to another backend.
#include "FtdiBackend.h"
#include "GpioBackend.h"
#include "PortAccess.h"
#include "SerialBackend.h"

#include <gtest/gtest.h>

#include <sstream>

#include <sys/stat.h>

using namespace port;

namespace {

// True for a file of any kind, devices included. It is also false when the path cannot be
// examined, for example for lack of rights on its folder.
bool Exists(const char* path)
{
    struct stat info {};
    return stat(path, &info) == 0;
}

} // namespace

TEST(FtdiBackend, FailsWithItsReasonWhenNoChipIsThere)
{
    // An empty device text selects the default chip, 0403:6001, as the message below shows.
    OpenResult opened = OpenFtdiPort(0x378, "");
    // Whether a chip is present depends on the machine. GTEST_SKIP leaves the test at once, so the
    // serial-number case below does not run then either.
    if (opened.backend)
        GTEST_SKIP() << "an FT232R is plugged in: " << opened.backend->Description();
    // rfind with position 0 tests for a prefix. The text after the colon is the reason from the
    // system or library and is left open.
    EXPECT_EQ(opened.error.rfind("ftdi 0403:6001: ", 0), 0u) << opened.error;

    opened = OpenFtdiPort(0x378, "0403:6015,serial=NO-SUCH-CHIP");
    EXPECT_FALSE(opened.backend);
    EXPECT_EQ(opened.error.rfind("ftdi 0403:6015 serial NO-SUCH-CHIP: ", 0), 0u) << opened.error;
}

TEST(GpioBackend, FailsWithItsReasonWhenTheChipIsNotThere)
{
    OpenResult opened = OpenGpioPort(0x378, "no-such-chip:17,18,27,22,23,24,25,4");
    EXPECT_FALSE(opened.backend);
    EXPECT_NE(opened.error.find("gpio chip no-such-chip: "), std::string::npos) << opened.error;

    // The first case holds on any machine; this one needs a machine without GPIO chips.
    if (Exists("/dev/gpiochip0"))
        GTEST_SKIP() << "this machine has GPIO chips";
    opened = OpenGpioPort(0x378, "gpiochip0:17,18,27,22,23,24,25,4");
    EXPECT_FALSE(opened.backend);
    EXPECT_NE(opened.error.find("gpio chip gpiochip0: "), std::string::npos) << opened.error;
}

TEST(SerialBackend, FailsWithItsReasonWhenTheTtyIsNotThere)
{
    OpenResult opened = OpenSerialPort(0x378, "/dev/no-such-tty@115200");
    EXPECT_FALSE(opened.backend);
    // The message names the path without the baud rate after the @.
    EXPECT_EQ(opened.error.rfind("serial /dev/no-such-tty cannot be opened: ", 0), 0u) << opened.error;

    // Not a tty: the line settings cannot be applied.
    opened = OpenSerialPort(0x378, "/dev/null");
    EXPECT_FALSE(opened.backend);
    EXPECT_EQ(opened.error.rfind("serial /dev/null ", 0), 0u) << opened.error;
}

// A wrong selection text never reaches the device.
TEST(NamedBackends, AWrongSelectionIsRefusedBeforeAnyDeviceIsTried)
{
    // reason is a piece of the log text to look for, not the whole line.
    struct Case {
        const char* selection;
        const char* reason;
    } cases[] = {
        {"ftdi:6001", "ftdi device '6001'"},
        {"gpio:gpiochip0:1,2,3", "3 lines instead of eight"},
        {"gpio", "gpio selection '': no chip and lines"},
        {"serial", "serial selection '': no device"},
        {"serial:/dev/ttyUSB0@fast", "'fast' is not a baud rate"},
    };
    for (const Case& c : cases) {
        std::ostringstream log;
        // A new object and log per case, so no text or state of an earlier selection can satisfy
        // the checks.
        PortAccess access(StandardBackends(), log);
        EXPECT_FALSE(access.Initialize(0x378, c.selection)) << c.selection;
        EXPECT_FALSE(access.IsReady());
        EXPECT_NE(log.str().find(c.reason), std::string::npos) << log.str();
    }
}

TEST(NamedBackends, ABackendThatCannotBeOpenedFailsTheInitialisationWithoutFallback)
{
    if (Exists("/dev/gpiochip0"))
        GTEST_SKIP() << "this machine has GPIO chips";
    for (const char* selection : {"ftdi:0403:6001,serial=NO-SUCH-CHIP", "serial:/dev/no-such-tty",
                                  "gpio:gpiochip0:17,18,27,22,23,24,25,4"}) {
        std::ostringstream log;
        PortAccess access(StandardBackends(), log);
        EXPECT_FALSE(access.Initialize(0x378, selection)) << selection;
        EXPECT_FALSE(access.IsReady()) << selection;
        uint32_t value = 0;
        // A fallback to another backend would show here as a successful read or write.
        EXPECT_FALSE(access.GetPortVal(0x378, value, 1));
        EXPECT_FALSE(access.SetPortVal(0x378, 1, 1));
        // The backend name ends at the first colon: "ftdi:0403:6001,serial=NO-SUCH-CHIP" gives
        // "ftdi".
        const std::string name = std::string(selection).substr(0, std::string(selection).find(':'));
        EXPECT_NE(log.str().find("backend '" + name + "' cannot be opened: "), std::string::npos) << log.str();
    }
}
