// listening.ini: defaults for what is absent, bad values reported with their
// line and replaced by the default, other lines kept through a save.
#include "contracts/ListeningSettings.h"

#include <gtest/gtest.h>

using namespace contracts;

// Reads listening settings from text, checks the values and the reported problems, and writes them
// back. The parser returns usable settings in every case tried here and puts what it could not
// accept in the caller's problem list. Lines it does not know travel inside the settings object,
// so the object that was read must be the one saved. The last test walks the key table, so a key
// added there is covered too.
TEST(ListeningSettings, AnEmptyFileIsEveryDefault)
{
    std::vector<SettingProblem> problems;
    const ListeningSettings settings = ParseListeningSettings("", problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(settings.armingWord, "");
    EXPECT_EQ(settings.armingWindowS, 5);
    EXPECT_EQ(settings.stopWord, "");
    EXPECT_EQ(settings.sleepWord, "");
    EXPECT_EQ(settings.wakeWord, "");
}

TEST(ListeningSettings, EveryKeyIsReadWithBlanksAndCrLf)
{
    std::vector<SettingProblem> problems;
    // Mixes both line ends, blanks around one equals sign, a fraction of a second, a non-ASCII
    // word and a last line without an end.
    const ListeningSettings settings = ParseListeningSettings(
        "arming_word = robot\r\narming_window_s=2.5\r\nstop_word=stop\nsleep_word=dors\nwake_word=réveil", problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(settings.armingWord, "robot");
    EXPECT_EQ(settings.armingWindowS, 2.5);
    EXPECT_EQ(settings.stopWord, "stop");
    EXPECT_EQ(settings.sleepWord, "dors");
    EXPECT_EQ(settings.wakeWord, "réveil");
}

TEST(ListeningSettings, ABadValueIsReportedWithItsLineAndTheDefaultUsed)
{
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"arming_word=robot\narming_window_s=soon\n", 2,
         "arming_window_s: 'soon' is not a number of seconds (default 5 used)"},
        {"arming_window_s=0\n", 1, "arming_window_s: '0' is out of 0.5..600 s (default 5 used)"},
        {"arming_window_s=1e9\n", 1, "arming_window_s: '1e9' is out of 0.5..600 s (default 5 used)"},
        {"arming_window_s=nan\n", 1, "arming_window_s: 'nan' is not a number of seconds (default 5 used)"},
        {"arming_window_s=\n", 1, "arming_window_s: '' is not a number of seconds (default 5 used)"},
        {"# words\n\nstop_word=arrête toi\n", 3, "stop_word: 'arrête toi' is not one word (default empty used)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<SettingProblem> problems;
        const ListeningSettings settings = ParseListeningSettings(c.text, problems);
        // Asserted, because problems[0] below does not exist in an empty list.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].line, c.line);
        EXPECT_EQ(problems[0].message, c.message);
        EXPECT_EQ(settings.armingWindowS, 5);
        EXPECT_EQ(settings.stopWord, "");
    }
}

TEST(ListeningSettings, OtherLinesAreKeptThroughASave)
{
    std::vector<SettingProblem> problems;
    ListeningSettings settings =
        ParseListeningSettings("# the robot's words\nvolume=3\narming_word=robot\n\nlater_key = x=y\n", problems);
    // volume and later_key are unknown keys, which are kept and not reported.
    EXPECT_TRUE(problems.empty());
    settings.stopWord = "stop";
    const std::string text = ListeningSettingsText(settings);
    // The known keys come first in a fixed order, even when empty or at their default, so
    // arming_word moves up from the middle. The other lines follow in their old order, with the
    // empty line and the blanks around the equals sign intact.
    EXPECT_EQ(text,
              "arming_word=robot\narming_window_s=5\nstop_word=stop\nsleep_word=\nwake_word=\n"
              "# the robot's words\nvolume=3\n\nlater_key = x=y\n");
    const ListeningSettings again = ParseListeningSettings(text, problems);
    EXPECT_TRUE(problems.empty());
    // A second save changes nothing, so repeated saves do not shuffle or grow the file.
    EXPECT_EQ(ListeningSettingsText(again), text);
}

TEST(ListeningSettings, EveryKeyOfTheTableRoundTrips)
{
    ListeningSettings settings;
    for (const SettingKey& key : ListeningSettingKeys()) {
        // The type says which of the two member pointers may be used. The value comes from the
        // key's own name, arming_word giving "armi" and stop_word "stop", so two keys that were
        // mixed up would show. Seconds take the upper limit, which must itself be accepted.
        if (key.type == SettingType::Word)
            settings.*key.word = std::string(key.name).substr(0, 4);
        else
            settings.*key.seconds = key.maxSeconds;
    }
    std::vector<SettingProblem> problems;
    const ListeningSettings read = ParseListeningSettings(ListeningSettingsText(settings), problems);
    EXPECT_TRUE(problems.empty());
    for (const SettingKey& key : ListeningSettingKeys()) {
        SCOPED_TRACE(key.name);
        if (key.type == SettingType::Word)
            EXPECT_EQ(read.*key.word, settings.*key.word);
        else
            EXPECT_EQ(read.*key.seconds, settings.*key.seconds);
    }
}
