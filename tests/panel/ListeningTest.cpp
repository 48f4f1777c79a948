// Continuous listening, its sound fed by the test as the input would deliver
// it: the check box and its place, config.ini's sixth line, the buttons and
// status line, each utterance running the cycle without a box, the sound
// heard during a cycle dropped, no stale byte, and unticking.
#include "tests/panel/CycleFixture.h"
#include "tests/support/RoomFloor.h"
#include "panel/ListeningSettingsBox.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace panel;

namespace {

const QString kSavedAndChecked = "Enregistrement du fichier audio\r\n"
                                 "Vérification des informations de configuration\r\n";
constexpr std::size_t kPiece = 441; // 20 ms, as a sound input delivers it

// The input of a test: started or not, destroyed or not, and the listener's
// handler, which the test calls with the sound it wants heard.
struct FedSound {
    bool refuses = false;
    bool running = false;
    int starts = 0;
    panel::ListeningInput::SamplesHandler handler;
    // Torn down as the sound device is: what the input still held is handed
    // over, then the audio system's teardown runs the window's events (Qt's
    // PulseAudio source does), by then with the window's tick due.
    std::vector<std::int16_t> heldAtTeardown;
    std::function<void()> duringTeardown; // called last, inside the teardown
};

class FedInput final : public panel::ListeningInput {
public:
    explicit FedInput(std::shared_ptr<FedSound> sound) : sound_(std::move(sound)) { }
    ~FedInput() override
    {
        if (sound_->running && sound_->duringTeardown) {
            if (sound_->handler)
                sound_->handler(sound_->heldAtTeardown);
            QThread::msleep(20);
            QCoreApplication::processEvents();
            sound_->duringTeardown();
        }
        sound_->running = false;
        sound_->handler = {};
    }
    bool Start(SamplesHandler onSamples) override
    {
        ++sound_->starts;
        if (sound_->refuses)
            return false;
        sound_->running = true;
        sound_->handler = std::move(onSamples);
        return true;
    }

private:
    std::shared_ptr<FedSound> sound_;
};

std::vector<std::int16_t> Floor(double seconds)
{
    return test_support::RoomFloor(seconds);
}

std::vector<std::int16_t> Word(const char* name)
{
    const QByteArray bytes = WavSamples(std::string(SAMPLES_DIR "/references/") + name + ".wav");
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
    return samples;
}

// A word said over the floor, with half a second of floor before and after.
std::vector<std::int16_t> Said(const char* word)
{
    std::vector<std::int16_t> sound = Floor(0.5);
    const std::vector<std::int16_t> spoken = Word(word);
    for (std::size_t i = 0; i < spoken.size(); ++i)
        sound.push_back(
            static_cast<std::int16_t>(std::clamp(spoken[i] + static_cast<int>(sound[i % 11025]), -32768, 32767)));
    const std::vector<std::int16_t> after = Floor(0.5);
    sound.insert(sound.end(), after.begin(), after.end());
    return sound;
}

int Count(const QString& text, const QString& line)
{
    return static_cast<int>(text.count(line));
}

class ListeningTest : public CycleTest {
protected:
    std::shared_ptr<FedSound> sound = std::make_shared<FedSound>();

    void TearDown() override
    {
        qunsetenv("FAKE_ENGINE_PAUSE");
        CycleTest::TearDown();
    }

