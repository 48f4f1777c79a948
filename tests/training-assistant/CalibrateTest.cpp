// "Tester" and "Calibrer" on a vocabulary of Oreille's, the window headless:
// sound fed as the input would deliver it, the engine run for real. Ordinary
// talk is stood in for by the bundled words played backwards: speech-like,
// none of the commands, and taken for one by the looser strictness levels.
#include "training-assistant/Calibration.h"

#include "contracts/StrictnessFile.h"
#include "contracts/WavFormat.h"
#include "tests/training-assistant/TrainingTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

const char* const kWords[] = {"avance", "recule", "gauche", "droite", "stop"};

using Samples = std::vector<std::int16_t>;

Samples WavSamples(const QString& path)
{
    const QByteArray bytes = ReadWhole(path);
    Samples samples;
    for (qsizetype at = contracts::kWavHeaderBytes; at + 1 < bytes.size(); at += 2)
        samples.push_back(static_cast<std::int16_t>((static_cast<unsigned char>(bytes[at + 1]) << 8)
                                                    | static_cast<unsigned char>(bytes[at])));
    return samples;
}

QByteArray Bytes(const Samples& samples)
{
    QByteArray bytes;
    for (const std::int16_t sample : samples) {
        bytes.append(static_cast<char>(sample & 0xff));
        bytes.append(static_cast<char>((sample >> 8) & 0xff));
    }
    return bytes;
}

// A room's steady hiss, about 50 dB under full scale, the same every run:
// `count` samples of it...
Samples RoomNoiseSamples(std::size_t count, unsigned seed)
{
    Samples noise(count);
    for (std::int16_t& sample : noise) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(static_cast<int>((seed >> 16) % 201) - 100);
    }
    return noise;
}

// ...or as many as last `seconds`.
Samples RoomNoise(double seconds, unsigned seed = 7)
{
    return RoomNoiseSamples(static_cast<std::size_t>(seconds * contracts::kWavSampleRate), seed);
}

// The recordings in turn, each followed by a pause, over the room's noise.
Samples Spoken(const std::vector<Samples>& words, double pauseSeconds = 0.7)
{
    Samples sound = RoomNoise(pauseSeconds, 3);
    for (const Samples& word : words) {
        sound.insert(sound.end(), word.begin(), word.end());
        const Samples pause = RoomNoise(pauseSeconds, static_cast<unsigned>(sound.size()));
        sound.insert(sound.end(), pause.begin(), pause.end());
    }
    const Samples hiss = RoomNoiseSamples(sound.size(), 11);
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<std::int16_t>(std::clamp(sound[i] + hiss[i] / 2, -32768, 32767));
    return sound;
}

Samples Backwards(const QString& sample)
{
    Samples samples = WavSamples(SamplePath(sample));
    std::reverse(samples.begin(), samples.end());
    return samples;
}

// A share of a recording: [from, to) in tenths of its length.
Samples Part(const QString& sample, int fromTenth, int toTenth)
{
    const Samples samples = WavSamples(SamplePath(sample));
    return Samples(
        samples.begin() + static_cast<std::ptrdiff_t>(samples.size() * static_cast<std::size_t>(fromTenth) / 10),
        samples.begin() + static_cast<std::ptrdiff_t>(samples.size() * static_cast<std::size_t>(toTenth) / 10));
}

// Talk without the commands: words played backwards and pieces of words,
// some of which the loosest level takes for a command.
std::vector<Samples> Talk()
{
    return {Backwards("tests/recule-slow.wav"),   Backwards("tests/avance-m3.wav"),
            Backwards("tests/gauche-slow.wav"),   Part("tests/recule-m3.wav", 0, 6),
            Part("tests/recule-slow.wav", 4, 10), Backwards("tests/droite-slow.wav")};
}

QByteArray CanonicalWav(const Samples& samples)
{
    const auto header = contracts::CanonicalWavHeader(static_cast<std::uint32_t>(2 * samples.size()));
    return QByteArray(reinterpret_cast<const char*>(header.data()), static_cast<qsizetype>(header.size()))
        + Bytes(samples);
}

TEST(Calibration, TalkIsCutIntoItsUtterancesOverTheRoomsFloor)
{
    const QByteArray room = Bytes(RoomNoise(3.0));
    EXPECT_EQ(TalkUtterances(room, Bytes(Spoken(Talk()))).size(), 6);
    EXPECT_TRUE(TalkUtterances(room, Bytes(RoomNoise(5.0, 99))).isEmpty()) << "the room alone is no talk";
    EXPECT_TRUE(TalkUtterances(room, {}).isEmpty());
}

