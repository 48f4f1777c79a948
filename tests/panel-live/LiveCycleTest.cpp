// The whole chain for real: the panel records from the sound server's
// default input (a null sink's monitor that paplay plays into), the real
// engine recognises the word, and its byte lands on the simulated port.
// The references are made the way a user makes them: recorded through the
// same capture path with Record, Stop and Save as, then `Tovik WORD.wav
// WORD.mfc -s`.
#include "tests/panel/PanelFixture.h"

#include "panel/DemoDriver.h"

#include <QCheckBox>
#include <QLineEdit>

#include <cstdio>

using namespace panel;

namespace {

const QStringList kWords {"avance", "recule", "gauche", "droite", "stop"};

class LiveCycleTest : public PanelTest {
protected:
    TempDir work;

    void SetUp() override
    {
        PanelTest::SetUp();
        qunsetenv("DISPLAY"); // the engine runs without a terminal window
        qunsetenv("WAYLAND_DISPLAY");
    }

    void Say(Form1& form, const std::string& wav)
    {
        QString error;
        ASSERT_TRUE(SayIntoMicrophone(form, QString::fromStdString(wav), &error)) << error.toStdString();
    }
    void RecordReferences(Form1& form, const QString& engine = TOVIK)
    {
        QString error;
        const QString dictionary = ::RecordReferences(form, engine, SAMPLES_DIR "/references", kWords,
                                                      QString::fromStdString(work.path()), &error);
        ASSERT_FALSE(dictionary.isEmpty()) << error.toStdString();
    }

    std::unique_ptr<Form1> ConfiguredForm(const QString& engine = TOVIK)
    {
        std::ofstream(work / "output.txt");
        std::ofstream(work / "commandes.txt", std::ios::binary) << FileText(SAMPLES_DIR "/commandes.txt");
        auto form = LoadedForm();
        form->TextPathMarlo->setText(engine);
        form->TextPathDictionnary->setText(QString::fromStdString(work / "dictionary.txt"));
        form->TextPathOutputFile->setText(QString::fromStdString(work / "output.txt"));
        form->TextPathCommandVocale->setText(QString::fromStdString(work / "commandes.txt"));
        return form;
    }
};

TEST_F(LiveCycleTest, ASpokenWordMovesThePortBits)
{
    auto form = ConfiguredForm();
    ASSERT_NO_FATAL_FAILURE(RecordReferences(*form));
    form->SetInfoText({});
    messages.clear();

    ASSERT_NO_FATAL_FAILURE(Say(*form, SAMPLES_DIR "/references/gauche.wav"));
    EXPECT_EQ(form->InfoText(),
              "Enregistrement du fichier audio\r\n"
              "Vérification des informations de configuration\r\n"
              "Fichier reconnu: 'gauche'.\r\n"
              "Ecriture de '6' sur le port parallèle.\r\n"
              "\r\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Le mot 'gauche' a été reconnu!");
    EXPECT_EQ(PortByte(), 6);
    form->Timer_Timer();
    EXPECT_EQ(BoxesValue(*form), 6);

    // The other bundled recordings, said the same way: what the engine makes
    // of each is reported, not asserted (one synthetic voice per reference).
    for (const QString& word : kWords) {
        for (const char* variant : {"-m3", "-slow", "-f2-fast"}) {
            const std::string name = word.toStdString() + variant;
            std::ofstream(work / "output.txt", std::ios::trunc);
            messages.clear();
            ASSERT_NO_FATAL_FAILURE(Say(*form, std::string(SAMPLES_DIR "/tests/") + name + ".wav"));
            std::printf("live cycle: %-16s -> '%s'\n", name.c_str(), FileText(work / "output.txt").c_str());
        }
    }
}

// The same cycle with the room engine in the "Programme principal" box: its
// references are made by Oreille -s from the same recorded takes, and the
// panel reads its verdict from output.txt as it does the other engine's.
TEST_F(LiveCycleTest, TheRoomEngineRunsThePanelsCycleUnchanged)
{
    auto form = ConfiguredForm(OREILLE);
    ASSERT_NO_FATAL_FAILURE(RecordReferences(*form, OREILLE));
    form->SetInfoText({});
    messages.clear();

    ASSERT_NO_FATAL_FAILURE(Say(*form, SAMPLES_DIR "/tests/droite-m3.wav"));
    EXPECT_EQ(form->InfoText(),
              "Enregistrement du fichier audio\r\n"
              "Vérification des informations de configuration\r\n"
              "Fichier reconnu: 'droite'.\r\n"
              "Ecriture de '9' sur le port parallèle.\r\n"
              "\r\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Le mot 'droite' a été reconnu!");
    EXPECT_EQ(PortByte(), 9);

    // A second word in the same session moves the bits again.
    std::ofstream(work / "output.txt", std::ios::trunc);
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(Say(*form, SAMPLES_DIR "/tests/stop-slow.wav"));
    EXPECT_EQ(FileText(work / "output.txt"), "stop");
    EXPECT_EQ(PortByte(), 0);
}

TEST_F(LiveCycleTest, AWordMissingFromTheVoiceCommandsWritesNothing)
{
    auto form = ConfiguredForm();
    ASSERT_NO_FATAL_FAILURE(RecordReferences(*form));
    std::ofstream(work / "commandes.txt", std::ios::binary) << "avance 5\r\n";
    SetPortFromOutside(0x81);
    form->SetInfoText({});
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(Say(*form, SAMPLES_DIR "/references/stop.wav"));
    EXPECT_EQ(form->InfoText(),
              "Enregistrement du fichier audio\r\n"
              "Vérification des informations de configuration\r\n"
              "Fichier reconnu: 'stop'.\r\n");
    EXPECT_EQ(PortByte(), 0x81);
}

} // namespace
