// config.ini and the voice-command file: what their writers write, and what
// their readers take back.
#include "contracts/PanelConfiguration.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "contracts/VoiceCommandFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Checks config.ini and the voice-command lines in both directions, then how a command's value and
// a port address are read from text. kExample is the five-line configuration the tests share; its
// last member is empty, which means no listening line. The writing script is run as a separate
// program and its bytes are compared with those of the C++ writer, so the two cannot drift apart
// unnoticed.
const contracts::PanelConfiguration kExample {
    "/opt/robot/Tovik", "/v/dictionnaire.txt", "/v/output.txt", "/v/commandes été.txt", "278", std::nullopt};

TEST(PanelConfiguration, FiveLinesEndedByCrLfThatReadBackTheSame)
{
    const std::string text = contracts::PanelConfigurationText(kExample);
    EXPECT_EQ(text, "/opt/robot/Tovik\r\n/v/dictionnaire.txt\r\n/v/output.txt\r\n/v/commandes été.txt\r\n278\r\n");
    std::istringstream in(text);
    contracts::PanelConfiguration read;
    // The reader returns the number of lines it read, which is how a caller tells a complete file
    // from a short one.
    EXPECT_EQ(contracts::ReadPanelConfiguration(in, read), 5);
    EXPECT_EQ(contracts::PanelConfigurationText(read), text);
}

TEST(PanelConfiguration, TheReaderTakesEveryLineEndAndCountsWhatItRead)
{
    struct Case {
        const char* bytes;
        int read;
        const char* address;
    };
    // CR followed by LF must count as one end, or an empty line would appear between any two
    // values. In the sixth row the line "more" is left alone and the count stays 6.
    const Case cases[] = {
        {"a\r\nb\r\nc\r\nd\r\n278\r\n", 5, "278"},
        {"a\r\nb\r\nc\r\nd\r\n3BC", 5, "3BC"}, // last line without its end
        {"a\rb\rc\rd\r278\r", 5, "278"}, // CR alone
        {"a\nb\nc\nd\n278\n", 5, "278"}, // LF alone
        {"a\r\nb\r\nc\r\nd\r\n\r\n", 5, ""}, // an empty address line
        {"a\r\nb\r\nc\r\nd\r\n278\r\n1\r\nmore\r\n", 6, "278"}, // the listening line, nothing after
        {"a\r\nb\r\nc\r\n", 3, "unread"}, // too few lines: the rest untouched
        {"", 0, "unread"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::istringstream in(c.bytes);
        contracts::PanelConfiguration read;
        // Set beforehand so that a field the reader never reached differs from an address line
        // that was read and is empty.
        read.address = "unread";
        EXPECT_EQ(contracts::ReadPanelConfiguration(in, read), c.read);
        EXPECT_EQ(read.address, c.address);
        if (c.read >= 1) {
            EXPECT_EQ(read.engine, "a");
        }
    }
}

TEST(PanelConfiguration, TheListeningLineIsWrittenAndReadOnlyWhenThere)
{
    contracts::PanelConfiguration listening = kExample;
    listening.listening = contracts::kListeningTicked;
    const std::string text = contracts::PanelConfigurationText(listening);
    // The listening line is simply added at the end, so the first five lines keep their places.
    EXPECT_EQ(text, contracts::PanelConfigurationText(kExample) + "1\r\n");
    std::istringstream in(text);
    contracts::PanelConfiguration read;
    EXPECT_EQ(contracts::ReadPanelConfiguration(in, read), 6);
    EXPECT_EQ(read.listening, std::optional<std::string>("1"));
    std::istringstream five(contracts::PanelConfigurationText(kExample));
    contracts::PanelConfiguration older;
    EXPECT_EQ(contracts::ReadPanelConfiguration(five, older), 5);
    // Five lines leave the member without a value, so the caller can tell that the file said
    // nothing about listening.
    EXPECT_FALSE(older.listening);
}

TEST(PanelConfiguration, ALineThatWouldNotReadBackIsNoLine)
{
    EXPECT_TRUE(contracts::IsConfigurationLine(""));
    EXPECT_TRUE(contracts::IsConfigurationLine("/chemin avec espaces/Tovik"));
    // A line end inside a value would split it in two and push each later value one line down.
    EXPECT_FALSE(contracts::IsConfigurationLine("a\r\nb"));
    EXPECT_FALSE(contracts::IsConfigurationLine("a\rb"));
    EXPECT_FALSE(contracts::IsConfigurationLine("a\nb"));
    // The length is limited too: this text is 1,048,577 characters, one more than 2 to the power
    // 20.
    EXPECT_FALSE(contracts::IsConfigurationLine(std::string((1u << 20) + 1, 'x')));
}

TEST(PanelConfiguration, TheScriptsWriterWritesThePanelsTextAndNeverReplacesAFile)
{
    TempDir folder;
    const std::string config = folder / "config.ini";
    // The program takes the file's path, then the lines in the order they have in the file.
    const std::vector<std::string> lines = {kExample.engine, kExample.dictionary, kExample.resultFile,
                                            kExample.voiceCommands, kExample.address};
    std::vector<std::string> arguments = {config};
    arguments.insert(arguments.end(), lines.begin(), lines.end());
    EXPECT_EQ(testsupport::RunProgram(MARLO_WRITE_CONFIG, arguments, {}).exitStatus, 0);
    // Opened as binary so that the CR LF pairs are compared as they stand on disk.
    std::ifstream written(config, std::ios::binary);
    const std::string text {std::istreambuf_iterator<char>(written), {}};
    EXPECT_EQ(text, contracts::PanelConfigurationText(kExample));

    // Index 0 is the path, so index 5 is the address. The changed value would show in the file if
    // the second run had written it.
    arguments[5] = "3BC";
    const testsupport::RunResult again = testsupport::RunProgram(MARLO_WRITE_CONFIG, arguments, {});
    // Status 1 stands for a file that already exists, 2 below for a value that cannot be a line.
    EXPECT_EQ(again.exitStatus, 1);
    std::ifstream kept(config, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text) << "the file stays the user's";

    // Six values after the path instead of five: the last one becomes the listening line.
    arguments = {folder / "listening.ini", "a", "b", "c", "d", "378", "1"};
    EXPECT_EQ(testsupport::RunProgram(MARLO_WRITE_CONFIG, arguments, {}).exitStatus, 0);
    std::ifstream listening(folder / "listening.ini", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(listening), {}), "a\r\nb\r\nc\r\nd\r\n378\r\n1\r\n");

    arguments = {folder / "other.ini", "a\nb", "b", "c", "d", "378"};
    EXPECT_EQ(testsupport::RunProgram(MARLO_WRITE_CONFIG, arguments, {}).exitStatus, 2);
    // The refusal comes without leaving a file behind, not even an empty or partial one.
    EXPECT_FALSE(std::ifstream(folder / "other.ini").good());
}