    std::unique_ptr<Form1> ListeningForm()
    {
        auto form = CycleForm();
        GiveInput(*form);
        return form;
    }
    void GiveInput(Form1& form)
    {
        form.SetListeningInputFactory([s = sound] { return std::make_unique<FedInput>(s); });
    }
    void Tick(Form1& form) { form.CheckEcoute->click(); }
    // Runs `action` once, from the event loop, while a cycle waits for the engine.
    void DuringTheCycle(Form1& form, std::function<void()> action)
    {
        auto* poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, poll, [&form, poll, action = std::move(action)] {
            if (!form.CycleRunning())
                return;
            poll->stop();
            poll->deleteLater();
            action();
        });
        poll->start(5);
    }
    // The sound heard in pieces, the window's events going on between them
    // (where an utterance's cycle runs). Pieces come only while the input runs.
    void Hear(const std::vector<std::int16_t>& samples)
    {
        for (std::size_t at = 0; at < samples.size(); at += kPiece) {
            if (sound->handler)
                sound->handler(std::span(samples).subspan(at, std::min(kPiece, samples.size() - at)));
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(ListeningTest, TheCheckBoxSitsInTheCaptureFramesFreeSpaceUnticked)
{
    auto form = LoadedForm();
    EXPECT_EQ(form->CheckEcoute->text(), "Écoute continue");
    EXPECT_EQ(form->CheckEcoute->parentWidget(), form->Frame1);
    EXPECT_FALSE(form->CheckEcoute->isChecked());
    EXPECT_FALSE(form->IsListening());
    const QRect place = form->CheckEcoute->geometry();
    EXPECT_TRUE(form->Frame1->rect().contains(place));
    for (QWidget* other : std::initializer_list<QWidget*> {form->cmdRecord, form->cmdStop, form->cmdPlay,
                                                           form->CheckMarlo, form->Label2, form->Label1, form->cmdSave})
        EXPECT_FALSE(place.intersects(other->geometry()))
            << other->metaObject()->className() << " " << other->geometry().x() << "," << other->geometry().y();
}

TEST_F(ListeningTest, TheListeningStateIsTheSixthLineOfConfigIni)
{
    {
        auto form = ListeningForm();
        form->cmdConfigSav->click();
        EXPECT_TRUE(ConfigBytes().ends_with("\r\n378\r\n0\r\n"));
        Tick(*form);
        form->cmdConfigSav->click();
        EXPECT_TRUE(ConfigBytes().ends_with("\r\n378\r\n1\r\n"));
    }
    // Read back at the next start, the panel listens at once.
    auto next = MakeForm();
    GiveInput(*next);
    next->Form_Load();
    EXPECT_TRUE(next->CheckEcoute->isChecked());
    EXPECT_TRUE(next->IsListening());

    // A file of five lines, as an older panel wrote it, is saved back so.
    WriteConfig("a\r\nb\r\nc\r\nd\r\n378\r\n");
    {
        auto form = MakeForm();
        GiveInput(*form);
        form->Form_Load();
        form->cmdConfigSav->click();
        EXPECT_EQ(ConfigBytes(), "a\r\nb\r\nc\r\nd\r\n378\r\n");
        Tick(*form);
        form->cmdConfigSav->click();
        EXPECT_EQ(ConfigBytes(), "a\r\nb\r\nc\r\nd\r\n378\r\n1\r\n");
        Tick(*form);
        form->cmdConfigSav->click();
        EXPECT_EQ(ConfigBytes(), "a\r\nb\r\nc\r\nd\r\n378\r\n0\r\n");
    }

    // Five lines, or anything but 1 in the sixth: not listening.
    for (const char* file : {"a\r\nb\r\nc\r\nd\r\n378\r\n", "a\r\nb\r\nc\r\nd\r\n378\r\n0\r\n",
                             "a\r\nb\r\nc\r\nd\r\n378\r\noui\r\n", "a\r\nb\r\nc\r\nd\r\n378\r\n1 \r\n"}) {
        SCOPED_TRACE(file);
        WriteConfig(file);
        auto form = MakeForm();
        GiveInput(*form);
        form->Form_Load();
        EXPECT_FALSE(form->CheckEcoute->isChecked());
        EXPECT_FALSE(form->IsListening());
    }
}

TEST_F(ListeningTest, ListeningHoldsRecordStopAndSaveDisabledAndTheStatusLineSaysWhatItDoes)
{
    auto form = ListeningForm();
    form->cmdRecord_Click();
    ASSERT_TRUE(form->Capture().OpenWithRecordedSound(QByteArray(4410, '\1')));
    form->CheckMarlo->setChecked(false);
    form->cmdStop_Click(); // Recorded: Stop, Play and Save as enabled
    form->Timer_Timer();
    EXPECT_EQ(form->Label1->text(), " stopped");

    ASSERT_EQ(form->Timer->interval(), 1);
    Tick(*form);
    EXPECT_TRUE(sound->running);
    EXPECT_EQ(form->Timer->interval(), 10) << "the tick is slower while listening";
    EXPECT_FALSE(form->cmdRecord->isEnabled());
    EXPECT_FALSE(form->cmdStop->isEnabled());
    EXPECT_FALSE(form->cmdSave->isEnabled());
    EXPECT_TRUE(form->cmdPlay->isEnabled());
    form->Timer_Timer();
    EXPECT_EQ(form->Label1->text(), " écoute");

    // In the middle of a word: " parole".
    const std::vector<std::int16_t> said = Said("avance");
    Hear({said.begin(), said.begin() + 22050 * 9 / 10});
    form->Timer_Timer();
    EXPECT_EQ(form->Label1->text(), " parole");

    Tick(*form);
    EXPECT_FALSE(sound->running);
    EXPECT_EQ(form->Timer->interval(), 1);
    EXPECT_TRUE(form->cmdRecord->isEnabled());
    EXPECT_TRUE(form->cmdStop->isEnabled());
    EXPECT_TRUE(form->cmdSave->isEnabled());
    EXPECT_TRUE(form->cmdPlay->isEnabled());
    form->Timer_Timer();
    EXPECT_EQ(form->Label1->text(), " stopped");
}

TEST_F(ListeningTest, AnUtteranceRunsTheCycleWithTheSameLinesAndEngineAndNoBox)
{
    auto form = ListeningForm();
    Tick(*form);
    qputenv("FAKE_ENGINE_WORD", "avance");
    const std::vector<std::int16_t> said = Said("avance");
    Hear(said);
    EXPECT_EQ(form->InfoText(),
              kSavedAndChecked
                  + "Fichier reconnu: 'avance'.\r\n"
                    "Ecriture de '5' sur le port parallèle.\r\n"
                    "\r\n");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(PortByte(), 5);
    form->Timer_Timer();
    EXPECT_EQ(form->Label1->text(), " reconnu : avance");
    EXPECT_FALSE(form->cmdRecord->isEnabled()); // still listening after the cycle
    EXPECT_TRUE(form->IsListening());

    // The engine's command line is Stop's.
    const std::string recording = folder / "output.wav";
    EXPECT_EQ(FileText(engineLog), work.path() + "\n" + recording + "\n" + (work / "dictionary.txt") + "\n-d\n");
    // output.wav is the canonical WAV of the word as cut from what was heard:
    // all of the word, a little of the floor around it.
    const auto bytes = FileBytes(recording);
    ASSERT_TRUE(bytes);
    ASSERT_GT(bytes->size(), 44u);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "RIFF");
    std::vector<std::int16_t> cut((bytes->size() - 44) / 2);
    std::memcpy(cut.data(), bytes->data() + 44, 2 * cut.size());
    const auto at = std::search(said.begin(), said.end(), cut.begin(), cut.end());
    ASSERT_NE(at, said.end()) << "output.wav holds sound that was not heard";
    EXPECT_GT(at - said.begin(), 22050 / 4);
    EXPECT_LT(cut.size(), said.size() - 22050 / 2);
}

// An input with a DC offset (-27 dBFS, as cheap microphones and sound
// adapters give) still has each word start its cycle.
TEST_F(ListeningTest, AnInputWithADcOffsetStillStartsACycleForEachWord)
{
    auto form = ListeningForm();
    Tick(*form);
    const struct {
        const char* word;
        int byte;
    } words[] = {{"avance", 5}, {"recule", 10}, {"gauche", 6}, {"avance", 5}, {"recule", 10}};
    int cycles = 0;
    for (const auto& w : words) {
        SCOPED_TRACE(w.word);
        qputenv("FAKE_ENGINE_WORD", w.word);
        SetPortFromOutside(0x81);
        std::vector<std::int16_t> heard = Said(w.word);
        for (std::int16_t& sample : heard)
            sample = static_cast<std::int16_t>(std::clamp(sample + 1500, -32768, 32767));
        Hear(heard);
        cycles = Count(form->InfoText(), "Enregistrement du fichier audio");
        EXPECT_EQ(PortByte(), w.byte);
    }
    EXPECT_EQ(cycles, 5);
}

TEST_F(ListeningTest, AFailedRecognitionIsItsLinesWithoutABoxAndWritesNothing)
{
    auto form = ListeningForm();
    Tick(*form);
    SetPortFromOutside(0x81);
    qputenv("FAKE_ENGINE_WORD", "");
    Hear(Said("recule"));
    EXPECT_EQ(form->InfoText(), kSavedAndChecked + "Erreur: Echec de la reconnaissance vocale.\r\n\r\n");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(PortByte(), 0x81);
    form->Timer_Timer();
    EXPECT_EQ(form->Label1->text(), " mot non reconnu");

    // A word without a line in the voice commands: recognised, nothing written.
    form->SetInfoText({});
    qputenv("FAKE_ENGINE_WORD", "zulu");
    Hear(Said("recule"));
    EXPECT_EQ(form->InfoText(), kSavedAndChecked + "Fichier reconnu: 'zulu'.\r\n");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(PortByte(), 0x81);

    // A configuration error: its line, no box.
    form->SetInfoText({});
    form->TextPathDictionnary->setText(QString::fromStdString(work / "missing.txt"));
    Hear(Said("recule"));
    EXPECT_EQ(form->InfoText(), kSavedAndChecked + "Erreur: Paramètres de configuration incorrectes.\r\n");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ListeningTest, AnEngineRunThatWritesNoVerdictNeverRepeatsThePreviousWord)
{
    // The result file still holds the last word; this engine run leaves it
    // alone (an engine that failed before writing its verdict). Stop's cycle
    // would take the stale word again; listening must not send its byte.
    std::ofstream(work / "output.txt", std::ios::binary) << "avance";
    auto form = ListeningForm();
    Tick(*form);
    SetPortFromOutside(0x81);
    Hear(Said("gauche"));
    EXPECT_EQ(form->InfoText(), kSavedAndChecked + "Erreur: Echec de la reconnaissance vocale.\r\n\r\n");
    EXPECT_EQ(PortByte(), 0x81);
}

// The result file is emptied and read through one descriptor that follows no
// link: a result file that is a link to another file (or a folder) ends the
// cycle before the engine runs, and the other file keeps its text.
TEST_F(ListeningTest, AResultFileThatIsALinkOrAFolderIsNeitherEmptiedNorWrittenThrough)
{
    const std::string result = work / "output.txt";
    const std::string victim = work / "victim.txt";
    const struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"link to another file", [&] { ASSERT_EQ(symlink(victim.c_str(), result.c_str()), 0); }},
        {"folder", [&] { ASSERT_EQ(mkdir(result.c_str(), 0700), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(result);
        std::remove(engineLog.c_str());
        std::ofstream(victim, std::ios::binary) << "the victim's own text";
        c.plant();
        auto form = ListeningForm();
        Tick(*form);
        SetPortFromOutside(0x81);
        qputenv("FAKE_ENGINE_WORD", "recule");
        Hear(Said("recule"));
        EXPECT_EQ(form->InfoText(),
                  kSavedAndChecked + "Erreur: Impossible de vider le fichier de communication '"
                      + QString::fromStdString(result) + "'.\r\n");
        EXPECT_FALSE(EngineRan());
        EXPECT_EQ(FileText(victim), "the victim's own text");
        EXPECT_EQ(PortByte(), 0x81);
        form->Timer_Timer();
        EXPECT_EQ(form->Label1->text(), " erreur du fichier de communication");
        EXPECT_TRUE(messages.empty());
        qunsetenv("FAKE_ENGINE_WORD");
    }
}

TEST_F(ListeningTest, SoundHeardWhileACycleRunsIsDropped)
{
    auto form = ListeningForm();
    Tick(*form);
    qputenv("FAKE_ENGINE_WORD", "gauche");
    qputenv("FAKE_ENGINE_SLEEP_MS", "500");
    // While the engine runs, a whole second word arrives.
    bool heardDuringTheCycle = false;
    DuringTheCycle(*form, [&] {
        EXPECT_EQ(form->ListeningStatusText(), " reconnaissance");
        Hear(Said("droite"));
        heardDuringTheCycle = true;
    });
    Hear(Said("gauche"));
    Hear(Floor(1.0));
    EXPECT_TRUE(heardDuringTheCycle);
    EXPECT_EQ(Count(form->InfoText(), "Enregistrement du fichier audio"), 1);
    EXPECT_EQ(PortByte(), 6);

    // After the cycle, a word is heard again.
    qunsetenv("FAKE_ENGINE_SLEEP_MS");
    qputenv("FAKE_ENGINE_WORD", "recule");
    Hear(Said("recule"));
    EXPECT_EQ(Count(form->InfoText(), "Enregistrement du fichier audio"), 2);
    EXPECT_EQ(PortByte(), 10);
}

TEST_F(ListeningTest, UntickingStopsTheCaptureAtOnceAndACycleUnderWayEndsNormally)
{
    auto form = ListeningForm();
    Tick(*form);
    qputenv("FAKE_ENGINE_WORD", "avance");
    qputenv("FAKE_ENGINE_SLEEP_MS", "400");
    bool stoppedAtOnce = false;
    DuringTheCycle(*form, [&] {
        Tick(*form);
        stoppedAtOnce = !sound->running && !form->IsListening();
    });
    Hear(Said("avance"));
    EXPECT_TRUE(stoppedAtOnce);
    EXPECT_EQ(form->InfoText(),
              kSavedAndChecked
                  + "Fichier reconnu: 'avance'.\r\n"
                    "Ecriture de '5' sur le port parallèle.\r\n"
                    "\r\n");
    EXPECT_TRUE(messages.empty()) << "the cycle heard hands-free stays without a box";
    EXPECT_EQ(PortByte(), 5);
    // The window is back to Record and Stop.
    EXPECT_TRUE(form->cmdRecord->isEnabled());
    form->Timer_Timer();
    EXPECT_EQ(form->Label1->text(), " ");
}

TEST_F(ListeningTest, AnUtteranceWhoseCycleHadNotStartedWhenUntickedIsDropped)
{
    auto form = ListeningForm();
    Tick(*form);
    qputenv("FAKE_ENGINE_WORD", "avance");
    SetPortFromOutside(0x81);
    // The whole word heard in one go: its cycle waits for the event loop.
    const std::vector<std::int16_t> said = Said("avance");
    sound->handler(said);
    Tick(*form);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->InfoText(), "");
    EXPECT_EQ(PortByte(), 0x81);
}

// The window destroyed while it listens, at the worst moments for it: right
// after a cycle set the status line's result (the tick not yet round), and
// with a word heard whose cycle waits for the event loop. Its input's
// teardown delivers a last piece and runs the events; by then the window
// must have stopped listening, its tick must be still and no cycle may run
// (on members already destroyed, the tick read a freed string and the
// cycle a freed utterance).
TEST_F(ListeningTest, AWindowDestroyedWhileListeningStopsFirstAndRunsNoCycleInItsInputsTeardown)
{
    struct Moment {
        const char* name;
        bool cycleFirst; // a whole cycle ends right before
        bool wordWaiting; // a word heard, its cycle not yet run
    };
    for (const Moment& moment : {Moment {"right after a cycle", true, false}, Moment {"a word waiting", false, true},
                                 Moment {"both", true, true}}) {
        SCOPED_TRACE(moment.name);
        std::remove(engineLog.c_str());
        auto form = ListeningForm();
        Tick(*form);
        SetPortFromOutside(0x81);
        if (moment.cycleFirst) {
            qputenv("FAKE_ENGINE_WORD", "zulu"); // a result of its own on the status line
            form->Timer->stop(); // the tick has not come round since
            Hear(Said("recule"));
            ASSERT_EQ(Count(form->InfoText(), "Fichier reconnu: 'zulu'."), 1);
            form->Timer->start();
            std::remove(engineLog.c_str());
        }
        qputenv("FAKE_ENGINE_WORD", "avance");
        if (moment.wordWaiting)
            sound->handler(Said("avance")); // its cycle is queued
        sound->heldAtTeardown = Said("avance");
        const QString labelBefore = form->Label1->text();
        bool stillListening = true;
        bool ticking = true;
        QString labelAfter;
        Form1* window = form.get();
        sound->duringTeardown = [&] {
            stillListening = window->IsListening();
            ticking = window->Timer->isActive();
            labelAfter = window->Label1->text();
        };
        form.reset();
        sound->duringTeardown = {};
        EXPECT_FALSE(stillListening);
        EXPECT_FALSE(ticking);
        EXPECT_EQ(labelAfter, labelBefore) << "the tick ran inside the teardown";
        EXPECT_FALSE(EngineRan()) << "a cycle ran inside the teardown";
        EXPECT_EQ(PortByte(), 0x81);
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(ListeningTest, TheEnginesPauseEndsAtOnceWhileListening)
{
    // The engine waits for a key after a failure; with the panel's standard
    // input open for ever (a panel started from a terminal), a hands-free
    // cycle would hang there. Its input is at its end instead.
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const int savedInput = dup(0);
    dup2(pipeEnds[0], 0);
    auto form = ListeningForm();
    Tick(*form);
    qputenv("FAKE_ENGINE_WORD", "");
    qputenv("FAKE_ENGINE_PAUSE", "1");
    bool gaveUp = false;
    QTimer::singleShot(10000, [&] {
        gaveUp = true;
        close(pipeEnds[1]); // lets a paused engine go
    });
    Hear(Said("stop"));
    dup2(savedInput, 0);
    close(savedInput);
    close(pipeEnds[0]);
    if (!gaveUp)
        close(pipeEnds[1]);
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(form->InfoText(), kSavedAndChecked + "Erreur: Echec de la reconnaissance vocale.\r\n\r\n");
}

TEST_F(ListeningTest, NoSoundInputUnticksTheBoxAndSaysSo)
{
    // No sound server answers (a socket nobody listens on): the box names the cause and the fix.
    const QByteArray savedServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/marlo-no-server");
    sound->refuses = true;
    auto form = ListeningForm();
    Tick(*form);
    if (savedServer.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", savedServer);
    EXPECT_EQ(sound->starts, 1);
    EXPECT_FALSE(form->CheckEcoute->isChecked());
    EXPECT_FALSE(form->IsListening());
    EXPECT_TRUE(form->cmdRecord->isEnabled());
    EXPECT_EQ(form->InfoText(), "Erreur: Aucune entrée son pour l'écoute continue.\r\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Écoute continue");
    EXPECT_TRUE(messages[0].text.startsWith("Aucun serveur de son ne répond")) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains("systemctl --user start pulseaudio"));
}

TEST_F(ListeningTest, StopsCycleStillShowsItsBoxesWhenNotListening)
{
    // Listening ticked and cleared again leaves Stop's cycle as it was.
    auto form = ListeningForm();
    Tick(*form);
    Tick(*form);
    qputenv("FAKE_ENGINE_WORD", "avance");
    StopWithSound(*form);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Le mot 'avance' a été reconnu!");
    EXPECT_EQ(PortByte(), 5);
}

TEST_F(ListeningTest, GivenASinkThePanelWritesTheSameEventLinesAsTheListener)
{
    struct Lines final : listening::EventSink {
        std::vector<std::string> lines;
        void Publish(const std::string& line) override { lines.push_back(line); }
    } sink;
    auto form = ListeningForm();
    form->SetListeningEventSink(&sink);
    Tick(*form);
    qputenv("FAKE_ENGINE_WORD", "avance");
    Hear(Said("avance"));
    qputenv("FAKE_ENGINE_WORD", "");
    Hear(Said("recule"));
    ASSERT_EQ(sink.lines.size(), 3u);
    for (const std::string& line : sink.lines)
        EXPECT_EQ(listening::EventLineError(QByteArray::fromStdString(line)), QString()) << line;
    EXPECT_NE(sink.lines[0].find("\"event\":\"listening\""), std::string::npos);
    EXPECT_NE(sink.lines[1].find("\"byte\":5"), std::string::npos);
    EXPECT_NE(sink.lines[2].find("\"reason\":\"not-recognised\""), std::string::npos);
    EXPECT_EQ(form->InfoText().count("Enregistrement du fichier audio"), 2) << "the panel's lines as without a sink";
    form->SetListeningEventSink(nullptr);
}

} // namespace

namespace {

// The "Écoute" box from the check box's menu: the file's words shown, OK
// writes them beside config.ini with its other lines kept, no control of
// the window moved, and the next start of listening follows them.
TEST_F(ListeningTest, TheListeningBoxWritesListeningIniBesideConfigIniAndTheNextStartFollowsIt)
{
    auto form = ListeningForm();
    const QString path = QFileInfo(form->ConfigurationPath()).dir().filePath("listening.ini");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# mine\nstop_word=stop\narming_window_s=soon\n");
    }
    const auto places = [&form] {
        std::vector<QRect> found;
        for (QWidget* control : form->findChildren<QWidget*>())
            if (control->window() == form.get())
                found.push_back(control->geometry());
        return found;
    };
    const std::vector<QRect> before = places();
    ASSERT_EQ(form->CheckEcoute->actions().size(), 1);
    form->CheckEcoute->actions().front()->trigger();
    auto* box = form->findChild<ListeningSettingsBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Écoute");
    EXPECT_EQ(box->txtStopWord->text(), "stop");
    EXPECT_EQ(box->txtArmingWindow->value(), 5);
    EXPECT_TRUE(box->lblProblem->text().contains("line 3")) << box->lblProblem->text().toStdString();

    box->txtArmingWord->setText("deux mots");
    box->cmdButtons->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(box->isVisible()) << "a word with a space is refused";
    box->txtArmingWord->setText("avance");
    box->txtArmingWindow->setValue(2.5);
    box->cmdButtons->button(QDialogButtonBox::Ok)->click();
    QCoreApplication::processEvents();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              "arming_word=avance\narming_window_s=2.5\nstop_word=stop\nsleep_word=\nwake_word=\n# mine\n");

    EXPECT_EQ(places(), before) << "a control of the window moved";

    Tick(*form);
    ASSERT_TRUE(form->IsListening());
    EXPECT_EQ(form->ListeningStatusText(), " en veille");
}

} // namespace
