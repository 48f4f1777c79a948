// The assistant with real sound: words played into the private daemon's null
// sink are what the default input hears, so each test records the bundled
// spoken words as a user would say them into the microphone.
#include "tests/training-assistant/TrainingTestSupport.h"
#include "tests/support/RunEvents.h"

#include "contracts/WavFormat.h"
#include "training-assistant/EngineRun.h"
#include "desktop-common/TextConventions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <fstream>

using namespace training_assistant;
using testsupport::RunEventsFor;

namespace {

bool IsPlaying(const Form1& form)
{
    return form.Capture() && form.Capture()->Mode() == capture::CaptureMode::Playing;
}

// A steady 440 Hz tone of one second, as the capture's WAV format.
QString ToneFile(const QString& path)
{
    constexpr int kRate = 22050;
    QByteArray samples;
    for (int i = 0; i < kRate; ++i) {
        const auto value = static_cast<qint16>(12000 * std::sin(2 * M_PI * 440 * i / kRate));
        samples.append(static_cast<char>(value & 0xFF));
        samples.append(static_cast<char>((value >> 8) & 0xFF));
    }
    auto little = [](qint64 value, int bytes) {
        QByteArray text;
        for (int i = 0; i < bytes; ++i)
            text.append(static_cast<char>((value >> (8 * i)) & 0xFF));
        return text;
    };
    const QByteArray wav = "RIFF" + little(36 + samples.size(), 4) + "WAVEfmt " + little(16, 4) + little(1, 2)
        + little(1, 2) + little(kRate, 4) + little(2 * kRate, 4) + little(2, 2) + little(16, 2) + "data"
        + little(samples.size(), 4) + samples;
    WriteWhole(path, wav);
    return path;
}

class SoundTest : public AssistantTest {
protected:
    int loudestMeter = 0; // the level meter's highest position while a word played
    int loudestBeforeWord = 0; // and in the silence before it

    void SetUp() override
    {
        AssistantTest::SetUp();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "the private daemon's environment";
    }

    // Plays a recording into the sink, the window's event loop running
    // meanwhile (the capture pulls what it records, the meter follows).
    void PlayIntoSink(const QString& wav)
    {
        QProcess player;
        player.start(QStringLiteral("paplay"), {wav});
        ASSERT_TRUE(player.waitForStarted()) << "paplay did not start";
        while (player.state() != QProcess::NotRunning && !player.waitForFinished(5)) {
            RunEventsFor(5);
            loudestMeter = std::max(loudestMeter, form->LevelMeter->value());
        }
        ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
    }

    // The user's Record, the word said, Stop.
    void Say(const QString& recording)
    {
        form->cmdRecord_Click();
        ASSERT_TRUE(form->cmdStop->isEnabled()) << Messages().toStdString();
        for (int waited = 0; waited < 200; waited += 10) {
            RunEventsFor(10);
            loudestBeforeWord = std::max(loudestBeforeWord, form->LevelMeter->value());
        }
        PlayIntoSink(recording);
        RunEventsFor(250);
        form->cmdStop_Click();
    }

