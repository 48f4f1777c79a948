// Backend selection: MARLO_PORT's syntax, auto's order and fallback, the
// failure of a backend asked for by name, and the start-up log line.
#include "platform/port/PortAccess.h"
#include "tests/port/PortFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace port;

TEST(PortSelection, ParsesNameAndOptionalDevice)
{
    // Name and device are split at the first colon, so "sim:/dir:with:colons" keeps the others in
    // the device. Empty text gives auto with no device.
    struct Case {
        const char* text;
        const char* name;
        const char* device;
    } cases[] = {
        {"", "auto", ""},
        {"auto", "auto", ""},
        {"sim", "sim", ""},
        {"io", "io", ""},
        {"ppdev:/dev/parport1", "ppdev", "/dev/parport1"},
        {"sim:/some/dir", "sim", "/some/dir"},
        {"sim:/dir:with:colons", "sim", "/dir:with:colons"},
    };
    for (const Case& c : cases) {
        const Selection s = ParseSelection(c.text);
        EXPECT_EQ(s.name, c.name) << c.text;
        EXPECT_EQ(s.device, c.device) << c.text;
    }
}

// A backend that records what it was asked and holds its byte in memory.
struct FakePort final : PortBackend {
    std::string name;
    uint16_t address;
    // Belongs to the fixture, not to the port, so the tests can look at the bytes after the port
    // has been destroyed.
    std::map<uint16_t, uint8_t>* bytes;
    std::string Description() const override { return "fake " + name; }
    bool Read(uint16_t a, uint8_t& v) override
    {
        // Another address is refused before `v` is touched, so the caller's value stays as it was.
        if (a != address)
            return false;
        // operator[] adds a zero for an address not yet written, so a fresh port reads as 0.
        v = (*bytes)[a];
        return true;
    }
    bool Write(uint16_t a, uint8_t v) override
    {
        if (a != address)
            return false;
        (*bytes)[a] = v;
        return true;
    }
};

// Builds backend tables whose openings are recorded instead of touching hardware. All ports made
// by one fixture share `attempts`, `bytes` and `log`; each test gets a new fixture, but a test
// that loops over cases has to clear what it compares.
class FakeBackends : public ::testing::Test {
protected:
    // One entry per name; `opens` decides whether it can be opened.
    BackendEntry Entry(const std::string& name, bool opens, bool triedByAuto = true)
    {
        // The opener holds its own copies of `name` and `opens` but reaches the records through
        // `this`, so it must not be called once the fixture is gone.
        return {name, triedByAuto, [this, name, opens](uint16_t address, const std::string& device) {
                    // Recorded before `opens` is looked at, so failed attempts are listed too.
                    // With a device the entry reads "ppdev:/dev/parport3", without one just
                    // "ppdev".
                    attempts.push_back(name + (device.empty() ? "" : ":" + device));
                    if (!opens)
                        return OpenResult {nullptr, name + " is not there"};
                    auto port = std::make_unique<FakePort>();
                    port->name = name;
                    port->address = address;
                    port->bytes = &bytes;
                    return OpenResult {std::move(port), ""};
                }};
    }

    std::vector<std::string> attempts;
    std::map<uint16_t, uint8_t> bytes;
    std::ostringstream log;
};

TEST_F(FakeBackends, AutoTakesTheFirstBackendThatOpensInTableOrder)
{
    struct Case {
        bool ppdevOpens, ioOpens, simOpens;
        const char* chosen; // nullptr: initialisation fails
        // Shows where auto stopped: when io opens after ppdev has failed, the list is ppdev, io,
        // and sim is never tried.
        std::vector<std::string> attempts;
    } cases[] = {
        {true, true, true, "fake ppdev", {"ppdev"}},
        {false, true, true, "fake io", {"ppdev", "io"}},
        {false, false, true, "fake sim", {"ppdev", "io", "sim"}},
        {false, false, false, nullptr, {"ppdev", "io", "sim"}},
    };
    for (const Case& c : cases) {
        // The fixture lasts for all rows, so the attempts and the log of the row before have to go
        // first.
        attempts.clear();
        log.str("");
        PortAccess access({Entry("ppdev", c.ppdevOpens), Entry("io", c.ioOpens), Entry("sim", c.simOpens)}, log);
        const bool ready = access.Initialize(0x378, "auto");
        EXPECT_EQ(ready, c.chosen != nullptr);
        EXPECT_EQ(access.Description(), c.chosen ? c.chosen : "");
        EXPECT_EQ(attempts, c.attempts);
        // One line, naming the address and what drives it or why nothing does.
        const std::string line = log.str();
        // One newline even when several backends were tried: their reasons share the line.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_NE(line.find("0x0378"), std::string::npos) << line;
        if (c.chosen) {
            EXPECT_NE(line.find(c.chosen), std::string::npos) << line;
        }
        // The reason is logged even if a later backend opens: in the second row the line holds
        // both "ppdev is not there" and "fake io".
        if (!c.ppdevOpens) {
            EXPECT_NE(line.find("ppdev is not there"), std::string::npos) << line;
        }
    }
}

TEST_F(FakeBackends, EmptySelectionMeansAuto)
{
    PortAccess access({Entry("ppdev", false), Entry("sim", true)}, log);
    EXPECT_TRUE(access.Initialize(0x378, ""));
    EXPECT_EQ(access.Description(), "fake sim");
}

