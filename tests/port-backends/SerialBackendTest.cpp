// The serial backend for real, over a pseudo-terminal pair: what the panel
// writes arrives on the other side, the first byte after opening included.
#include "platform/port/PortAccess.h"
#include "tests/port-backends/PseudoTerminal.h"
#include "platform/port/SerialBackend.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

using namespace port;
using namespace std::chrono_literals;

namespace {

// The register the links are opened for; the tests use kAddress + 2 as one they must refuse.
constexpr uint16_t kAddress = 0x378;

// A failed opening is recorded with its reason and null is returned, because ASSERT cannot be used
// in a function that returns a value. Callers therefore assert the pointer before using it. The
// settle time is a parameter so that each test can pick one long enough to observe or none at all.
std::unique_ptr<PortBackend> OpenOrFail(const std::string& device, std::chrono::milliseconds settle)
{
    OpenResult opened = OpenSerialPortSettling(kAddress, device, settle);
    EXPECT_TRUE(opened.backend) << opened.error;
    return std::move(opened.backend);
}

} // namespace

TEST(SerialBackend, TheFirstByteAfterOpeningArrivesOnceTheBoardHasSettled)
{
    PseudoTerminal pty;
    auto port = OpenOrFail(pty.TtyPath(), 300ms);
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->Write(kAddress, 0x41));
    uint8_t value = 0;
    // The read is answered with the byte last written, not with anything from the line, so it is
    // right even while that byte is still held.
    ASSERT_TRUE(port->Read(kAddress, value));
    EXPECT_EQ(value, 0x41) << "a read shows the byte even before it is sent";
    EXPECT_EQ(pty.Receive(1), std::vector<uint8_t> {0x41});
}

TEST(SerialBackend, OnlyTheLatestByteHeldDuringTheSettleTimeIsSentThenEveryByte)
{
    PseudoTerminal pty;
    // Long enough for the three writes to fall well within it.
    auto port = OpenOrFail(pty.TtyPath(), 1500ms);
    ASSERT_TRUE(port);
    for (uint8_t byte : std::initializer_list<uint8_t> {1, 2, 3})
        ASSERT_TRUE(port->Write(kAddress, byte));
    // Bytes 1 and 2 were replaced while held, so 3 comes first. Receiving it also waits out the
    // settle time, which the direct writes below depend on.
    EXPECT_EQ(pty.Receive(1), std::vector<uint8_t> {3});

    for (uint8_t byte : std::initializer_list<uint8_t> {4, 4, 5, 6})
        ASSERT_TRUE(port->Write(kAddress, byte));
    // Reading up to the 6 instead of a fixed count makes any extra byte show in the result. The
    // two 4s show that equal writes are not merged.
    EXPECT_EQ(pty.ReceiveUntil(6), (std::vector<uint8_t> {4, 4, 5, 6})) << "after settling every write is sent";
}

// The link is raw: no byte is translated (new line, carriage return), dropped
// or stripped of its eighth bit on the way.
TEST(SerialBackend, EveryByteValueArrivesUnchanged)
{
    PseudoTerminal pty;
    // Without a settle time no write is held, so none can be replaced by the one after it.
    auto port = OpenOrFail(pty.TtyPath(), 0ms);
    ASSERT_TRUE(port);
    std::vector<uint8_t> all(256);
    // The values 0 to 255 include those a terminal acts on unless it is raw, such as 0x03
    // (interrupt) and 0x11 and 0x13 (flow control).
    std::iota(all.begin(), all.end(), 0);
    for (uint8_t byte : all)
        ASSERT_TRUE(port->Write(kAddress, byte));
    EXPECT_EQ(pty.Receive(all.size()), all);
}

TEST(SerialBackend, AByteStillHeldAtShutdownIsSentBeforeTheTtyCloses)
{
    PseudoTerminal pty;
    auto port = OpenOrFail(pty.TtyPath(), 1000ms);
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->Write(kAddress, 0x5A));
    // This comes well within the 1000 ms settle time, so the byte can arrive only if shutting down
    // sends it. The pseudo-terminal keeps its own tty descriptor open, so the byte can still be
    // read afterwards.
    port.reset();
    EXPECT_EQ(pty.Receive(1), std::vector<uint8_t> {0x5A});
}

TEST(SerialBackend, ReadsTheLastByteWrittenAndServesOnlyItsAddress)
{
    PseudoTerminal pty;
    auto port = OpenOrFail(pty.TtyPath(), 0ms);
    ASSERT_TRUE(port);
    // Starts at a value other than 0, so that the 0 expected below must come from the read.
    uint8_t value = 99;
    ASSERT_TRUE(port->Read(kAddress, value));
    EXPECT_EQ(value, 0) << "nothing written yet";

    ASSERT_TRUE(port->Write(kAddress, 0x81));
    EXPECT_FALSE(port->Write(kAddress + 2, 0x7F)) << "another register is not this link";
    EXPECT_FALSE(port->Read(kAddress + 2, value));
    ASSERT_TRUE(port->Read(kAddress, value));
    // Still 0x81, so the refused write of 0x7F did not replace the remembered byte; the receive
    // below shows it was not sent ahead either.
    EXPECT_EQ(value, 0x81);
    EXPECT_EQ(pty.Receive(1), std::vector<uint8_t> {0x81});
}

