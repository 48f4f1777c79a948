// Continuous listening for real: recordings played into the private sound
// server's null sink are what the panel's default input hears; the real
// engine recognises each word the endpointer cuts, and its byte lands on
// the simulated port. The references are made through the same path: each
// word said alone with listening on, its output.wav made a feature file with
// `Tovik WORD.wav WORD.mfc -s`.
#include "tests/panel/PanelFixture.h"

#include "panel/DemoDriver.h"
#include "tests/support/WordEnds.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace panel;

namespace {

const std::string kRecordings = RECORDINGS_DIR;
const std::string kReferences = REFERENCES_DIR; // made once, by the first test
constexpr unsigned char kUntouched = 0xAA; // put back after every byte seen
constexpr int kCycleTimeMs = 3000; // time enough for the last word's cycle

struct Command {
    std::string word;
    int value = 0;
};

std::vector<Command> Vocabulary()
{
    std::vector<Command> commands;
    std::ifstream file(kRecordings + "/commandes.txt", std::ios::binary);
    Command command;
    while (file >> command.word >> command.value)
        commands.push_back(command);
    return commands;
}

using test_support::WordEndsMs;

struct Written {
    int value;
    double atMs; // from the start of the playback
    Form1::ListeningTimings stages;
};

class LiveListeningTest : public PanelTest {
protected:
    TempDir work;

    void SetUp() override
    {
        PanelTest::SetUp();
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }

    std::unique_ptr<Form1> ConfiguredForm()
    {
        std::ofstream(work / "output.txt");
        std::ofstream(work / "commandes.txt", std::ios::binary) << FileText(kRecordings + "/commandes.txt");
        auto form = LoadedForm();
        form->TextPathMarlo->setText(TOVIK);
        form->TextPathDictionnary->setText(QString::fromStdString(work / "dictionary.txt"));
        form->TextPathOutputFile->setText(QString::fromStdString(work / "output.txt"));
        form->TextPathCommandVocale->setText(QString::fromStdString(work / "commandes.txt"));
        return form;
    }

    int Cycles(const Form1& form) const
    {
        return static_cast<int>(form.InfoText().count("Enregistrement du fichier audio"));
    }

