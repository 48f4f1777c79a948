// The GPIO backend: its chip and lines text, and its failure when the chip
// is not there (through whichever libgpiod API the build uses).
#include "platform/port/GpioBackend.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace port;

namespace {

bool Exists(const char* path)
{
    // Serves only as the result buffer stat needs; its content is not used.
    struct stat info { };
    return stat(path, &info) == 0;
}

} // namespace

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
        {"label:with:colons:100,101,102,103,104,105,106,107",
         "label:with:colons",
         {100, 101, 102, 103, 104, 105, 106, 107}},
    };
    // The last colon separates chip and lines, so "label:with:colons:100,..." keeps the colons in
    // its label.
    for (const Case& c : cases) {
        const GpioLinesParse parsed = ParseGpioLines(c.text);
        ASSERT_TRUE(parsed.lines) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.lines->chip, c.chip) << c.text;
        EXPECT_EQ(parsed.lines->offsets, c.offsets) << c.text;
    }
}

TEST(GpioSelection, RefusesAnythingButEightDistinctLinesOfANamedChip)
{
    // why is the piece of the message that tells the causes apart. Nothing after the colon counts
    // as one empty entry, so "gpiochip0:" fails on the offset '' and not on the number of lines.
    // Entries are not trimmed, so ' 7' is refused, and 99999999999 is more than a 32-bit unsigned
    // holds.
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
    for (const Case& c : cases) {
        const GpioLinesParse parsed = ParseGpioLines(c.text);
        EXPECT_FALSE(parsed.lines) << c.text;
        // Prints the real message on failure, so a changed wording is easy to see.
        EXPECT_NE(parsed.error.find(c.why), std::string::npos) << c.text << ": " << parsed.error;
    }
}

TEST(GpioBackend, FailsWithItsReasonWhenTheChipIsNotThere)
{
    // The selection is well formed, so it gets past the parser and fails on opening the chip.
    OpenResult opened = OpenGpioPort(0x378, "no-such-chip:17,18,27,22,23,24,25,4");
    EXPECT_FALSE(opened.backend);
    EXPECT_NE(opened.error.find("gpio chip no-such-chip: "), std::string::npos) << opened.error;

    // With a real chip the open could succeed and claim lines in use on this machine, so the test
    // ends here.
    if (Exists("/dev/gpiochip0"))
        GTEST_SKIP() << "this machine has GPIO chips";
    opened = OpenGpioPort(0x378, "gpiochip0:17,18,27,22,23,24,25,4");
    EXPECT_FALSE(opened.backend);
    EXPECT_NE(opened.error.find("gpio chip gpiochip0: "), std::string::npos) << opened.error;
}
