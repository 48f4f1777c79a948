// config.ini: five lines, CR LF, the panel's address line kept.
#include "training-assistant/PanelConfig.h"

#include "tests/training-assistant/TrainingTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace training_assistant;

namespace {

// The address is taken from the fifth line and the listening value from the sixth. Each case is
// written to the same path and read back, so the results depend on the file's bytes alone.
TEST(PanelConfig, TheAddressAndListeningLinesAreKeptAsThePanelReadsThem)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("config.ini");
    EXPECT_EQ(ReadPanelConfigurationFile(path).address, "378") << "no config.ini yet";
    EXPECT_EQ(ReadPanelConfigurationFile(path).listening, std::nullopt) << "no config.ini yet";
    // listening is optional because a file without a sixth line must stay distinguishable from one
    // that has it.
    struct Case {
        QByteArray content;
        std::string address;
        std::optional<std::string> listening;
    };
    // An empty fifth line differs from a missing one: four lines followed by a bare CR LF give "",
    // while a file of three lines falls back on "378". With "extra" as a seventh line, the sixth
    // is still read as "0".
    const Case cases[] = {
        {"a\r\nb\r\nc\r\nd\r\n278\r\n", "278", std::nullopt},
        {"a\r\nb\r\nc\r\nd\r\n3BC", "3BC", std::nullopt}, // last line without its CR LF
        {"a\rb\rc\rd\r278\r", "278", std::nullopt}, // CR alone ends a line
        {"a\r\nb\r\nc\r\nd\r\n\r\n", "", std::nullopt}, // empty: the panel's own default, kept
        {"a\r\nb\r\nc\r\nd\r\n278\r\n1\r\n", "278", "1"}, // the panel listens: kept
        {"a\r\nb\r\nc\r\nd\r\n278\r\n0\r\nextra\r\n", "278", "0"},
        {"a\r\nb\r\nc\r\n", "378", std::nullopt}, // too few lines
    };
    for (const Case& c : cases) {
        WriteWhole(path, c.content);
        EXPECT_EQ(ReadPanelConfigurationFile(path).address, c.address) << c.content.toStdString();
        EXPECT_EQ(ReadPanelConfigurationFile(path).listening, c.listening) << c.content.toStdString();
    }
}

TEST(PanelConfig, FiveLinesEndedByCrLf)
{
    // The empty optional in last place means no sixth line is written, not even an empty one.
    const contracts::PanelConfiguration configuration {
        "/opt/robot/Tovik", "/v/dictionnaire.txt", "/v/output.txt", "/v/commandes.txt", "278", std::nullopt};
    EXPECT_EQ(PanelConfigurationBytes(configuration),
              QByteArray("/opt/robot/Tovik\r\n/v/dictionnaire.txt\r\n/v/output.txt\r\n/v/commandes.txt\r\n278\r\n"));
    // Working on a copy changes one field only, so the sole difference in the bytes is the added
    // "1" line.
    contracts::PanelConfiguration listening = configuration;
    listening.listening = "1";
    EXPECT_EQ(
        PanelConfigurationBytes(listening),
        QByteArray("/opt/robot/Tovik\r\n/v/dictionnaire.txt\r\n/v/output.txt\r\n/v/commandes.txt\r\n278\r\n1\r\n"))
        << "the panel's listening line kept";
}

} // namespace

namespace {

TEST(PanelConfig, TheAssistantChangesItsOwnLinesAndPassesThePanelsThrough)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("config.ini");
    // All four old paths differ from the new ones, so a line left unchanged would show. The
    // address 3BC is not the fallback 378, which proves it came from this file.
    WriteWhole(path, "/old/Tovik\r\n/old/dico.txt\r\n/old/output.txt\r\n/old/cmd.txt\r\n3BC\r\n1\r\n");
    contracts::PanelConfiguration configuration = ReadPanelConfigurationFile(path);
    // The order matters: the file is read first, then four lines are replaced in place, so the
    // address and listening value just read survive into the written bytes.
    SetAssistantLines(configuration, {"/opt/Oreille", "/v/dictionnaire.txt", "/v/output.txt", "/v/commandes.txt"});
    EXPECT_EQ(PanelConfigurationBytes(configuration),
              QByteArray("/opt/Oreille\r\n/v/dictionnaire.txt\r\n/v/output.txt\r\n/v/commandes.txt\r\n3BC\r\n1\r\n"));
}

} // namespace