TEST(Calibration, TheLoosestLevelThatMeetsBothIsChosen)
{
    struct Case {
        const char* what;
        LevelTable table; // {talk accepted, takes refused} at levels 1..5
        int chosen;
        bool meetsBoth;
    };
    const Case cases[] = {
        {"talk refused from level 3", {{{4, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 1}}}, 3, true},
        {"talk refused everywhere: the loosest", {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 2}}}, 1, true},
        {"takes lost before the talk is refused: fewest faults", {{{5, 0}, {3, 0}, {1, 0}, {0, 3}, {0, 4}}}, 3, false},
        {"equal faults: the stricter", {{{3, 0}, {2, 0}, {1, 1}, {1, 1}, {0, 3}}}, 4, false},
        {"talk taken at every level: the strictest", {{{9, 0}, {8, 0}, {6, 0}, {4, 0}, {2, 0}}}, 5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChosenStrictness(c.table), c.chosen) << c.what;
        EXPECT_EQ(StrictnessMeetsBoth(c.table, c.chosen), c.meetsBoth) << c.what;
    }
}

// A vocabulary of the five bundled words, two takes each, made by Oreille.
class CalibrateTest : public AssistantTest {
protected:
    void SetUp() override
    {
        AssistantTest::SetUp();
        QByteArray commands;
        int value = 1;
        for (const char* word : kWords) {
            const QString name = QString::fromLatin1(word);
            MakeTake(name, 1, "references/" + name + ".wav");
            MakeTake(name, 2, "tests/" + name + "-slow.wav");
            commands += name.toLatin1() + " " + QByteArray::number(value++) + "\r\n";
        }
        WriteWhole(InFolder("commandes.txt"), commands);
        form = std::make_unique<Form1>(state.path());
        form->TextFolder->setText(vocabulary.path());
        form->Form_Load();
        form->TextEngine->setText(QStringLiteral(OREILLE_PATH));
        form->cmdOpenFolder_Click();
        ASSERT_EQ(form->Folder(), QDir(vocabulary.path()).canonicalPath());
    }

    void MakeTake(const QString& word, int take, const QString& recording)
    {
        const QString stem = InFolder(word + "." + QString::number(take));
        ASSERT_TRUE(QFile::copy(SamplePath(recording), stem + ".wav"));
        const EngineRun made =
            RunEngine(QStringLiteral(OREILLE_PATH), {stem + ".wav", stem + ".ref", "-s"}, vocabulary.path());
        ASSERT_TRUE(made.EndedNormally()) << made.output.toStdString();
    }

    // Fed in pieces of about 50 ms (whole samples), as the input hands its sound over.
    void Hear(const Samples& sound)
    {
        const QByteArray bytes = Bytes(sound);
        for (qsizetype at = 0; at < bytes.size(); at += 2204)
            form->TestSamples_Arrived(bytes.mid(at, 2204));
    }

    void KeepCalibrationRecordings(const Samples& room, const Samples& talk)
    {
        WriteWhole(InFolder(kCalibrationRoomName), CanonicalWav(room));
        WriteWhole(InFolder(kCalibrationTalkName), CanonicalWav(talk));
    }

    QStringList TestLines() const
    {
        QStringList lines = form->TxtTry->toPlainText().split(u'\n');
        lines.removeIf([](const QString& line) { return line.isEmpty() || !line.front().isDigit(); });
        return lines;
    }

    QString Strictness() const { return QString::fromLatin1(ReadWhole(InFolder("strictness.txt"))); }
};

