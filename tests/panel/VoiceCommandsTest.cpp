// The voice-command lookup: first line whose first N characters are the
// word (letter case aside), one separator skipped, the rest the value text.
#include "desktop-common/TextConventions.h"
#include "panel/VoiceCommands.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

using namespace panel;

namespace {

struct LookupCase {
    const char* file;
    const char* word;
    std::optional<std::string> valueText; // nullopt: no line matches
    std::optional<int32_t> value; // what goes to the port
};

class VoiceCommandLookup : public ::testing::TestWithParam<LookupCase> { };

TEST_P(VoiceCommandLookup, FindsTheValueTextAndItsValue)
{
    const LookupCase& c = GetParam();
    std::istringstream file(std::string(c.file), std::ios::binary);
    const std::optional<std::string> text = FindVoiceCommandValue(file, c.word);
    ASSERT_EQ(text, c.valueText);
    if (text) {
        EXPECT_EQ(VoiceCommandValue(*text), c.value);
    }
}

const char* const kExampleFile = "ALPHA 1\r\nbravo=2\r\ncharlie &H10\r\ndelta 0x10\r\necho 2.5\r\ngolf7\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, VoiceCommandLookup,
    ::testing::Values(LookupCase {kExampleFile, "ALPHA", "1", 1},
                      LookupCase {kExampleFile, "alpha", "1", 1}, // letter case does not matter
                      LookupCase {kExampleFile, "Alpha", "1", 1},
                      LookupCase {kExampleFile, "bravo", "2", 2}, // any one separator
                      LookupCase {kExampleFile, "charlie", "&H10", 16},
                      LookupCase {kExampleFile, "delta", "0x10", 0}, // reading stops at the x
                      LookupCase {kExampleFile, "echo", "2.5", 2}, // halves to the even neighbour
                      LookupCase {kExampleFile, "golf", "", 0}, // the 7 is the separator
                      LookupCase {kExampleFile, "hotel", std::nullopt, std::nullopt},
                      // A longer word that begins with the recognised one matches first.
                      LookupCase {"alphas 3\r\nalpha 1\r\n", "alpha", " 3", 3},
                      // Exactly one character after the word is skipped.
                      LookupCase {"alpha  5\r\n", "alpha", " 5", 5}, LookupCase {"alpha abc\r\n", "alpha", "abc", 0},
                      LookupCase {"alpha 300\r\n", "alpha", "300", 300}, // the port takes the low byte, 44
                      // Shorter and empty lines never match; later lines are still examined.
                      LookupCase {"alp\r\n\r\nalpha 4\r\n", "alpha", "4", 4},
                      // The word alone, or with its separator only: an empty value text, 0.
                      LookupCase {"alpha\r\n", "alpha", "", 0}, LookupCase {"alpha \r\n", "alpha", "", 0},
                      // Beyond 32 bits: no value to write.
                      LookupCase {"alpha 99999999999\r\n", "alpha", "99999999999", std::nullopt},
                      LookupCase {"alpha 1e999\r\n", "alpha", "1e999", std::nullopt},
                      // Files made on Linux: LF-only lines.
                      LookupCase {"avance 5\nrecule 10\nstop 0\n", "stop", "0", 0},
                      // The last line needs no line end.
                      LookupCase {"avance 5\r\nstop 0", "stop", "0", 0},
                      // Accented words (UTF-8): characters, not bytes, and their case pairs.
                      LookupCase {"\xc3\xa9t\xc3\xa9 7\r\n", "\xc3\xa9t\xc3\xa9", "7", 7}, // été / été
                      LookupCase {"\xc3\x89T\xc3\x89 7\r\n", "\xc3\xa9t\xc3\xa9", "7", 7}, // ÉTÉ / été
                      LookupCase {"\xc3\xa9t\xc3\xa9 7\r\n", "\xc3\x89t\xc3\xa9", "7", 7}, // été / Été
                      LookupCase {"arri\xc3\xa8re 12\r\n", "ARRI\xc3\x88RE", "12", 12}, // arrière / ARRIÈRE
                      LookupCase {"\xc3\xa9t\xc3\xa9 7\r\n", "ete", std::nullopt,
                                  std::nullopt}, // an accent is no letter case
                      LookupCase {"ete 7\r\n", "\xc3\xa9t\xc3\xa9", std::nullopt, std::nullopt},
                      // A separator of two bytes is one character: no stray byte before the value.
                      LookupCase {"avance\xc2\xa0"
                                  "5\r\n",
                                  "avance", "5", 5}, // no-break space
                      LookupCase {"\xc3\xa9t\xc3\xa9\xe2\x86\x92"
                                  "3\r\n",
                                  "\xc3\xa9t\xc3\xa9", "3", 3}, // été→3
                      // An accented word as the word alone, and a shorter accented line that never matches.
                      LookupCase {"\xc3\xa9t\xc3\xa9\r\n", "\xc3\xa9t\xc3\xa9", "", 0},
                      LookupCase {"\xc3\xa9t\r\n\xc3\xa9t\xc3\xa9 2\r\n", "\xc3\xa9t\xc3\xa9", "2", 2}));

} // namespace

// A line beyond the line-length bound makes the file unreadable: no value,
// and the stream says the read failed (a file without a match ends cleanly).
TEST(VoiceCommandFile, ALineBeyondTheBoundIsAnUnreadableFileNotAMissingWord)
{
    std::istringstream overlong("avance 5\r\n" + std::string(kMaxTextLineLength + 1, 'x') + "\r\nstop 0\r\n",
                                std::ios::binary);
    EXPECT_EQ(FindVoiceCommandValue(overlong, "stop"), std::nullopt);
    EXPECT_TRUE(overlong.fail());

    std::istringstream found("avance 5\r\n" + std::string(kMaxTextLineLength + 1, 'x') + "\r\n", std::ios::binary);
    EXPECT_EQ(FindVoiceCommandValue(found, "avance"), "5"); // lines after the match are never read

    std::istringstream noMatch("avance 5\r\nstop 0\r\n", std::ios::binary);
    EXPECT_EQ(FindVoiceCommandValue(noMatch, "recule"), std::nullopt);
    EXPECT_FALSE(noMatch.fail());
}
