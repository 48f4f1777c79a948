// The optional backends in the standard table: each one built is there by
// name only (auto never tries it); one left out of the build is absent, and
// naming it fails with the reason. A backend asked for by name that cannot
// be opened fails the initialisation without falling back to another.
#include "platform/port/PortAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include <sys/stat.h>

using namespace port;

namespace {

// Any failure of stat counts as absent, not only a missing file, and a symbolic link whose target
// is gone is absent too, because stat follows links.
bool Exists(const char* path)
{
    struct stat info { };
    return stat(path, &info) == 0;
}

// One row per selection name, not per library: the MQTT switch sets both mqtt and mqtts, so those
// two are always built or left out together.
struct Optional {
    const char* name;
    bool built;
};

// What this build holds, as CMake configured it.
const Optional kOptional[] = {
#ifdef PORT_TEST_WITH_FTDI
    {"ftdi", true},
#else
    {"ftdi", false},
#endif
#ifdef PORT_TEST_WITH_SERIAL
    {"serial", true},
#else
    {"serial", false},
#endif
#ifdef PORT_TEST_WITH_GPIO
    {"gpio", true},
#else
    {"gpio", false},
#endif
#ifdef PORT_TEST_WITH_MQTT
    {"mqtt", true},   {"mqtts", true},
#else
    {"mqtt", false},   {"mqtts", false},
#endif
};

// A name without a row in kOptional gives false, just like one whose row says it is not built. The
// comparison is by content, since the left side is a std::string.
bool Built(const std::string& name)
{
    return std::any_of(std::begin(kOptional), std::end(kOptional),
                       [&](const Optional& o) { return o.built && name == o.name; });
}

} // namespace

// Each optional name has to be in exactly one of two lists: StandardBackends() if built,
// BackendsNotBuilt() if not. The two expectations are separate so that a name in both lists, or in
// neither, is caught. No device is needed, because nothing is opened.
TEST(StandardBackendTable, OffersTheBuiltOnesByNameButAutoNeverTriesThem)
{
    const std::vector<BackendEntry> backends = StandardBackends();
    const std::vector<MissingBackend> missing = BackendsNotBuilt();
    for (const Optional& optional : kOptional) {
        // The expectations below print only booleans, so the trace is what tells which backend
        // failed.
        SCOPED_TRACE(optional.name);
        const auto entry = std::find_if(backends.begin(), backends.end(),
                                        [&](const BackendEntry& e) { return e.name == optional.name; });
        const bool listedMissing = std::any_of(missing.begin(), missing.end(),
                                               [&](const MissingBackend& m) { return m.name == optional.name; });
        EXPECT_EQ(entry != backends.end(), optional.built);
        EXPECT_EQ(listedMissing, !optional.built);
        // EXPECT_EQ does not stop the test, so a missing entry gets this far and the end iterator
        // must not be dereferenced.
        if (entry != backends.end()) {
            EXPECT_FALSE(entry->triedByAuto);
        }
    }
    // The whole selection text reaches the backend: its own colons included.
    EXPECT_EQ(ParseSelection("gpio:gpiochip0:17,18,27,22,23,24,25,4").device, "gpiochip0:17,18,27,22,23,24,25,4");
    EXPECT_EQ(ParseSelection("ftdi:0403:6001").device, "0403:6001");
    EXPECT_EQ(ParseSelection("serial:/dev/ttyUSB0@115200").device, "/dev/ttyUSB0@115200");
    // An address is split at its first colon like any other selection: the name is mqtt or mqtts,
    // and the device keeps the slashes, as in "//broker:8883/robots/r1".
    EXPECT_EQ(ParseSelection("mqtt://broker:1883/robots/r1").name, "mqtt");
    EXPECT_EQ(ParseSelection("mqtts://broker:8883/robots/r1").device, "//broker:8883/robots/r1");
}