// Each word heard shows the engine's decision: the best word, its distance,
// its margin over the next word, the threshold; nothing of the panel's is
// written.
TEST_F(CalibrateTest, TesterShowsTheDecisionOfEachWordHeard)
{
    // Without a sound server the input cannot start, and Tester says so (the
    // dictionary is written first); the sound is then fed by hand.
    form->cmdTest_Click();
    EXPECT_TRUE(Messages().contains("L'enregistrement n'a pas pu commencer")) << Messages().toStdString();
    ASSERT_TRUE(QFile::exists(InFolder("dictionnaire.txt")));
    // Like hands-free listening, the endpointer first learns the room's
    // floor: a sound longer than a command is background.
    Hear(RoomNoise(3.0));
    EXPECT_TRUE(TestLines().isEmpty());
    Hear(Spoken({WavSamples(SamplePath("tests/avance-m3.wav")), Backwards("tests/gauche-m3.wav"),
                 WavSamples(SamplePath("tests/stop-m3.wav"))}));
    const QStringList lines = TestLines();
    ASSERT_EQ(lines.size(), 3) << form->TxtTry->toPlainText().toStdString() << "|" << Messages().toStdString();
    EXPECT_TRUE(lines[0].startsWith("1. 'avance' : distance ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("2. '")) << lines[1].toStdString();
    ASSERT_TRUE(form->LastTestDecision());
    const contracts::EngineDecision& stop = *form->LastTestDecision();
    EXPECT_EQ(stop.word, "stop");
    EXPECT_EQ(stop.accepted, stop.distance <= stop.threshold);
    EXPECT_EQ(lines[2],
              QStringLiteral("3. 'stop' : distance %1, marge %2 sur '%3', seuil %4 : %5")
                  .arg(QString::number(stop.distance, 'f', 5),
                       QString::number(stop.otherDistance - stop.distance, 'f', 5),
                       QString::fromStdString(stop.otherWord), QString::number(stop.threshold, 'f', 5),
                       stop.accepted ? QStringLiteral("accepté") : QStringLiteral("refusé")));
    EXPECT_FALSE(QFile::exists(InFolder("output.txt"))) << "the panel's result file is left alone";
    EXPECT_FALSE(QFile::exists(InFolder("strictness.txt")));
    EXPECT_TRUE(form->LabelSafe->text().contains("aucun port"));
}

// From the kept recordings: the loosest level at which no piece of talk is
// taken for a command and every take is still its own word, written beside
// the dictionary, with the counts before and after.
TEST_F(CalibrateTest, CalibrerSetsTheLoosestStrictnessThatRefusesTheTalk)
{
    EXPECT_FALSE(form->cmdRecalibrate->isEnabled()) << "no calibration recorded yet";
    KeepCalibrationRecordings(RoomNoise(3.0), Spoken(Talk()));
    form->cmdOpenFolder_Click();
    ASSERT_TRUE(form->cmdRecalibrate->isEnabled());
    form->cmdRecalibrate_Click();
    ASSERT_TRUE(form->LastCalibration()) << form->LabelCalibration->text().toStdString() << Messages().toStdString();
    const LevelTable& table = *form->LastCalibration();
    for (int level = 2; level <= 5; ++level) { // the engine's promise, seen on this talk
        EXPECT_LE(table[level - 1].talkAccepted, table[level - 2].talkAccepted) << level;
        EXPECT_GE(table[level - 1].takesRefused, table[level - 2].takesRefused) << level;
    }
    ASSERT_GT(table[0].talkAccepted, 0) << "this talk has pieces the loosest level takes for commands";
    const int chosen = ChosenStrictness(table);
    EXPECT_GT(chosen, 1);
    EXPECT_EQ(Strictness(), QString::fromStdString(contracts::StrictnessText(chosen)));
    EXPECT_EQ(form->LabelStrictness->text(),
              QStringLiteral("Sévérité : %1 (de 1, la plus tolérante, à 5)").arg(chosen));
    const QString result = form->LabelCalibration->text();
    EXPECT_TRUE(result.contains(QStringLiteral("sur 6 : avant (sévérité 3) %1, après (sévérité %2) %3.")
                                    .arg(table[2].talkAccepted)
                                    .arg(chosen)
                                    .arg(table[chosen - 1].talkAccepted)))
        << result.toStdString();
    EXPECT_EQ(result.contains("Attention"), !StrictnessMeetsBoth(table, chosen)) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("Vos prises reconnues comme leur mot, sur 10"))) << result.toStdString();
    EXPECT_FALSE(QFile::exists(InFolder("output.txt")));

    // Again on the same recordings: the file's level is now the one before.
    form->cmdRecalibrate_Click();
    EXPECT_TRUE(form->LabelCalibration->text().contains(
        QStringLiteral("avant (sévérité %1) %2").arg(chosen).arg(table[chosen - 1].talkAccepted)))
        << form->LabelCalibration->text().toStdString();
}

TEST_F(CalibrateTest, ACancelledCalibrationChangesNothing)
{
    KeepCalibrationRecordings(RoomNoise(3.0), Spoken(Talk()));
    WriteWhole(InFolder("strictness.txt"), "2\r\n");
    form->cmdOpenFolder_Click();
    QTimer::singleShot(0, form.get(), [this] { form->cmdCalibrateCancel_Click(); });
    form->cmdRecalibrate_Click();
    EXPECT_FALSE(form->LastCalibration());
    EXPECT_EQ(Strictness(), "2\r\n");
    EXPECT_EQ(form->LabelCalibration->text(), "Calibration annulée : la sévérité n'a pas changé.");
    EXPECT_TRUE(form->cmdRecalibrate->isEnabled()) << "the window answers again";
    EXPECT_TRUE(form->FrameWords->isEnabled());
}

TEST_F(CalibrateTest, WhatCannotBeCalibratedIsSaid)
{
    // Talk in which nothing is heard.
    KeepCalibrationRecordings(RoomNoise(3.0), RoomNoise(10.0, 5));
    form->cmdOpenFolder_Click();
    form->cmdRecalibrate_Click();
    EXPECT_TRUE(form->LabelCalibration->text().startsWith("Aucune parole n'a été entendue"));
    EXPECT_FALSE(QFile::exists(InFolder("strictness.txt")));

    // Recordings that are no WAV files of the assistant's.
    WriteWhole(InFolder(kCalibrationTalkName), "not a recording");
    form->cmdRecalibrate_Click();
    EXPECT_TRUE(Messages().contains("illisibles")) << Messages().toStdString();

    // Tovik has no strictness.
    KeepCalibrationRecordings(RoomNoise(3.0), Spoken(Talk()));
    messages.clear();
    form->TextEngine->setText(TovikPath());
    form->cmdRecalibrate_Click();
    EXPECT_TRUE(Messages().contains("choisissez Oreille")) << Messages().toStdString();
    EXPECT_FALSE(QFile::exists(InFolder("strictness.txt")));
    EXPECT_FALSE(form->LastCalibration());
}

} // namespace