TEST(SerialBackend, SetsTheBaudRateNamedOr9600)
{
    struct Case {
        const char* suffix;
        speed_t speed;
        const char* description;
    } cases[] = {
        {"", B9600, " at 9600 baud"},
        {"@115200", B115200, " at 115200 baud"},
        {"@19200", B19200, " at 19200 baud"},
        {"@1200", B1200, " at 1200 baud"},
    };
    for (const Case& c : cases) {
        // A new pair for each row, so that no speed set by the row before can be mistaken for this
        // one's.
        PseudoTerminal pty;
        auto port = OpenOrFail(pty.TtyPath() + c.suffix, 0ms);
        ASSERT_TRUE(port) << c.suffix;
        // Line settings belong to the tty and not to a descriptor, so the pair's own descriptor
        // shows what the backend set.
        EXPECT_EQ(pty.TtySpeed(), c.speed) << c.suffix;
        EXPECT_EQ(port->Description(), "serial " + pty.TtyPath() + c.description);
    }
}

TEST(SerialBackend, WritesFailOnceTheDeviceHasGone)
{
    PseudoTerminal pty;
    auto port = OpenOrFail(pty.TtyPath(), 0ms);
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->Write(kAddress, 1));
    // Shows that the link worked before the hang-up, so the failure below is due to the hang-up.
    ASSERT_EQ(pty.Receive(1), std::vector<uint8_t> {1});
    pty.CloseOtherSide();

    // The failure is seen by the link's thread; later writes report it.
    bool failed = false;
    // Waits for up to about ten seconds (1000 attempts, 10 ms apart) and ends at the first write
    // that is refused.
    for (int attempt = 0; attempt < 1000 && !failed; ++attempt) {
        failed = !port->Write(kAddress, 2);
        if (!failed)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(failed);
    port.reset(); // and shutting down does not hang
}

// The panel's own path: MARLO_PORT=serial:<tty>, the standard backends, the
// real settle time.
TEST(SerialBackend, ThePanelsWritesReachTheOtherSideThroughPortAccess)
{
    PseudoTerminal pty;
    std::ostringstream log;
    PortAccess access(StandardBackends(), log);
    ASSERT_TRUE(access.Initialize(kAddress, "serial:" + pty.TtyPath() + "@57600")) << log.str();
    EXPECT_NE(log.str().find("driven by serial " + pty.TtyPath() + " at 57600 baud"), std::string::npos) << log.str();
    EXPECT_EQ(pty.TtySpeed(), B57600);

    ASSERT_TRUE(access.SetPortVal(kAddress, 5, 1));
    uint32_t value = 0;
    ASSERT_TRUE(access.GetPortVal(kAddress, value, 1));
    EXPECT_EQ(value, 5u);
    // Must come before the next writes: it waits until settling is over, and commands written
    // earlier would replace one another while held.
    EXPECT_EQ(pty.Receive(1), std::vector<uint8_t> {5});

    for (uint32_t command : {10u, 6u, 9u, 0u})
        ASSERT_TRUE(access.SetPortVal(kAddress, command, 1));
    // 0 is sent last and occurs nowhere earlier in the sequence, so it can mark the end.
    EXPECT_EQ(pty.ReceiveUntil(0), (std::vector<uint8_t> {10, 6, 9, 0}));
    access.Shutdown();
}

TEST(SerialSelection, TakesTheDeviceAndAnOptionalBaudRate)
{
    // Covers the default rate, a full path, a bare name and a device whose own name contains an @;
    // the last @ is the one that starts the rate.
    struct Case {
        const char* text;
        const char* device;
        int baud;
    } cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0", 9600},
        {"/dev/ttyUSB0@115200", "/dev/ttyUSB0", 115200},
        {"ttyACM0@57600", "ttyACM0", 57600},
        {"/dev/serial/by-id/usb-maker@1-if00@250000", "/dev/serial/by-id/usb-maker@1-if00", 250000},
    };
    for (const Case& c : cases) {
        const SerialLineParse parsed = ParseSerialLine(c.text);
        ASSERT_TRUE(parsed.line) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.line->device, c.device) << c.text;
        EXPECT_EQ(parsed.line->baud, c.baud) << c.text;
    }
}

TEST(SerialSelection, RefusesAMissingDeviceOrABadBaudRate)
{
    // The first two texts lack a device, the others have a rate that is empty, not a number, not
    // positive or too large.
    for (const char* text : {"", "@9600", "/dev/ttyUSB0@", "/dev/ttyUSB0@fast", "/dev/ttyUSB0@0", "/dev/ttyUSB0@-9600",
                             "/dev/ttyUSB0@9600x", "/dev/ttyUSB0@ 9600", "/dev/ttyUSB0@99999999999"}) {
        const SerialLineParse parsed = ParseSerialLine(text);
        EXPECT_FALSE(parsed.line) << text;
        EXPECT_NE(parsed.error.find(std::string("serial selection '") + text + "'"), std::string::npos) << parsed.error;
    }
}

TEST(SerialBackend, FailsWithItsReasonWhenTheTtyIsNotThere)
{
    OpenResult opened = OpenSerialPort(0x378, "/dev/no-such-tty@115200");
    EXPECT_FALSE(opened.backend);
    // rfind from position 0 can match only at the start, so this checks how the message begins;
    // the system's reason may follow.
    EXPECT_EQ(opened.error.rfind("serial /dev/no-such-tty cannot be opened: ", 0), 0u) << opened.error;

    // Not a tty: the line settings cannot be applied.
    opened = OpenSerialPort(0x378, "/dev/null");
    EXPECT_FALSE(opened.backend);
    // Opening this path can succeed, so only the start of the message is fixed and not which step
    // failed.
    EXPECT_EQ(opened.error.rfind("serial /dev/null ", 0), 0u) << opened.error;
}