    void Train(const QString& word, const QString& value, const QString& recording)
    {
        AddWord(word, value);
        Say(SamplePath(recording));
        ASSERT_TRUE(form->cmdKeep->isEnabled());
        form->cmdKeep_Click();
        ASSERT_TRUE(messages.empty()) << Messages().toStdString();
        ASSERT_TRUE(form->HasReference(word));
    }
};

TEST_F(SoundTest, ThreeWordsRecordedBecomeTheEnginesOwnReferences)
{
    OpenWindow();
    Train("avance", "5", "references/avance.wav");
    EXPECT_GT(loudestMeter, 50) << "the level meter shows the word";
    EXPECT_LT(loudestBeforeWord, 10) << "and stays down in the silence before it";
    EXPECT_EQ(form->LevelMeter->value(), 0) << "the meter falls back once stopped";
    Train("recule", "&H0A", "references/recule.wav");
    Train("stop", "0", "references/stop.wav");

    QTemporaryDir check;
    for (const char* word : {"avance", "recule", "stop"}) {
        SCOPED_TRACE(word);
        const QByteArray wav = ReadWhole(form->ReferencePath(word, "wav"));
        // The word cut out of its take: a quarter second of sound at least.
        ASSERT_GT(wav.size(), 44 + 22050 / 2) << "more than a quarter second of sound";
        EXPECT_EQ(wav.left(4), "RIFF");
        EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
        // The engine accepts the recording, and makes the very same features of it.
        const QString again = check.filePath(QString::fromLatin1(word) + ".mfc");
        ASSERT_TRUE(MakeFeatures(form->ReferencePath(word, "wav"), again));
        EXPECT_EQ(ReadWhole(again), ReadWhole(form->ReferencePath(word, "mfc")));
    }
    const QString folder = form->Folder();
    EXPECT_EQ(ReadWhole(InFolder("dictionnaire.txt")),
              (folder + "/avance.mfc\r\n" + folder + "/recule.mfc\r\n" + folder + "/stop.mfc\r\n").toLocal8Bit());
    EXPECT_EQ(ReadWhole(InFolder("commandes.txt")), "avance 5\r\nrecule &H0A\r\nstop 0\r\n");
    // Every pair was compared by the engine on the very files kept. (Whether
    // a pair is flagged depends on the silences around the words, which draw
    // the engine's distances together: recule and stop come near 0.5.)
    QList<WordPair> engineDistances;
    for (auto [first, second] : {std::pair {0, 1}, {0, 2}, {1, 2}}) {
        const TovikResult compared = RunTovik({form->ReferencePath(form->Words()[first].word, "mfc"),
                                               form->ReferencePath(form->Words()[second].word, "mfc"), "-c"},
                                              folder);
        const std::optional<double> distance = ComparisonDistance(compared.output);
        ASSERT_TRUE(distance) << compared.output.toStdString();
        engineDistances.append({first, second, *distance});
    }
    const QList<WordPair> expected = AlikePairs(engineDistances);
    ASSERT_EQ(form->AlikeWordPairs().size(), expected.size()) << form->TxtAlike->toPlainText().toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(form->AlikeWordPairs()[i].first, expected[i].first);
        EXPECT_EQ(form->AlikeWordPairs()[i].second, expected[i].second);
        EXPECT_EQ(form->AlikeWordPairs()[i].distance, expected[i].distance);
    }
    EXPECT_TRUE(QDir(folder).entryList({".prise-*"}, QDir::AllEntries | QDir::Hidden).isEmpty())
        << "nothing left aside";

    // Redo: a new take replaces the reference, the former stays until it is kept.
    const QByteArray former = ReadWhole(form->ReferencePath("stop", "mfc"));
    form->SelectWord(2);
    form->cmdRedo_Click();
    RunEventsFor(200);
    PlayIntoSink(SamplePath("tests/stop-m3.wav"));
    form->cmdStop_Click();
    EXPECT_EQ(ReadWhole(form->ReferencePath("stop", "mfc")), former);
    // An engine that fails makes no reference, and the former one stays whole.
    const QByteArray formerWav = ReadWhole(form->ReferencePath("stop", "wav"));
    form->TextEngine->setText("/bin/false");
    form->cmdKeep_Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith("Le moteur n'a pas pu faire la référence de 'stop'."))
        << messages[0].text.toStdString();
    EXPECT_EQ(ReadWhole(form->ReferencePath("stop", "mfc")), former);
    EXPECT_EQ(ReadWhole(form->ReferencePath("stop", "wav")), formerWav);
    form->TextEngine->setText(TovikPath());
    form->cmdPlay_Click();
    EXPECT_TRUE(IsPlaying(*form));
    form->cmdKeep_Click();
    EXPECT_NE(ReadWhole(form->ReferencePath("stop", "mfc")), former);
    EXPECT_TRUE(questions.empty()) << "its own files are replaced without a question";
}

