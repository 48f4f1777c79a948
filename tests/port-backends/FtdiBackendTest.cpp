// The FTDI backend: its device text, and its failure when no chip is there.
#include "platform/port/FtdiBackend.h"

#include <gtest/gtest.h>

using namespace port;

TEST(FtdiSelection, ChoosesByVendorProductOrSerialNumberWithFt232rByDefault)
{
    // shown is the normal form of the text: lower-case hexadecimal padded to four digits, so
    // "403:6001" becomes "0403:6001", with the serial number last whatever the input order.
    struct Case {
        const char* text;
        // Empty means that the device is not chosen by this number. A serial number alone leaves
        // both empty; the default pair applies just to an empty text.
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
        // Has to be an ASSERT, because the lines below dereference the device.
        ASSERT_TRUE(parsed.device) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.device->vendor, c.vendor) << c.text;
        EXPECT_EQ(parsed.device->product, c.product) << c.text;
        EXPECT_EQ(parsed.device->serial, c.serial) << c.text;
        EXPECT_EQ(FtdiDeviceText(*parsed.device), c.shown) << c.text;
    }
}

TEST(FtdiSelection, RefusesWhatIsNotAVendorProductPairOrSerialNumber)
{
    // Both numbers need one to four plain hexadecimal digits, without sign or 0x. A pair or serial
    // number may appear once, and an empty part, as after a trailing comma, is refused too.
    for (const char* text : {"0403", "0403:", ":6001", "12345:6001", "0403:60011", "04g3:6001", "0x403:6001",
                             "-403:6001", "serial=", "serial=a,serial=b", "0403:6001,0403:6015", "0403:6001,",
                             ",0403:6001", "vid=0403", "/dev/ttyUSB0"}) {
        const FtdiDeviceParse parsed = ParseFtdiDevice(text);
        EXPECT_FALSE(parsed.device) << text;
        // The message quotes the whole text, not just the part that is wrong.
        EXPECT_NE(parsed.error.find(std::string("ftdi device '") + text + "'"), std::string::npos) << parsed.error;
    }
}

TEST(FtdiBackend, FailsWithItsReasonWhenNoChipIsThere)
{
    OpenResult opened = OpenFtdiPort(0x378, "");
    if (opened.backend)
        GTEST_SKIP() << "an FT232R is plugged in: " << opened.backend->Description();
    // Compares just the beginning, since the reason that follows can differ between machines.
    EXPECT_EQ(opened.error.rfind("ftdi 0403:6001: ", 0), 0u) << opened.error;

    opened = OpenFtdiPort(0x378, "0403:6015,serial=NO-SUCH-CHIP");
    EXPECT_FALSE(opened.backend);
    EXPECT_EQ(opened.error.rfind("ftdi 0403:6015 serial NO-SUCH-CHIP: ", 0), 0u) << opened.error;
}
