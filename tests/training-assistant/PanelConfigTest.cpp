// config.ini: five lines, CR LF, the panel's address line kept.
#include "training-assistant/PanelConfig.h"

#include "tests/training-assistant/TrainingTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace training_assistant;

namespace {

TEST(PanelConfig, TheAddressLineIsKeptAsThePanelReadsIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("config.ini");
    EXPECT_EQ(KeptAddressLine(path), "378") << "no config.ini yet";
    struct Case {
        QByteArray content;
        QString address;
    };
    const Case cases[] = {
        {"a\r\nb\r\nc\r\nd\r\n278\r\n", "278"},
        {"a\r\nb\r\nc\r\nd\r\n3BC", "3BC"}, // last line without its CR LF
        {"a\rb\rc\rd\r278\r", "278"}, // CR alone ends a line
        {"a\r\nb\r\nc\r\nd\r\n\r\n", ""}, // empty: the panel's own default, kept
        {"a\r\nb\r\nc\r\nd\r\n278\r\nextra\r\n", "278"},
        {"a\r\nb\r\nc\r\n", "378"}, // too few lines
    };
    for (const Case& c : cases) {
        WriteWhole(path, c.content);
        EXPECT_EQ(KeptAddressLine(path), c.address) << c.content.toStdString();
    }
}

TEST(PanelConfig, FiveLinesEndedByCrLf)
{
    const PanelConfiguration configuration {"/opt/robot/Tovik", "/v/dictionnaire.txt", "/v/output.txt",
                                            "/v/commandes.txt", "278"};
    EXPECT_EQ(PanelConfigurationText(configuration),
              QByteArray("/opt/robot/Tovik\r\n/v/dictionnaire.txt\r\n/v/output.txt\r\n/v/commandes.txt\r\n278\r\n"));
}

} // namespace