TEST(VoiceCommandFile, LinesAreWordBlankValueCrLfAndSplitBack)
{
    EXPECT_EQ(contracts::VoiceCommandLine("avance", "5"), "avance 5\r\n");
    EXPECT_EQ(contracts::VoiceCommandLine("été", "&H0A"), "été &H0A\r\n");
    struct Case {
        const char* line;
        const char* word;
        const char* valueText;
    };
    // The split is at the first blank or tab. A line without one is all word, and a line that
    // starts with one has an empty word.
    const Case cases[] = {
        {"avance 5", "avance", "5"},
        {"recule\t10", "recule", "10"},
        {"stop", "stop", ""},
        {"gauche  6", "gauche", " 6"}, // one separator only: the rest is the value text
        {"été 9 volts", "été", "9 volts"},
        {" 5", "", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const contracts::VoiceCommandEntry entry = contracts::SplitVoiceCommandLine(c.line);
        EXPECT_EQ(entry.word, c.word);
        EXPECT_EQ(entry.valueText, c.valueText);
    }
}

TEST(VoiceCommandFile, TheValueIsTheLeadingNumberRoundedHalfToEven)
{
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. &H marks hexadecimal, so &H0A
    // is 10. Text without a leading number is 0, but 1e10 is beyond 32 bits and gives no value, so
    // the two stay distinct.
    const Case cases[] = {
        {"5", 5},   {" 10", 10},    {"&H0A", 10}, {"2.5", 2}, {"3.5", 4},
        {"-1", -1}, {"9 volts", 9}, {"", 0},      {"abc", 0}, {"1e10", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contracts::VoiceCommandValue(c.text), c.value) << c.text;
    }
}

} // namespace

namespace {

// The address line's one rule, which the panel's box and the simulator's
// command line both read by.
TEST(PanelConfiguration, TheAddressRule)
{
    struct Case {
        const char* text;
        std::optional<uint16_t> address;
        bool startsWithHexDigit;
    };
    // "0" and "zz" both give address 0, and only the second function tells them apart. 10000 is
    // hexadecimal, thus 65536, one more than 16 bits hold: it has no address although it starts
    // with a digit.
    const Case cases[] = {
        {"378", 0x378, true},   {"3bc", 0x3BC, true}, {" \t278", 0x278, true},
        {"378;3", 0x378, true}, // the digits end at the first other character
        {"0", 0, true},         {"zz", 0, false}, // the panel reads it as 0; a command line refuses it
        {"", 0, false},         {"   ", 0, false},    {"10000", std::nullopt, true}, // beyond 16 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contracts::PortAddressOfText(c.text), c.address) << '"' << c.text << '"';
        EXPECT_EQ(contracts::StartsWithHexDigit(c.text), c.startsWithHexDigit) << '"' << c.text << '"';
    }
}

} // namespace
