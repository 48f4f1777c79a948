/*
 * Pins down how text is split into lines, how a number is read from the start of a text, how
 * values are rounded to integers and how they are written as text. Most tests are tables, with one
 * row for each input and its expected result. For the parser and the rounding an empty optional
 * means failure, while a text without a number is simply 0. The writer's output is also fed back
 * to the parser, so a change to either side has to keep them in step. The two locale tests change
 * state of the whole process and put it back before they end.
 */
#include "desktop-common/TextConventions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <locale>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

namespace {

// Collects lines until a read fails. It does not look at why the read failed, so a line beyond the
// bound would end the list just as the end of the text does.
std::vector<std::string> AllLines(const std::string& content)
{
    std::istringstream in(content, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (ReadTextLine(in, line))
        lines.push_back(line);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(ReadTextLine, SplitsAtEveryLineEnd)
{
    struct Case {
        const char* name;
        // A std::string and not a C string, so that the row with a NUL can give its length of 5
        // and keep the bytes behind the NUL.
        std::string content;
        Lines expected;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"CR LF, last line unterminated", "12\r\n34\r\n56", {"12", "34", "56"}},
        {"CR LF, last line terminated", "12\r\n34\r\n", {"12", "34"}},
        {"lone CR", "12\r34\r", {"12", "34"}},
        {"lone LF (Linux files)", "12\n34\n", {"12", "34"}},
        {"mixed ends", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"empty lines are kept", "\r\n\r\nx\r\n", {"", "", "x"}},
        {"CR then LF is one end, LF then CR two", "a\n\rb", {"a", "", "b"}},
        {"8-bit text passes unchanged", "caf\xe9\r\n\xff", {"caf\xe9", "\xff"}},
        {"NUL bytes stay in the line", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllLines(c.content), c.expected) << c.name;
}

TEST(ReadTextLine, ReadingPastTheEndFailsAndEmptiesTheLine)
{
    std::istringstream in("only", std::ios::binary);
    std::string line;
    EXPECT_FALSE(AtEndOfText(in));
    ASSERT_TRUE(ReadTextLine(in, line));
    EXPECT_EQ(line, "only");
    EXPECT_TRUE(AtEndOfText(in));
    EXPECT_FALSE(ReadTextLine(in, line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(ReadTextLine(in, line)); // stays at the end
}

// After "2" and its CR LF nothing is left, so the end test must already be true. If it turned true
// only after a failed read, the loop would go round a third time and the assertion inside would
// fail.
TEST(ReadTextLine, EndTestBeforeEachReadSeesTheTerminatedLastLine)
{
    std::istringstream in("1\r\n2\r\n", std::ios::binary);
    std::string line;
    int count = 0;
    while (!AtEndOfText(in)) {
        ASSERT_TRUE(ReadTextLine(in, line));
        ++count;
    }
    EXPECT_EQ(count, 2);
}

struct ParseCase {
    const char* text;
    double expected;
};

// A failed ASSERT leaves only this helper, so the calling loop still goes on to the remaining
// rows. The comparison is exact: the parser must give the very double that the compiler makes of
// the literal.
void ExpectParses(const ParseCase& c)
{
    std::optional<double> value = ParseLeadingNumber(c.text);
    ASSERT_TRUE(value.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(*value, c.expected) << '"' << c.text << '"';
}

// Spaces, tabs and line feeds are skipped even between digits, so "1 2\t3\n4" is 1234. D works as
// E does, and an exponent without digits is dropped, so "1E+" is 1. Anything else ends the number,
// as the comma does in "3,5". Magnitudes too small for a double give 0, not a failure; the sign of
// that zero is not checked, since -0.0 equals 0.
TEST(ParseLeadingNumber, DecimalForms)
{
    const ParseCase cases[] = {
        {"12.7", 12.7},
        {" 12 abc", 12},
        {"3,5", 3},
        {"abc", 0},
        {"", 0},
        {"-4.25", -4.25},
        {"+8", 8},
        {".5", 0.5},
        {"5.", 5},
        {"-", 0},
        {"-.", 0},
        {".", 0},
        {"1.2.3", 1.2},
        {"007", 7},
        {"0.000", 0},
        {"1 2\t3\n4", 1234},
        {"- 1 . 5", -1.5},
        {"\n\t 9", 9},
        {"\r9", 0}, // a carriage return is not skipped
        {"1E3", 1000},
        {"1e3", 1000},
        {"2D2", 200},
        {"2d-2", 0.02},
        {"1.5E+2", 150},
        {"1 E 2", 100},
        {"1E", 1},
        {"1E+", 1},
        {"1Ex", 1},
        {"E5", 0},
        {"1E2.5", 100},
        {"1e-400", 0},
        {"-1e-400", 0},
        {"0e999999999999", 0},
        {"1.7976931348623157E308", 1.7976931348623157e308},
        {"0.000000000000000000000001e330", 1e306},
        {"4.9406564584124654E-324", 4.9406564584124654e-324},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
    };
    for (const ParseCase& c : cases)
        ExpectParses(c);
}

// A value up to 0xFFFF is taken as a signed 16-bit number and a larger one as a signed 32-bit
// number. So &HFFFF is 65535 - 65536 = -1, &H10000 stays 65536, and &HFFFFFFFF is -1 again. A sign
// in front of the ampersand leaves no number, hence 0 for "-&H10".
TEST(ParseLeadingNumber, HexadecimalAndOctalWithTheirWidthRule)
{
    const ParseCase cases[] = {
        {"&H378", 888},     {"&h378", 888},     {"&HFFFF", -1},     {"&H8000", -32768},
        {"&H7FFF", 32767},  {"&H10000", 65536}, {"&HFFFFFFFF", -1}, {"&H80000000", -2147483648.0},
        {"&H0000FFFF", -1}, // the value, not the digit count, decides the width
        {"&HFFg", 255},     {"&H", 0},          {"&Hxyz", 0},       {"& H 1 F", 31},
        {"&Hff", 255},      {"&O17", 15},       {"&o777", 511},     {"&O177777", -1},
        {"&O78", 7},        {"&O", 0},          {"&", 0},           {"&X12", 0},
        {"-&H10", 0},
    };
    for (const ParseCase& c : cases)
        ExpectParses(c);
}

// Too large is a failure, unlike too small. Both prefixed texts are 2^32, the first value that
// needs 33 bits.
TEST(ParseLeadingNumber, MagnitudeBeyondTheRangeIsAFailure)
{
    const std::vector<std::string> texts = {
        "1E309",       "-1E309",       "1.8E308", "1D400", "99999e99999999999999999", std::string(400, '9'),
        "&H100000000", "&O40000000000"};
    for (const std::string& text : texts) {
        EXPECT_FALSE(ParseLeadingNumber(text).has_value()) << '"' << text << '"';
    }
}

TEST(ParseLeadingNumber, ExponentKeepsItsSizeBehindManyLeadingZeros)
{
    // With this many zeros after the point, the digit 1 stands at decimal place 10000002, so an
    // exponent of 10000002 brings it back to exactly 1. Cutting the exponent off at some limit
    // before adding the digit count would give wrong results here.
    const std::string zeros(10000001, '0');
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"0." + zeros + "1e20000000", std::nullopt}, // 1e9999998: beyond the range
        {"0." + zeros + "1e10000002", 1.0}, // the zeros and the exponent cancel
        {"0." + zeros + "1e10000311", std::nullopt}, // 1e309
        {"0." + zeros + "1e10000300", 1e298},
        {"0." + zeros + "1", 0.0}, // below the smallest magnitude
        {zeros + "5e-1", 0.5}, // leading zeros of the whole part count nothing
        {"1e99999999999999999999999", std::nullopt}, // exponent digits beyond any count
        {"1e-99999999999999999999999", 0.0},
        {"0e99999999999999999999999", 0.0},
        {"1" + zeros + "e-10000001", 1.0},
        {"1" + zeros + "e-9999692", std::nullopt}, // 1e309
    };
    for (const Case& c : cases) {
        std::optional<double> value = ParseLeadingNumber(c.text);
        // Only the first characters are printed, since most of these texts are over ten million
        // characters long.
        EXPECT_EQ(value, c.expected) << c.text.substr(0, 12) << "... (" << c.text.size() << " characters)";
    }
}

TEST(ParseLeadingNumber, IgnoresTheUserLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because later setlocale calls may overwrite the string the pointer refers
    // to.
    std::string saved = previous ? previous : "C";
    // The test for an installed locale also switches to it. When both calls fail the locale is
    // unchanged, so skipping needs no restoring.
    if (!std::setlocale(LC_ALL, "fr_FR.UTF-8") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale installed";
    // EXPECT and not ASSERT, so that a failure still reaches the line that restores the locale.
    EXPECT_EQ(ParseLeadingNumber("3.5"), 3.5);
    EXPECT_EQ(ParseLeadingNumber("3,5"), 3.0);
    EXPECT_EQ(PlainNumberText(3.5), "3.5");
    EXPECT_EQ(NumberText(-0.25), "-0.25");
    std::setlocale(LC_ALL, saved.c_str());
}

// A decimal comma and digit grouping in the program's global C++ locale.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return ' '; }
    // The character with the value 3, not the digit: groups of three, which would turn 1234 into
    // "1 234" wherever the global locale leaked in.
    std::string do_grouping() const override { return "\3"; }
};

TEST(ParseLeadingNumber, IgnoresTheGlobalStreamLocale)
{
    // The new locale owns the facet and deletes it with its last copy, so there is no delete here.
    // Streams take the global locale when they are constructed, which is how it could reach the
    // number functions.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    EXPECT_EQ(ParseLeadingNumber("1234.5"), 1234.5);
    EXPECT_EQ(PlainNumberText(1234.5), "1234.5");
    EXPECT_EQ(PlainNumberText(655.34f), "655.34");
    EXPECT_EQ(NumberText(123456), " 123456");
    std::locale::global(saved);
}

// The range is checked after rounding. 32767.5 goes to the even 32768 and no longer fits 16 bits,
// while -32768.5 goes to -32768 and does. 0.49999999999999994 is the double just below one half;
// adding 0.5 and cutting would wrongly make it 1.
TEST(RoundHalfEven, NearestWithHalvesToEven)
{
    struct Case {
        double value;
        int bits;
        std::optional<int32_t> expected;
    };
    const Case cases[] = {
        {2.5, 16, 2},
        {3.5, 16, 4},
        {-0.5, 16, 0},
        {-1.5, 16, -2},
        {-2.5, 32, -2},
        {0.49999999999999994, 32, 0},
        {2.4, 32, 2},
        {2.6, 32, 3},
        {-2.6, 32, -3},
        {32767.4, 16, 32767},
        {32767.5, 16, std::nullopt},
        {-32768.4, 16, -32768},
        {-32768.5, 16, -32768},
        {-32768.6, 16, std::nullopt},
        {40000, 16, std::nullopt},
        {2147483647.4, 32, 2147483647},
        {2147483647.5, 32, std::nullopt},
        {-2147483648.5, 32, -2147483648},
        {-2147483649.0, 32, std::nullopt},
        {1e300, 32, std::nullopt},
        {-1e300, 16, std::nullopt},
        {std::nan(""), 32, std::nullopt},
        {HUGE_VAL, 32, std::nullopt},
        {5, 8, std::nullopt}, // only 16 and 32 bits exist
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfEven(c.value, c.bits), c.expected) << c.value << " to " << c.bits << " bits";
}

// Zero and positive numbers get a space where negative ones have their minus. Negative zero counts
// as zero.
TEST(NumberText, PutsOneSignPosition)
{
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {5, " 5"},       {0, " 0"},        {-0.0, " 0"},    {-3, "-3"},       {255, " 255"},
        {0.25, " 0.25"}, {-12.5, "-12.5"}, {1500, " 1500"}, {1e20, " 1E+20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberText(c.value), c.expected) << c.value;
}

// At most 15 significant digits are written, without trailing zeros, so 8.000000000000001 becomes
// "8". A number that needs more than 15 digits before the point takes an exponent, and so does
// 0.000001, while 0.00001 is still written out.
TEST(PlainNumberText, ShortestTextOfADouble)
{
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {8, "8"},
        {0, "0"},
        {-0.0, "0"},
        {-3, "-3"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E+15"},
        {1e15, "1E+15"},
        {1e20, "1E+20"},
        {-1e20, "-1E+20"},
        {0.00001, "0.00001"},
        {0.000001, "1E-06"},
        {1.5e-7, "1.5E-07"},
        {1e-300, "1E-300"},
        {12.7, "12.7"},
        {100, "100"},
        {8.000000000000001, "8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlainNumberText(c.value), c.expected) << c.value;
}

// A float gets at most 7 significant digits, so the overload matters: 655.34f widened to double
// first would come out as 655.340026855469. 1234567 just fits, while 12345678 needs an exponent
// and is rounded.
TEST(PlainNumberText, ShortestTextOfAFloat)
{
    struct Case {
        float value;
        const char* expected;
    };
    const Case cases[] = {
        {8.0f, "8"},
        {655.34f, "655.34"},
        {0.1f, "0.1"},
        {12.7f, "12.7"},
        {-3.5f, "-3.5"},
        {1234567.0f, "1234567"},
        {12345678.0f, "1.234568E+07"},
        {1e20f, "1E+20"},
        {3.4028235e38f, "3.402823E+38"},
        {1e-7f, "1E-07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlainNumberText(c.value), c.expected) << c.value;
}

TEST(PlainNumberText, TheLargestDoubleIsCutSoThatItReadsBack)
{
    // Rounded to 15 digits it would be 1.79769313486232E+308, beyond the range.
    EXPECT_EQ(PlainNumberText(DBL_MAX), "1.79769313486231E+308");
    EXPECT_EQ(NumberText(-DBL_MAX), "-1.79769313486231E+308");
    EXPECT_EQ(PlainNumberText(1.7976931348623e308), "1.7976931348623E+308"); // already short: unchanged
    EXPECT_EQ(PlainNumberText(1.5e308), "1.5E+308");
}

// Fifteen digits do not hold every double, so it is the texts that must agree, with the values
// only close to each other.
TEST(PlainNumberText, ReadsBackToTheDigitsWritten)
{
    for (double value : {0.1, -2.75, 1.0 / 7, 6.02214076e23, 1.602e-19, 1e-5, 123456.789, -1e300, DBL_MAX, -DBL_MAX,
                         std::nextafter(DBL_MAX, 0.0), DBL_MIN, std::numeric_limits<double>::denorm_min()}) {
        std::optional<double> back = ParseLeadingNumber(PlainNumberText(value));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(PlainNumberText(*back), PlainNumberText(value));
        // The tolerance is relative. For the smallest denormal it underflows to 0, so that value
        // has to come back exactly.
        EXPECT_NEAR(*back, value, std::fabs(value) * 1e-14);
    }
    for (float value : {655.34f, 0.1f, -1e-20f, 3.14159265f, 16777215.0f, FLT_MAX, -FLT_MAX}) {
        std::optional<double> back = ParseLeadingNumber(PlainNumberText(value));
        ASSERT_TRUE(back.has_value());
        // The cast back to float selects the 7-digit form again. It stays in range even for
        // FLT_MAX, whose text 3.402823E+38 lies just below it.
        EXPECT_EQ(PlainNumberText(static_cast<float>(*back)), PlainNumberText(value));
    }
}

} // namespace