    // Plays a recording into the sink while the window runs; every byte the
    // panel writes meanwhile (and up to kCycleTimeMs after, or until `done`
    // says so) is noted and the port put back to kUntouched.
    std::vector<Written> Play(Form1& form, const std::string& wav, const std::function<bool()>& done = {})
    {
        std::vector<Written> written;
        SetPortFromOutside(kUntouched);
        QProcess player;
        player.start(QStringLiteral("paplay"), {QString::fromStdString(wav)});
        EXPECT_TRUE(player.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer afterEnd;
        while (!afterEnd.isValid() || afterEnd.elapsed() < kCycleTimeMs) {
            RunEventsFor(2);
            if (!afterEnd.isValid() && player.state() == QProcess::NotRunning)
                afterEnd.start();
            if (afterEnd.isValid() && done && done())
                break;
            const std::optional<int> byte = PortByte();
            if (byte && *byte != kUntouched) {
                written.push_back(
                    {*byte, static_cast<double>(clock.nsecsElapsed()) / 1e6, form.LastListeningTimings()});
                SetPortFromOutside(kUntouched);
            }
        }
        player.waitForFinished();
        EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
        return written;
    }

    // The references through the listening path itself: each word said
    // alone, with no dictionary yet (the cycle stops at the configuration
    // check, after writing output.wav).
    void MakeReferences(Form1& form)
    {
        std::string dictionary;
        for (const Command& command : Vocabulary()) {
            const int before = Cycles(form);
            Play(form, kRecordings + "/said/" + command.word + ".wav",
                 [&] { return Cycles(form) > before && !form.CycleRunning(); });
            RunEventsFor(300); // the floor after the word: nothing more is heard
            ASSERT_EQ(Cycles(form), before + 1) << command.word << " was not heard as one word";
            const std::string wav = kReferences + "/" + command.word + ".wav";
            const std::string mfc = kReferences + "/" + command.word + ".mfc";
            QFile::remove(QString::fromStdString(wav));
            ASSERT_TRUE(QFile::copy(form.RecordingPath(), QString::fromStdString(wav)));
            QProcess engine;
            engine.setStandardInputFile(QProcess::nullDevice());
            engine.start(TOVIK, {QString::fromStdString(wav), QString::fromStdString(mfc), "-s"});
            ASSERT_TRUE(engine.waitForFinished(30000));
            ASSERT_TRUE(std::ifstream(mfc).good()) << engine.readAllStandardOutput().toStdString();
            dictionary += mfc + "\n";
        }
        std::ofstream(kReferences + "/dictionary.txt", std::ios::binary) << dictionary;
    }

    // Listening, the dictionary of the references made by the first test.
    std::unique_ptr<Form1> ListeningForm()
    {
        auto form = ConfiguredForm();
        form->TextPathDictionnary->setText(QString::fromStdString(kReferences + "/dictionary.txt"));
        form->CheckEcoute->click();
        EXPECT_TRUE(form->IsListening());
        RunEventsFor(300); // the input is running
        return form;
    }
};

TEST_F(LiveListeningTest, ReferencesAreMadeThroughTheListeningPath)
{
    auto form = ConfiguredForm();
    form->TextPathDictionnary->setText(QString::fromStdString(work / "none-yet.txt"));
    form->CheckEcoute->click();
    ASSERT_TRUE(form->IsListening());
    RunEventsFor(300);
    ASSERT_NO_FATAL_FAILURE(MakeReferences(*form));
    EXPECT_TRUE(messages.empty());
}

TEST_F(LiveListeningTest, TenCommandsWithPausesWriteTheirTenBytesInOrder)
{
    auto form = ListeningForm();
    const std::string wav = kRecordings + "/commands.wav";
    const std::vector<Written> written = Play(*form, wav);
    const std::vector<Command> commands = Vocabulary();
    std::vector<int> expected, got;
    for (const Command& command : commands)
        expected.push_back(command.value);
    for (const Written& w : written)
        got.push_back(w.value);
    EXPECT_EQ(got, expected) << form->InfoText().toStdString();
    EXPECT_TRUE(messages.empty());

    // From the end of each word (as played) to its byte on the port, and the
    // stages inside the panel. The playback's own latency is included.
    const std::vector<double> ends = WordEndsMs(wav);
    std::printf("hands-free latency, end of word to byte on the port (playback latency included):\n");
    for (std::size_t i = 0; i < written.size() && i < ends.size() && i < commands.size(); ++i)
        std::printf(
            "  %-8s %6.0f ms  (hangover %3.0f ms, output.wav %4.1f ms, engine %5.1f ms, verdict+port %4.1f ms)\n",
            commands[i].word.c_str(), written[i].atMs - ends[i], written[i].stages.hangoverMs, written[i].stages.saveMs,
            written[i].stages.engineMs, written[i].stages.portMs);
}

TEST_F(LiveListeningTest, ACoughOrAClickBeforeACommandWritesTheCommandsByteOnly)
{
    auto form = ListeningForm();
    for (const auto& [file, value] : {std::pair<const char*, int> {"cough-command.wav", 5}, {"click-command.wav", 9}}) {
        SCOPED_TRACE(file);
        const std::vector<Written> written = Play(*form, kRecordings + "/" + file);
        ASSERT_EQ(written.size(), 1u) << form->InfoText().toStdString();
        EXPECT_EQ(written[0].value, value);
    }
    EXPECT_TRUE(messages.empty());
}

// Babble that starts while commands are said, 20 dB under them: from two
// seconds after it starts every command is heard as an utterance of its own
// and run through the engine; each byte written is a command's, in the
// order said, and the babble writes none. (How many the engine recognises
// under babble with references made in a quiet room is its own matter: the
// test prints it.)
TEST_F(LiveListeningTest, CommandsOverBabbleAreHeardFromTwoSecondsOn)
{
    auto form = ListeningForm();
    const std::string name = kRecordings + "/babble-commands";
    long long onset = -1;
    std::ifstream(name + "-onset.txt") >> onset;
    ASSERT_GE(onset, 0);
    std::map<std::string, int> values;
    for (const Command& command : Vocabulary())
        values[command.word] = command.value;
    std::ifstream labels(name + "-labels.txt");
    std::string word;
    long long begin = 0, end = 0;
    std::vector<int> said;
    std::size_t fromTwoSeconds = 0;
    while (labels >> word >> begin >> end) {
        said.push_back(values.at(word));
        fromTwoSeconds += begin >= onset + 2 * 22050 ? 1 : 0;
    }
    ASSERT_GT(fromTwoSeconds, 10u);

    const std::vector<Written> written = Play(*form, name + ".wav");
    const auto heard = static_cast<std::size_t>(Cycles(*form));
    EXPECT_GE(heard, fromTwoSeconds) << form->InfoText().toStdString();
    EXPECT_LE(heard, said.size()) << form->InfoText().toStdString();
    auto next = said.begin();
    for (const Written& w : written) {
        next = std::find(next, said.end(), w.value);
        ASSERT_NE(next, said.end()) << "byte " << w.value << " is no command said, or out of order";
        ++next;
    }
    EXPECT_TRUE(messages.empty());
    std::printf("commands over babble: %zu commands said, %zu of them from 2 s after it starts; %zu utterances "
                "heard, %zu bytes written\n",
                said.size(), fromTwoSeconds, heard, written.size());
}

class Background : public LiveListeningTest, public testing::WithParamInterface<const char*> { };

TEST_P(Background, AMinuteOfItWritesNothing)
{
    auto form = ListeningForm();
    const std::vector<Written> written = Play(*form, kRecordings + "/" + GetParam() + ".wav");
    EXPECT_TRUE(written.empty()) << form->InfoText().toStdString();
    EXPECT_TRUE(messages.empty());
    std::printf("%s: %d utterances heard in a minute, %zu bytes written\n", GetParam(), Cycles(*form), written.size());
}

INSTANTIATE_TEST_SUITE_P(Live, Background, testing::Values("floor", "music", "babble"),
                         [](const testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

} // namespace