TEST(StandardBackendTable, ABackendLeftOutOfTheBuildIsNamedAsNotBuilt)
{
    // A table without any optional backend, as a build without their libraries has.
    std::vector<BackendEntry> coreOnly;
    // The flag works as the filter: optional entries have it cleared, as the test above checks, so
    // the same core table results whatever this build contains.
    for (BackendEntry& entry : StandardBackends())
        if (entry.triedByAuto)
            coreOnly.push_back(std::move(entry));
    // Given to PortAccess in place of this build's own list, so the messages can be checked even
    // where every library is present.
    const std::vector<MissingBackend> allMissing = {{"ftdi", "libftdi1"},
                                                    {"serial", "Qt Serial Port"},
                                                    {"gpio", "libgpiod"},
                                                    {"mqtt", "libmosquitto"},
                                                    {"mqtts", "libmosquitto"}};
    for (const char* selection : {"ftdi", "serial:/dev/ttyUSB0", "gpio:gpiochip0:17,18,27,22,23,24,25,4",
                                  "mqtt://broker/robot", "mqtts://broker/robot"}) {
        SCOPED_TRACE(selection);
        std::ostringstream log;
        // The table is passed without a move because each selection in the loop needs it again.
        PortAccess access(coreOnly, log, allMissing);
        EXPECT_FALSE(access.Initialize(0x378, selection));
        // The name ends at the first colon. For plain "ftdi" find returns npos, and substr then
        // keeps the whole text.
        const std::string name = std::string(selection).substr(0, std::string(selection).find(':'));
        EXPECT_NE(log.str().find("backend '" + name + "' was not built into this program (it needs "),
                  std::string::npos)
            << log.str();
    }
    // The standard table names exactly the ones this build left out.
    for (const MissingBackend& missing : BackendsNotBuilt()) {
        SCOPED_TRACE(missing.name);
        // Ties the reported list to the CMake switches. With everything built the list is empty
        // and this loop does nothing.
        EXPECT_FALSE(Built(missing.name));
        std::ostringstream standardLog;
        PortAccess standard(standardLog);
        // The device text x must not matter: the reason has to be the missing build, not a
        // complaint about the device.
        EXPECT_FALSE(standard.Initialize(0x378, missing.name + ":x"));
        EXPECT_NE(standardLog.str().find("was not built into this program"), std::string::npos) << standardLog.str();
    }
}

TEST(StandardBackendTable, AnUnknownNameListsTheSelectionsThisBuildTakes)
{
    std::ostringstream log;
    PortAccess access(log);
    EXPECT_FALSE(access.Initialize(0x378, "parallel"));
    // The search stops after io because the rest of the list depends on what was built.
    EXPECT_NE(log.str().find("names no known backend: 'parallel' (use auto, ppdev[:device], io"), std::string::npos)
        << log.str();
    for (const Optional& optional : kOptional) {
        // A listed name follows a comma or, as the last choice, the word "or". Comparing with
        // `built` checks both directions: built names must appear, the others must not.
        EXPECT_EQ(log.str().find(std::string(", ") + optional.name) != std::string::npos
                      || log.str().find(std::string(" or ") + optional.name) != std::string::npos,
                  optional.built)
            << optional.name << ": " << log.str();
    }
}

// A wrong selection text never reaches the device.
TEST(NamedBackends, AWrongSelectionIsRefusedBeforeAnyDeviceIsTried)
{
    struct Case {
        const char* selection;
        const char* reason;
    } cases[] = {
        {"ftdi:6001", "ftdi device '6001'"},
        {"gpio:gpiochip0:1,2,3", "3 lines instead of eight"},
        {"gpio", "gpio selection '': no chip and lines"},
        {"serial", "serial selection '': no device"},
        {"serial:/dev/ttyUSB0@fast", "'fast' is not a baud rate"},
        {"mqtt://broker", "MQTT address 'mqtt://broker': no topic"},
        {"mqtts://broker:99999/robot", "'99999' is not a port number"},
        {"mqtt:broker/robot", "starts with neither mqtt:// nor mqtts://"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.selection).substr(0, std::string(c.selection).find(':'));
        // A backend left out of the build fails with the not-built message instead of the reason
        // in its row.
        if (!Built(name))
            continue;
        // Log and access are new for each row, so a message from an earlier row cannot satisfy the
        // search below.
        std::ostringstream log;
        PortAccess access(StandardBackends(), log);
        EXPECT_FALSE(access.Initialize(0x378, c.selection)) << c.selection;
        EXPECT_FALSE(access.IsReady());
        EXPECT_NE(log.str().find(c.reason), std::string::npos) << log.str();
    }
}

TEST(NamedBackends, ABackendThatCannotBeOpenedFailsTheInitialisationWithoutFallback)
{
    // With a chip present the gpio selection could open real lines, so the whole test is skipped,
    // its ftdi and serial cases included.
    if (Exists("/dev/gpiochip0"))
        GTEST_SKIP() << "this machine has GPIO chips";
    // These texts are well formed, so the failure has to come from opening the device and not from
    // parsing.
    for (const char* selection :
         {"ftdi:0403:6001,serial=NO-SUCH-CHIP", "serial:/dev/no-such-tty", "gpio:gpiochip0:17,18,27,22,23,24,25,4"}) {
        const std::string name = std::string(selection).substr(0, std::string(selection).find(':'));
        if (!Built(name))
            continue;
        std::ostringstream log;
        PortAccess access(StandardBackends(), log);
        EXPECT_FALSE(access.Initialize(0x378, selection)) << selection;
        EXPECT_FALSE(access.IsReady()) << selection;
        uint32_t value = 0;
        // A failed Initialize must leave no backend behind: both directions of access are refused
        // afterwards.
        EXPECT_FALSE(access.GetPortVal(0x378, value, 1));
        EXPECT_FALSE(access.SetPortVal(0x378, 1, 1));
        EXPECT_NE(log.str().find("backend '" + name + "' cannot be opened: "), std::string::npos) << log.str();
    }
}