TEST_F(SoundTest, TheTakeIsCutToItsWordWhoseSpanTheMeterShows)
{
    OpenWindow();
    AddWord("gauche", "6");
    Say(SamplePath("references/gauche.wav"));
    ASSERT_TRUE(form->DetectedWord().has_value());
    const endpointer::Word word = *form->DetectedWord();
    const QByteArray take = form->Capture()->Sound();
    const long long takeSamples = take.size() / 2;
    // Said after 200 ms of silence, with 250 ms after it: the word lies inside.
    EXPECT_GT(word.speech.begin, 22050 / 10);
    EXPECT_LT(word.speech.end, takeSamples - 22050 / 10);
    EXPECT_LT(word.cut.begin, word.speech.begin);
    EXPECT_GT(word.cut.end, word.speech.end);
    EXPECT_TRUE(form->LevelMeter->format().startsWith("Mot détecté : ")) << form->LevelMeter->format().toStdString();
    EXPECT_TRUE(form->LevelMeter->styleSheet().contains("qlineargradient"));

    // What is kept is that cut, sample for sample.
    form->cmdKeep_Click();
    ASSERT_TRUE(messages.empty()) << Messages().toStdString();
    const QByteArray kept = ReadWhole(form->ReferencePath("gauche", "wav"));
    EXPECT_EQ(kept.mid(44), take.mid(2 * word.cut.begin, 2 * word.cut.Length()));

    // A new take clears the span until it is stopped.
    form->cmdRecord_Click();
    EXPECT_FALSE(form->DetectedWord().has_value());
    EXPECT_EQ(form->LevelMeter->format(), "Niveau");
    RunEventsFor(400);
    form->cmdStop_Click();
    EXPECT_FALSE(form->DetectedWord().has_value()) << "silence alone holds no word";
    EXPECT_EQ(form->LevelMeter->format(), "Aucun mot détecté");
}

TEST_F(SoundTest, TheSameWordRecordedUnderTwoNamesIsFlagged)
{
    OpenWindow();
    Train("avance", "5", "references/avance.wav");
    Train("marche", "6", "tests/avance-slow.wav");
    Train("recule", "1", "references/recule.wav");
    ASSERT_EQ(form->AlikeWordPairs().size(), 1) << form->TxtAlike->toPlainText().toStdString();
    EXPECT_EQ(form->AlikeWordPairs()[0].first, 0);
    EXPECT_EQ(form->AlikeWordPairs()[0].second, 1);
    EXPECT_LE(form->AlikeWordPairs()[0].distance, 0.5);
    EXPECT_TRUE(form->TxtAlike->toPlainText().contains("'avance' et 'marche' (distance "))
        << form->TxtAlike->toPlainText().toStdString();
    EXPECT_TRUE(form->TxtAlike->toPlainText().contains("ces deux mots se ressemblent"));
}

TEST_F(SoundTest, ATriedWordIsRecognisedAndThePanelIsConfiguredForIt)
{
    OpenWindow();
    Train("avance", "5", "references/avance.wav");
    Train("recule", "&H0A", "references/recule.wav");
    Train("stop", "0", "references/stop.wav");
    const QString folder = form->Folder();
    QTemporaryDir check;

    struct Case {
        const char* said;
        const char* recognised; // empty: nothing
        const char* sent; // the value the panel would send
        // (a steady tone, far from any word: the words themselves come close
        // to one another once both sides carry a recording's silences)
    };
    const QString tone = ToneFile(check.filePath("tone.wav"));
    const Case cases[] = {{"tests/avance-m3.wav", "avance", "5 (octet 5)"},
                          {"tests/recule-m3.wav", "recule", "&H0A (octet 10)"},
                          {"", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        Say(*c.said ? SamplePath(c.said) : tone);
        form->cmdTry_Click();
        EXPECT_EQ(form->TriedWord(), c.recognised) << form->TxtTry->toPlainText().toStdString();
        const QStringList lines = form->TxtTry->toPlainText().split(u'\n');
        ASSERT_EQ(lines.size(), 5) << form->TxtTry->toPlainText().toStdString();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(lines[i].startsWith("Fichier " + folder + "/")) << lines[i].toStdString();
        if (*c.recognised) {
            EXPECT_TRUE(lines[3].startsWith(QStringLiteral("File recognized: '%1' - DTW value: ").arg(c.recognised)));
            EXPECT_EQ(lines[4],
                      QStringLiteral("Mot reconnu : '%1'. Marlo enverrait la valeur %2 sur le port.")
                          .arg(c.recognised, c.sent));
        } else {
            EXPECT_EQ(lines[3], "No file recognized!");
            EXPECT_TRUE(lines[4].startsWith("Aucun mot reconnu"));
        }
    }
    EXPECT_FALSE(QFile::exists(InFolder("output.txt"))) << "trying touches nothing of the panel's";

    QTemporaryDir panel;
    WriteWhole(panel.filePath("Marlo"), "");
    form->TextPanel->setText(panel.filePath("Marlo"));
    form->cmdUsePanel_Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, MessageIcon::Information) << messages[0].text.toStdString();

    // The panel's cycle from its five lines: a word said and saved as the
    // panel saves it, the engine in the result file's folder, its verdict.
    std::ifstream configuration(panel.filePath("config.ini").toStdString(), std::ios::binary);
    std::string lines[5];
    for (std::string& line : lines)
        ASSERT_TRUE(ReadTextLine(configuration, line));
    EXPECT_EQ(QString::fromStdString(lines[0]), TovikPath());
    EXPECT_EQ(lines[4], "378") << "no former configuration: the panel's default address";
    EXPECT_EQ(ReadWhole(QString::fromStdString(lines[3])), ReadWhole(InFolder("commandes.txt")));
    Say(SamplePath("tests/recule-m3.wav"));
    const QString recording = panel.filePath("output.wav");
    ASSERT_NE(form->Capture(), nullptr);
    ASSERT_TRUE(form->Capture()->Save(recording));
    const QString resultFile = QString::fromStdString(lines[2]);
    const TovikResult engine =
        RunTovik({recording, QString::fromStdString(lines[1]), "-d"}, QFileInfo(resultFile).absolutePath());
    EXPECT_EQ(ReadWhole(resultFile), "recule") << engine.output.toStdString();
}

} // namespace

