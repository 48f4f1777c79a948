// The whole chain for real: the panel records from the sound server's
// default input (a null sink's monitor that paplay plays into), the real
// engine recognises the word, and its byte lands on the simulated port.
// The references are made the way a user makes them: recorded through the
// same capture path with Record, Stop and Save as, then `Tovik WORD.wav
// WORD.mfc -s`.
#include "PanelFixture.h"

#include "CaptureLayer.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>

#include <cstdio>
#include <sstream>

namespace {

const char* const kWords[] = {"avance", "recule", "gauche", "droite", "stop"};

void RunEventsFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Plays a WAV file into the server's default sink while the panel's window
// keeps handling events (the capture pulls what it records).
void PlayIntoSink(const std::string& wav)
{
    QProcess player;
    player.start("paplay", {QString::fromStdString(wav)});
    ASSERT_TRUE(player.waitForStarted()) << "paplay did not start";
    while (player.state() != QProcess::NotRunning && !player.waitForFinished(5))
        RunEventsFor(5);
    ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
}

std::string Text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LiveCycleTest : public PanelTest {
protected:
    TempDir work;

    void SetUp() override
    {
        PanelTest::SetUp();
        qunsetenv("DISPLAY"); // the engine runs without a terminal window
        qunsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override
    {
        CaptureCommand("close all", nullptr, 0);
        PanelTest::TearDown();
    }

    // Record, play the file into the microphone, Stop.
    void SayIntoMicrophone(Form1& form, const std::string& wav)
    {
        form.cmdRecord_Click();
        RunEventsFor(150);
        PlayIntoSink(wav);
        RunEventsFor(150);
        form.cmdStop_Click();
    }

    // References of the bundled words recorded through the panel, their
    // feature files made by the engine, and a dictionary listing them.
    void RecordReferences(Form1& form)
    {
        form.CheckMarlo->setChecked(false);
        std::string dictionary;
        for (const char* word : kWords) {
            const std::string wav = work / (std::string(word) + ".wav");
            const std::string mfc = work / (std::string(word) + ".mfc");
            SayIntoMicrophone(form, std::string(SAMPLES_DIR "/references/") + word + ".wav");
            CommonDialog::SetTestResponder(
                [&](const CommonDialog&, bool) { return std::optional<QString>(QString::fromStdString(wav)); });
            form.cmdSave_Click();
            QProcess engine;
            engine.setStandardInputFile(QProcess::nullDevice());
            engine.start(TOVIK, {QString::fromStdString(wav), QString::fromStdString(mfc), "-s"});
            ASSERT_TRUE(engine.waitForFinished(30000));
            ASSERT_EQ(engine.exitCode(), 255) << engine.readAllStandardOutput().toStdString();
            dictionary += mfc + "\n";
        }
        CommonDialog::SetTestResponder({});
        std::ofstream(work / "dictionary.txt") << dictionary;
        form.CheckMarlo->setChecked(true);
    }

    std::unique_ptr<Form1> ConfiguredForm()
    {
        std::ofstream(work / "output.txt");
        std::ofstream(work / "commandes.txt", std::ios::binary) << Text(SAMPLES_DIR "/commandes.txt");
        auto form = LoadedForm();
        form->TextPathMarlo->setText(TOVIK);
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

    ASSERT_NO_FATAL_FAILURE(SayIntoMicrophone(*form, SAMPLES_DIR "/references/gauche.wav"));
    EXPECT_EQ(form->InfoText(), "Enregistrement du fichier audio\r\n"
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
    for (const char* word : kWords) {
        for (const char* variant : {"-m3", "-slow", "-f2-fast"}) {
            const std::string name = std::string(word) + variant;
            std::ofstream(work / "output.txt", std::ios::trunc);
            messages.clear();
            ASSERT_NO_FATAL_FAILURE(SayIntoMicrophone(*form, std::string(SAMPLES_DIR "/tests/") + name + ".wav"));
            std::printf("live cycle: %-16s -> '%s'\n", name.c_str(), Text(work / "output.txt").c_str());
        }
    }
}

TEST_F(LiveCycleTest, AWordMissingFromTheVoiceCommandsWritesNothing)
{
    auto form = ConfiguredForm();
    ASSERT_NO_FATAL_FAILURE(RecordReferences(*form));
    std::ofstream(work / "commandes.txt", std::ios::binary) << "avance 5\r\n";
    SetPortFromOutside(0x81);
    form->SetInfoText({});
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(SayIntoMicrophone(*form, SAMPLES_DIR "/references/stop.wav"));
    EXPECT_EQ(form->InfoText(), "Enregistrement du fichier audio\r\n"
                                "Vérification des informations de configuration\r\n"
                                "Fichier reconnu: 'stop'.\r\n");
    EXPECT_EQ(PortByte(), 0x81);
}

} // namespace
