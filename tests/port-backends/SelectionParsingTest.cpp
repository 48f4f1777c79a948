// The device part of MARLO_PORT for the FTDI, serial and GPIO backends:
// what each accepts, and that a wrong text is refused with its reason.
#include "FtdiBackend.h"
#include "GpioBackend.h"
#include "PortAccess.h"
#include "SerialBackend.h"

#include <gtest/gtest.h>

using namespace port;

// Each text is parsed and then formatted back, so `shown` is the normal form: "1a2B:fFfF" becomes
// "1a2b:ffff", and "403:6001" gets its leading zero back as "0403:6001". The order of pair and
// serial number does not matter.
TEST(FtdiSelection, ChoosesByVendorProductOrSerialNumberWithFt232rByDefault)
{
    struct Case {
        const char* text;
        // Empty means the device is not chosen by that number. A serial number alone leaves both
        // empty; the default 0403:6001 is filled in only for the empty text.
        std::optional<uint16_t> vendor, product;
        const char* serial;
        const char* shown;
    } cases[] = {
        {"", 0x0403, 0x6001, "", "0403:6001"},
        {"0403:6001", 0x0403, 0x6001, "", "0403:6001"},
        {"0403:6015", 0x0403, 0x6015, "", "0403:6015"},
        {"1a2B:fFfF", 0x1A2B, 0xFFFF, "", "1a2b:ffff"},
        {"403:6001", 0x0403, 0x6001, "", "0403:6001"},
        {"serial=A12345", std::nullopt, std::nullopt, "A12345", "serial A12345"},
        {"0403:6010,serial=FT1X", 0x0403, 0x6010, "FT1X", "0403:6010 serial FT1X"},
        {"serial=FT1X,0403:6010", 0x0403, 0x6010, "FT1X", "0403:6010 serial FT1X"},
    };
    for (const Case& c : cases) {
        const FtdiDeviceParse parsed = ParseFtdiDevice(c.text);
        // Has to be an ASSERT, since the device is dereferenced below; a failure ends the whole
        // test, not just this row.
        ASSERT_TRUE(parsed.device) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.device->vendor, c.vendor) << c.text;
        EXPECT_EQ(parsed.device->product, c.product) << c.text;
        EXPECT_EQ(parsed.device->serial, c.serial) << c.text;
        EXPECT_EQ(FtdiDeviceText(*parsed.device), c.shown) << c.text;
    }
}

TEST(FtdiSelection, RefusesWhatIsNotAVendorProductPairOrSerialNumber)
{
    // The texts cover a missing half, five digits, a non-hex digit, a 0x prefix, a sign, an empty
    // or repeated serial number, a second pair, a stray comma at either end, an unknown key and a
    // plain path.
    for (const char* text : {"0403", "0403:", ":6001", "12345:6001", "0403:60011", "04g3:6001", "0x403:6001",
                             "-403:6001", "serial=", "serial=a,serial=b", "0403:6001,0403:6015", "0403:6001,",
                             ",0403:6001", "vid=0403", "/dev/ttyUSB0"}) {
        const FtdiDeviceParse parsed = ParseFtdiDevice(text);
        EXPECT_FALSE(parsed.device) << text;
        // The error has to quote the refused text in full, so that the user sees what was taken as
        // the device.
        EXPECT_NE(parsed.error.find(std::string("ftdi device '") + text + "'"), std::string::npos) << parsed.error;
    }
}

TEST(SerialSelection, TakesTheDeviceAndAnOptionalBaudRate)
{
    // The rate follows the last @, so "usb-maker@1-if00@250000" keeps its first @ in the device
    // and gives 250000. Without any @ the rate is 9600. A bare name such as ttyACM0 is kept as it
    // is, with no directory added.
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
    // The rate must be a positive whole number and nothing else: zero, a sign, a leading space and
    // a trailing letter are refused, as is 99999999999, which does not fit a 32-bit int.
    for (const char* text : {"", "@9600", "/dev/ttyUSB0@", "/dev/ttyUSB0@fast", "/dev/ttyUSB0@0",
                             "/dev/ttyUSB0@-9600", "/dev/ttyUSB0@9600x", "/dev/ttyUSB0@ 9600",
                             "/dev/ttyUSB0@99999999999"}) {
        const SerialLineParse parsed = ParseSerialLine(text);
        EXPECT_FALSE(parsed.line) << text;
        EXPECT_NE(parsed.error.find(std::string("serial selection '") + text + "'"), std::string::npos)
            << parsed.error;
    }
}