TEST_F(FakeBackends, AutoSkipsBackendsNotMeantForIt)
{
    // ftdi comes first and would open, so only its cleared triedByAuto flag can make auto pass it
    // by.
    PortAccess access({Entry("ftdi", true, false), Entry("sim", true)}, log);
    EXPECT_TRUE(access.Initialize(0x378, "auto"));
    EXPECT_EQ(access.Description(), "fake sim");
    EXPECT_EQ(attempts, std::vector<std::string> {"sim"});
}

TEST_F(FakeBackends, ABackendNamedButNotOpenableFailsWithoutFallback)
{
    // io and sim could both be opened, so a fallback would show in the attempts and in IsReady.
    PortAccess access({Entry("ppdev", false), Entry("io", true), Entry("sim", true)}, log);
    EXPECT_FALSE(access.Initialize(0x378, "ppdev:/dev/parport3"));
    EXPECT_FALSE(access.IsReady());
    // The device part reaches the opener unchanged, and nothing else is tried.
    EXPECT_EQ(attempts, std::vector<std::string> {"ppdev:/dev/parport3"});
    EXPECT_NE(log.str().find("'ppdev' cannot be opened: ppdev is not there"), std::string::npos) << log.str();
}

TEST_F(FakeBackends, AnUnknownNameOrAutoWithAPathFailsAndSaysWhy)
{
    PortAccess access({Entry("sim", true)}, log);
    EXPECT_FALSE(access.Initialize(0x378, "lpt1"));
    EXPECT_NE(log.str().find("'lpt1'"), std::string::npos) << log.str();
    // Uses the same object again: a failed Initialize does not prevent another call.
    EXPECT_FALSE(access.Initialize(0x378, "auto:/dev/parport0"));
    EXPECT_NE(log.str().find("auto takes no device path"), std::string::npos) << log.str();
    // Both selections are refused before any opener is called.
    EXPECT_TRUE(attempts.empty());
    EXPECT_FALSE(access.IsReady());
}

TEST_F(FakeBackends, ByteAccessGoesToTheBackendOnlyOneByteWide)
{
    PortAccess access({Entry("sim", true)}, log);
    ASSERT_TRUE(access.Initialize(0x378, "sim"));

    // Only the low 8 bits of a written value reach the port.
    for (auto [written, stored] :
         {std::pair<uint32_t, uint8_t> {0xA5, 0xA5}, {0x100, 0}, {0xFFFFFFFF, 0xFF}, {300, 44}}) {
        EXPECT_TRUE(access.SetPortVal(0x378, written, 1));
        // The value is taken modulo 256: 300 is 0x12C, whose low byte 0x2C is 44, and 0x100 leaves
        // 0.
        EXPECT_EQ(bytes[0x378], stored) << written;
        // The high bits are set beforehand, so a read that replaced only the low byte would give
        // 0xDEAD00A5 instead of 0xA5 and fail.
        uint32_t value = 0xDEAD0000;
        EXPECT_TRUE(access.GetPortVal(0x378, value, 1));
        EXPECT_EQ(value, stored) << "the whole value is the byte read";
    }

    // Wider accesses are not supported and change nothing.
    uint32_t value = 7;
    EXPECT_FALSE(access.GetPortVal(0x378, value, 2));
    EXPECT_FALSE(access.SetPortVal(0x378, 1, 4));
    EXPECT_EQ(value, 7u);
    // 44 is what the last round of the loop stored, so the refused write changed nothing.
    EXPECT_EQ(bytes[0x378], 44);
}

TEST_F(FakeBackends, BeforeInitialisationAndAfterShutdownNothingIsReadOrWritten)
{
    PortAccess access({Entry("sim", true)}, log);
    // Each refused read must leave this at 0; it is checked before Initialize and again after
    // Shutdown.
    uint32_t value = 0;
    EXPECT_FALSE(access.GetPortVal(0x378, value, 1));
    EXPECT_FALSE(access.SetPortVal(0x378, 5, 1));
    EXPECT_EQ(value, 0u);

    ASSERT_TRUE(access.Initialize(0x378, "sim"));
    ASSERT_TRUE(access.SetPortVal(0x378, 9, 1));
    access.Shutdown();
    EXPECT_FALSE(access.IsReady());
    EXPECT_FALSE(access.SetPortVal(0x378, 5, 1));
    EXPECT_FALSE(access.GetPortVal(0x378, value, 1));
    // The map outlives the port, so it still shows the 9 from before Shutdown and not the refused
    // 5.
    EXPECT_EQ(bytes[0x378], 9);
    EXPECT_EQ(value, 0u);
}

TEST(PortSelection, EnvironmentVariableChoosesTheBackend)
{
    TempDir dir;
    // Must be set before Initialize, which is called below without a selection and so takes it
    // from the variable. The earlier value returns when the test ends.
    ScopedEnv env("MARLO_PORT", "sim:" + dir.path());
    std::ostringstream log;
    PortAccess access(StandardBackends(), log);
    ASSERT_TRUE(access.Initialize(0x378));
    // The file is named after the port address in four hex digits: 0x378 gives port-0378.
    EXPECT_EQ(access.Description(), "simulated port file " + dir.path() + "/port-0378");
    EXPECT_NE(log.str().find("driven by simulated port file " + dir.path() + "/port-0378"), std::string::npos)
        << log.str();
}
