// What the panel itself makes of the files the assistant writes: its
// start-up reads config.ini, its lookup finds each word's value.
#include "../../panel/Form1.h"
#include "../../panel/VoiceCommands.h"

#include "training-assistant/PanelConfig.h"
#include "training-assistant/Vocabulary.h"

#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

using namespace training_assistant;

namespace {

// A round trip between the two programs: the assistant's bytes are saved as config.ini in the
// program folder, the panel loads them, and its text boxes must show the same values.
TEST(PanelReads, TheConfigurationTheAssistantWrites)
{
    QTemporaryDir programFolder;
    QTemporaryDir portFolder;
    // Set before the panel is built and loaded. The environment belongs to the whole process,
    // hence the qunsetenv once the panel is unloaded.
    qputenv("MARLO_PORT", ("sim:" + portFolder.path()).toLocal8Bit());
    const contracts::PanelConfiguration configuration {
        "/opt/robot/Tovik", "/v/dictionnaire.txt", "/v/output.txt", "/v/commandes.txt", "278", std::nullopt};
    QFile file(programFolder.filePath("config.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PanelConfigurationBytes(configuration));
    // Closing flushes the buffered bytes to disk; the panel opens the file by itself and could
    // otherwise read it incomplete.
    file.close();

    panel::Form1 panel(programFolder.path());
    panel.SetEndProgram([] {});
    panel.Form_Load();
    EXPECT_EQ(panel.TextPathMarlo->text(), QString::fromStdString(configuration.engine));
    EXPECT_EQ(panel.TextPathDictionnary->text(), QString::fromStdString(configuration.dictionary));
    EXPECT_EQ(panel.TextPathOutputFile->text(), QString::fromStdString(configuration.resultFile));
    EXPECT_EQ(panel.TextPathCommandVocale->text(), QString::fromStdString(configuration.voiceCommands));
    EXPECT_EQ(panel.TextLPTAddress->text(), "278");
    // The address text is hexadecimal without a prefix: "278" becomes 0x278, which is 632, not
    // decimal 278.
    EXPECT_EQ(panel.PORT_ADDRESS, 0x278);
    panel.Form_Unload();
    qunsetenv("MARLO_PORT");
}

TEST(PanelReads, EveryWordFindsItsOwnValue)
{
    // Table order puts the longer words first: the file must not.
    const QList<VocabularyWord> words = {{"avancer", "1"}, {"avance", "2"},    {"Stops", "&H03"},
                                         {"stop", "4"},    {"gauche", "&H0A"}, {"AV", "9"}};
    // "avance" begins "avancer" and "stop" begins "Stops" but for case, so a lookup that stopped
    // at the wrong line would return the other word's value.
    const std::string text = VoiceCommandFileText(words).toStdString();
    for (const VocabularyWord& word : words) {
        // A fresh stream for each word makes every lookup start at the first line, as a search
        // moves the read position.
        std::istringstream file(text);
        const std::optional<std::string> value = panel::FindVoiceCommandValue(file, word.word.toStdString());
        ASSERT_TRUE(value) << word.word.toStdString();
        // Bytes are compared, not texts, each program converting with its own function: "&H0A"
        // must come out as 10 on both sides.
        EXPECT_EQ(panel::VoiceCommandValue(*value), ByteOfValueText(word.valueText)) << word.word.toStdString();
    }
}

} // namespace