namespace {

// The assistant making references for the room engine: every Keep adds a
// take (WORD.1.ref, WORD.2.ref ...), the dictionary lists them all, the
// alike pairs follow Oreille's own rule, a tried word is recognised and the
// panel is configured with Oreille.
TEST_F(SoundTest, TheRoomEngineGetsTakesOfEveryWord)
{
    OpenWindow();
    form->TextEngine->setText(QStringLiteral(OREILLE_PATH));
    const char* const words[] = {"avance", "recule", "stop"};
    const char* const values[] = {"5", "10", "0"};
    for (int w = 0; w < 3; ++w) {
        SCOPED_TRACE(words[w]);
        Train(words[w], values[w], QStringLiteral("references/%1.wav").arg(words[w]));
        EXPECT_EQ(form->GridWords->item(w, 3)->text(), "1 prise : encore une");
        Say(SamplePath(QStringLiteral("tests/%1-slow.wav").arg(words[w])));
        form->cmdKeep_Click();
        ASSERT_TRUE(messages.empty()) << Messages().toStdString();
        EXPECT_EQ(form->GridWords->item(w, 3)->text(), "prête (2 prises)");
        for (const char* take : {"1", "2"}) {
            const QByteArray reference =
                ReadWhole(form->ReferencePath(QStringLiteral("%1.%2").arg(words[w], take), "ref"));
            EXPECT_EQ(reference.left(6), "ORLREF") << "Oreille's own reference, take " << take;
            EXPECT_TRUE(QFile::exists(form->ReferencePath(QStringLiteral("%1.%2").arg(words[w], take), "wav")));
        }
        EXPECT_FALSE(QFile::exists(form->ReferencePath(words[w], "mfc")));
    }
    const QString folder = form->Folder();
    QByteArray dictionary;
    for (const char* word : words)
        for (const char* take : {"1", "2"})
            dictionary += (folder + "/" + word + "." + take + ".ref\r\n").toLocal8Bit();
    EXPECT_EQ(ReadWhole(InFolder("dictionnaire.txt")), dictionary);
    EXPECT_TRUE(form->AlikeWordPairs().isEmpty()) << form->TxtAlike->toPlainText().toStdString();

    // Tried: the other voice of a word is recognised through the takes.
    Say(SamplePath("tests/recule-m3.wav"));
    form->cmdTry_Click();
    EXPECT_EQ(form->TriedWord(), "recule") << form->TxtTry->toPlainText().toStdString();

    // Refused: the user reads the nearest word and the threshold it missed,
    // not the other engine's fixed one.
    QTemporaryDir tones;
    Say(ToneFile(tones.filePath("tone.wav")));
    form->cmdTry_Click();
    EXPECT_EQ(form->TriedWord(), "");
    EXPECT_TRUE(form->TxtTry->toPlainText().contains(
        QRegularExpression("\\nAucun mot reconnu : le mot le plus proche, '[a-z]+' \\([0-9.]+\\), "
                           "n'atteint pas son seuil de [0-9.]+\\.$")))
        << form->TxtTry->toPlainText().toStdString();

    // The same word under a second name: its takes are nearer the first
    // word's than Oreille's rule allows.
    Train("marche", "6", "tests/avance-m3.wav");
    Say(SamplePath("tests/avance-f2-fast.wav"));
    form->cmdKeep_Click();
    bool flagged = false;
    for (const WordPair& pair : form->AlikeWordPairs())
        flagged = flagged || (pair.first == 0 && pair.second == 3);
    EXPECT_TRUE(flagged) << form->TxtAlike->toPlainText().toStdString();

    QTemporaryDir panel;
    WriteWhole(panel.filePath("Marlo"), "");
    form->TextPanel->setText(panel.filePath("Marlo"));
    messages.clear();
    form->cmdUsePanel_Click();
    std::ifstream configuration(panel.filePath("config.ini").toStdString(), std::ios::binary);
    std::string engine;
    ASSERT_TRUE(ReadTextLine(configuration, engine));
    EXPECT_EQ(engine, OREILLE_PATH);
}

// "Tester" hands-free: words said one after another into the microphone are
// each judged, without a click per word, and the test ends on its button.
TEST_F(SoundTest, TesterJudgesEachWordSaidIntoTheMicrophone)
{
    QByteArray commands;
    for (const char* word : {"avance", "recule", "stop"}) {
        for (const auto& [take, recording] :
             {std::pair(1, QStringLiteral("references/%1.wav")), std::pair(2, QStringLiteral("tests/%1-slow.wav"))}) {
            const QString stem = InFolder(QStringLiteral("%1.%2").arg(word).arg(take));
            ASSERT_TRUE(QFile::copy(SamplePath(recording.arg(word)), stem + ".wav"));
            ASSERT_TRUE(
                RunEngine(OREILLE_PATH, {stem + ".wav", stem + ".ref", "-s"}, vocabulary.path()).EndedNormally());
        }
        commands += QByteArray(word) + " 1\r\n";
    }
    WriteWhole(InFolder("commandes.txt"), commands);
    OpenWindow();
    form->TextEngine->setText(QStringLiteral(OREILLE_PATH));
    form->cmdOpenFolder_Click();
    // Two words with a pause between them and after them, in one recording.
    const QByteArray pause(2 * 22050 * 8 / 10, '\0');
    const QByteArray sound = ReadWhole(SamplePath("tests/recule-m3.wav")).mid(44) + pause
        + ReadWhole(SamplePath("tests/stop-m3.wav")).mid(44) + pause;
    const auto header = contracts::CanonicalWavHeader(static_cast<std::uint32_t>(sound.size()));
    QTemporaryDir scratch;
    WriteWhole(scratch.filePath("words.wav"),
               QByteArray(reinterpret_cast<const char*>(header.data()), static_cast<qsizetype>(header.size())) + sound);

    form->cmdTest_Click();
    ASSERT_EQ(form->cmdTest->text(), "Arrêter le test") << Messages().toStdString();
    EXPECT_FALSE(form->cmdRecord->isEnabled());
    RunEventsFor(1000);
    PlayIntoSink(scratch.filePath("words.wav"));
    RunEventsFor(500);
    const QString shown = form->TxtTry->toPlainText();
    EXPECT_TRUE(shown.contains("\n1. 'recule' : distance ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\n2. 'stop' : distance ")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("\n3. ")) << shown.toStdString();
    ASSERT_TRUE(form->LastTestDecision());
    EXPECT_TRUE(form->LastTestDecision()->accepted);
    form->cmdTest_Click();
    EXPECT_EQ(form->cmdTest->text(), "Tester");
    EXPECT_TRUE(form->cmdRecord->isEnabled());
    EXPECT_FALSE(QFile::exists(InFolder("output.txt")));
}

} // namespace