TEST(GpioSelection, NamesTheChipAndTheLinesOfBits0To7)
{
    struct Case {
        const char* text;
        const char* chip;
        std::array<unsigned, 8> offsets;
    } cases[] = {
        {"gpiochip0:17,18,27,22,23,24,25,4", "gpiochip0", {17, 18, 27, 22, 23, 24, 25, 4}},
        {"/dev/gpiochip1:0,1,2,3,4,5,6,7", "/dev/gpiochip1", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"2:7,6,5,4,3,2,1,0", "2", {7, 6, 5, 4, 3, 2, 1, 0}},
        {"label:with:colons:100,101,102,103,104,105,106,107", "label:with:colons",
         {100, 101, 102, 103, 104, 105, 106, 107}},
    };
    for (const Case& c : cases) {
        const GpioLinesParse parsed = ParseGpioLines(c.text);
        ASSERT_TRUE(parsed.lines) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.lines->chip, c.chip) << c.text;
        EXPECT_EQ(parsed.lines->offsets, c.offsets) << c.text;
    }
}

TEST(GpioSelection, RefusesAnythingButEightDistinctLinesOfANamedChip)
{
    // `why` is the part of the message that tells the cases apart. Seven offsets are reported with
    // their count, a ninth as too many, and an empty place between commas as the offset ''.
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "no chip and lines"},
        {"gpiochip0", "no chip and lines"},
        {":0,1,2,3,4,5,6,7", "no chip"},
        {"gpiochip0:", "'' is not a line offset"},
        {"gpiochip0:0,1,2,3,4,5,6", "7 lines instead of eight"},
        {"gpiochip0:17", "1 lines instead of eight"},
        {"gpiochip0:0,1,2,3,4,5,6,7,8", "more than eight lines"},
        {"gpiochip0:0,1,2,3,4,5,6,0", "line 0 given twice"},
        {"gpiochip0:0,1,,3,4,5,6,7", "'' is not a line offset"},
        {"gpiochip0:0,1,2,3,4,5,6,-7", "'-7' is not a line offset"},
        {"gpiochip0:0,1,2,3,4,5,6, 7", "' 7' is not a line offset"},
        {"gpiochip0:0,1,2,3,4,5,6,x", "'x' is not a line offset"},
        {"gpiochip0:0,1,2,3,4,5,6,99999999999", "'99999999999' is not a line offset"},
    };
    // The offsets "-7" and " 7" are worth their rows because strtoul would accept both; here only
    // plain digits that fit the number type count.
    for (const Case& c : cases) {
        const GpioLinesParse parsed = ParseGpioLines(c.text);
        EXPECT_FALSE(parsed.lines) << c.text;
        EXPECT_NE(parsed.error.find(c.why), std::string::npos) << c.text << ": " << parsed.error;
    }
}

TEST(StandardBackendTable, OffersTheThreeByNameButAutoNeverTriesThem)
{
    const std::vector<BackendEntry> backends = StandardBackends();
    // These three are required outright, so this test passes only in a build that has all of them.
    for (const char* name : {"ftdi", "serial", "gpio"}) {
        const auto entry = std::find_if(backends.begin(), backends.end(),
                                        [name](const BackendEntry& e) { return e.name == name; });
        // Stops the test before the end iterator could be dereferenced on the next line.
        ASSERT_NE(entry, backends.end()) << name;
        EXPECT_FALSE(entry->triedByAuto) << name;
    }
    // The whole selection text reaches the backend: its own colons included.
    EXPECT_EQ(ParseSelection("gpio:gpiochip0:17,18,27,22,23,24,25,4").device, "gpiochip0:17,18,27,22,23,24,25,4");
    // Only the first colon separates name and device, so the colon between vendor and product
    // stays in the device.
    EXPECT_EQ(ParseSelection("ftdi:0403:6001").device, "0403:6001");
    EXPECT_EQ(ParseSelection("serial:/dev/ttyUSB0@115200").device, "/dev/ttyUSB0@115200");
}
