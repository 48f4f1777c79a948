// The capture layer against a real PulseAudio daemon (scripts/pulse-daemon.sh):
// a null sink whose monitor is remapped as the only, default source, so that
// what is played into the sink is what a recording hears.
#include "platform/capture/CaptureInput.h"
#include "platform/capture/CaptureCommands.h"
#include "tests/capture/CaptureTestSupport.h"
#include "platform/capture/PulseDefaultSource.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef CAPTURE_TEST_WITH_ENGINE
#include "engine-shell/WavInput.h"

using namespace capture;
#endif

namespace {

// This is both the source's name on the server and the id that Qt gives the device, so it can be
// compared with the results of both lookups.
constexpr const char* kDaemonSource = "marlo_input";

// Plays a WAV file into the daemon's default sink, running the event loop
// meanwhile so that the layer keeps pulling what it records.
void PlayIntoSink(const QString& wavPath)
{
    // A fatal assertion leaves only this function, not the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE so that they stop as well.
    QProcess player;
    player.start(QStringLiteral("paplay"), {wavPath});
    ASSERT_TRUE(player.waitForStarted()) << "paplay did not start";
    // The wait is kept to 5 ms at a time and alternates with the event loop. Waiting in one go for
    // the player to end would keep the recording side from running while the sound plays.
    while (player.state() != QProcess::NotRunning && !player.waitForFinished(5))
        RunEventsFor(5);
    ASSERT_EQ(player.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
}

// Runs the event loop until the device's mode is no longer "playing"; false
// when the playback never ends.
bool WaitForPlaybackEnd(int limitMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // The mode is asked for through the public command, as the panel does. The limit is only
    // looked at while the device still says "playing", so a playback that has ended returns true
    // even when it ended late.
    while (Send("status capture mode").text == "playing") {
        if (clock.elapsed() > limitMilliseconds)
            return false;
        RunEventsFor(10);
    }
    return true;
}

// Records what the daemon's source hears, beside the layer, until Heard().
class Listener {
public:
    // Raw mono 16-bit little-endian samples at 22050 a second are what SamplesOf expects, so the
    // output needs no header parsing and can be compared directly with the fixture.
    Listener()
    {
        process_.start(QStringLiteral("parecord"),
                       {QStringLiteral("--raw"), QStringLiteral("--device=marlo_input"), QStringLiteral("--rate=22050"),
                        QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--latency-msec=20")});
    }
    // Waits for the process to start, which does not yet mean that sound is flowing. The tests run
    // the event loop for another 200 ms before they play anything.
    bool Started() { return process_.waitForStarted(); }
    std::vector<std::int16_t> Heard()
    {
        // The recorder runs until it is told to stop, so it is ended first and its output is read
        // only once the process has finished; reading earlier could miss the last samples. Call
        // this once, at the end of listening.
        process_.terminate();
        process_.waitForFinished();
        return SamplesOf(process_.readAllStandardOutput());
    }

private:
    QProcess process_;
};

// Makes another source the server's default for a while.
class DefaultSourceChange {
public:
    explicit DefaultSourceChange(const QString& source) { Set(source); }
    // Restoring in the destructor also covers a test that returns early on a fatal assertion, so
    // later tests find the usual default again.
    ~DefaultSourceChange() { Set(QString::fromLatin1(kDaemonSource)); }

private:
    static void Set(const QString& source)
    {
        // execute() waits for the tool to end, so the command has run by the time the constructor
        // returns.
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), source});
    }
};

// The spoken word of the fixture, as samples.
std::vector<std::int16_t> SpokenWord()
{
    return ReadWholeFile(TestSourcePath("spoken-avance.wav")).samples;
}

class CaptureServerTest : public ::testing::Test {
protected:
    void TearDown() override { Commands().Send("close all", nullptr, 0); }

    // The panel's Record, a lead-in of silence, the word played into the sink,
    // a tail, then the panel's Stop.
    void RecordSpokenWord()
    {
        // The sequence returns the command that failed, so comparing with an empty string puts its
        // name into the failure message.
        ASSERT_EQ(SendRecordSequence(), "");
        RunEventsFor(200);
        ASSERT_NO_FATAL_FAILURE(PlayIntoSink(TestSourcePath("spoken-avance.wav")));
        // The tail gives the end of the word time to pass through the sink and its monitor before
        // the recording is stopped.
        RunEventsFor(300);
        ASSERT_EQ(Send("stop capture").result, 0);
    }

    QTemporaryDir folder;
};

TEST_F(CaptureServerTest, DefaultInputIsTheServersDefaultSource)
{
    EXPECT_EQ(PulseDefaultSourceName(2000), std::optional<std::string>(kDaemonSource));
    const CaptureInputChoice choice = ChooseCaptureInput();
    // The server's name is matched with a device that Qt lists, since the recording is made
    // through Qt. The reason text is checked too, because the fallback further down can yield this
    // very device for another reason.
    EXPECT_EQ(choice.device.id().toStdString(), kDaemonSource);
    EXPECT_EQ(choice.reason.toStdString(), "the sound server's default source");
}

TEST_F(CaptureServerTest, InputNamedInTheEnvironmentOrFallBackToTheDefault)
{
    struct Case {
        const char* name;
        const char* expectedReason;
    };
    // The second name is not the device's id, yet it has to select the same source, so an input
    // can be named in more than one way. An unknown name is no error and falls through to the
    // server's default.
    for (const Case& c : {Case {"marlo_input", "named by MARLO_CAPTURE_INPUT"},
                          Case {"Marlo-test-input", "named by MARLO_CAPTURE_INPUT"},
                          Case {"no-such-input", "the sound server's default source"}}) {
        qputenv(kCaptureInputVariable, c.name);
        const CaptureInputChoice choice = ChooseCaptureInput();
        EXPECT_EQ(choice.device.id().toStdString(), kDaemonSource) << c.name;
        EXPECT_EQ(choice.reason.toStdString(), c.expectedReason) << c.name;
    }
    // The environment belongs to the whole process, so a variable left set would steer the choice
    // in later tests.
    qunsetenv(kCaptureInputVariable);
}

TEST_F(CaptureServerTest, SpokenWordIsRecordedAndSavedAsAWavTheEngineAccepts)
{
    ASSERT_NO_FATAL_FAILURE(RecordSpokenWord());
    EXPECT_EQ(Send("status capture mode").text, "stopped");

    const QString path = folder.filePath(QStringLiteral("output.wav"));
    ASSERT_EQ(Send("save capture \"" + path.toStdString() + "\"").result, 0);
    const WavFileContent saved = ReadWholeFile(path);
    ASSERT_EQ(CanonicalWavProblem(saved.bytes), "");
#ifdef CAPTURE_TEST_WITH_ENGINE
    WavRecording record;
    // Built with the engine, the test also has the engine's own reader accept the file, so the two
    // sides are checked against each other and not only against this test's idea of the header.
    EXPECT_EQ(WavFile_CheckFormat(path.toLocal8Bit().constData(), record), kWavAccepted);
    EXPECT_EQ(record.sampleCount, saved.samples.size());
    EXPECT_EQ(record.samples, saved.samples);
#endif

    const std::vector<std::int16_t> word = SpokenWord();
    ASSERT_FALSE(word.empty());
    // The lead-in and tail around the word make the recording longer than the word, which
    // BestCorrelation also needs in order to find a match.
    EXPECT_GT(saved.samples.size(), word.size());
    const double correlation = BestCorrelation(saved.samples, word);
    RecordProperty("correlation", std::to_string(correlation));
    // The measure does not depend on volume, so a quieter recording passes, while gaps or a wrong
    // rate would pull the value down.
    EXPECT_GT(correlation, 0.98);

    // The saved file holds every sample the device reports.
    ASSERT_EQ(Send("set capture time format bytes").result, 0);
    EXPECT_EQ(Send("status capture length").text, std::to_string(saved.samples.size() * 2));
    ASSERT_EQ(Send("set capture time format ms").result, 0);
    // Integer division cuts off the fraction just as the device does, so the two texts agree for
    // every sample count.
    EXPECT_EQ(Send("status capture length").text, std::to_string(saved.samples.size() * 1000 / 22050));
}

TEST_F(CaptureServerTest, ModeFollowsTheDeviceFromOpenToClose)
{
    EXPECT_EQ(Send("status capture mode").result, CAPTURE_ERR_NOT_OPEN);
    ASSERT_EQ(Send("close all").result, 0);
    ASSERT_EQ(Send("open new type waveaudio alias capture").result, 0);
    EXPECT_EQ(Send("status capture mode").text, "not ready");
    // The refused second open must leave the first device as it was, since the recording that
    // follows uses it.
    EXPECT_EQ(Send("open new type waveaudio alias capture").result, CAPTURE_ERR_ALREADY_OPEN);
    ASSERT_EQ(Send("record capture").result, 0);
    RunEventsFor(100);
    // "recording" is checked only after the event loop has run for a while, so the device has had
    // time to start.
    EXPECT_EQ(Send("status capture mode").text, "recording");
    ASSERT_EQ(Send("stop capture").result, 0);
    EXPECT_EQ(Send("status capture mode").text, "stopped");
    ASSERT_EQ(Send("close capture").result, 0);
    const CaptureReply closed = Send("status capture mode");
    EXPECT_NE(closed.result, 0);
    EXPECT_EQ(closed.text, "");
    EXPECT_NE(Send("close capture").result, 0);
}

TEST_F(CaptureServerTest, StopTwiceKeepsTheSound)
{
    ASSERT_NO_FATAL_FAILURE(RecordSpokenWord());
    ASSERT_EQ(Send("set capture time format bytes").result, 0);
    const std::string length = Send("status capture length").text;
    const QString first = folder.filePath(QStringLiteral("first.wav"));
    ASSERT_EQ(Send("save capture \"" + first.toStdString() + "\"").result, 0);

    RunEventsFor(100);
    // A stop on a device that is already stopped succeeds and changes nothing. The 100 ms before
    // it would let late samples show up as a longer sound.
    ASSERT_EQ(Send("stop capture").result, 0);
    EXPECT_EQ(Send("status capture length").text, length);
    const QString second = folder.filePath(QStringLiteral("second.wav"));
    ASSERT_EQ(Send("save capture \"" + second.toStdString() + "\"").result, 0);
    // Comparing the whole files covers the header sizes as well as the samples, which the equal
    // length alone would not.
    EXPECT_EQ(ReadWholeFile(first).bytes, ReadWholeFile(second).bytes);
}

TEST_F(CaptureServerTest, PlaybackSoundsTheRecordingAndEnds)
{
    ASSERT_NO_FATAL_FAILURE(RecordSpokenWord());
    const QString recordedPath = folder.filePath(QStringLiteral("recorded.wav"));
    ASSERT_EQ(Send("save capture \"" + recordedPath.toStdString() + "\"").result, 0);

    // Listen on the daemon's source while the device plays into its sink.
    Listener listener;
    ASSERT_TRUE(listener.Started());
    RunEventsFor(200);

    ASSERT_EQ(Send("play capture from 0").result, 0);
    EXPECT_EQ(Send("status capture mode").text, "playing");
    // The limit is there only to fail a playback that never ends instead of hanging the test.
    EXPECT_TRUE(WaitForPlaybackEnd(20000));
    EXPECT_EQ(Send("status capture mode").text, "stopped");
    // The device may report "stopped" before the last sound has come through to the listener, so
    // recording goes on a little longer.
    RunEventsFor(200);

    const std::vector<std::int16_t> heard = listener.Heard();
    const double correlation = BestCorrelation(heard, SpokenWord());
    RecordProperty("correlation", std::to_string(correlation));
    EXPECT_GT(correlation, 0.98);
    // Playing leaves the sound as it was.
    const QString afterPath = folder.filePath(QStringLiteral("after.wav"));
    ASSERT_EQ(Send("save capture \"" + afterPath.toStdString() + "\"").result, 0);
    EXPECT_EQ(ReadWholeFile(afterPath).bytes, ReadWholeFile(recordedPath).bytes);
}

// FromOnset cuts off the quiet start of the word; its count of 1048576 samples is just an upper
// bound, here meant to take everything up to the end. Without that cut, the restart could come
// before anything loud had been played.
TEST_F(CaptureServerTest, PlayDuringPlaybackRestartsIt)
{
    // A device holding the word alone, so that its start is heard at once.
    ASSERT_TRUE(Commands().OpenWithRecordedSound(PcmOf(FromOnset(SpokenWord(), 1u << 20))));
    Listener listener;
    ASSERT_TRUE(listener.Started());
    RunEventsFor(200);

    ASSERT_EQ(Send("play capture from 0").result, 0);
    // 250 ms is well beyond the 68 ms piece searched for below, so the first start is heard in
    // full before the second one interrupts it.
    RunEventsFor(250);
    ASSERT_EQ(Send("play capture from 0").result, 0);
    EXPECT_EQ(Send("status capture mode").text, "playing");
    EXPECT_TRUE(WaitForPlaybackEnd(20000));
    EXPECT_EQ(Send("status capture mode").text, "stopped");
    RunEventsFor(200);

    // The word's first 70 ms sound twice: at the first start and at the restart.
    const std::vector<std::size_t> starts = PlacesOf(listener.Heard(), FromOnset(SpokenWord(), 1500), 0.98);
    // The piece is 1500 samples, or 68 ms. One place would mean that the second command was
    // ignored, or that the first start was never heard.
    EXPECT_EQ(starts.size(), 2u);
}

TEST_F(CaptureServerTest, ServerDefaultThatQtDoesNotListFallsBackToQtsDefault)
{
    // Kept in a named variable so that the change lasts to the end of the test; its destructor
    // then restores the default. A temporary would undo it at once.
    DefaultSourceChange monitor(QStringLiteral("marlo_null.monitor"));
    EXPECT_EQ(PulseDefaultSourceName(2000), std::optional<std::string>("marlo_null.monitor"));
    const CaptureInputChoice choice = ChooseCaptureInput();
    EXPECT_EQ(choice.device.id().toStdString(), kDaemonSource);
    // The server's answer is known but matches no listed device, so the choice moves on to Qt's
    // default. The id is the same as in the ordinary case, and only the reason tells the two paths
    // apart.
    EXPECT_EQ(choice.reason.toStdString(), "Qt's default input");
}

TEST_F(CaptureServerTest, RecordDuringPlaybackStartsANewEmptyRecording)
{
    ASSERT_NO_FATAL_FAILURE(RecordSpokenWord());
    ASSERT_EQ(Send("set capture time format bytes").result, 0);
    const long long oldLength = std::stoll(Send("status capture length").text);
    ASSERT_EQ(Send("play capture from 0").result, 0);
    RunEventsFor(50);

    // The sequence starts with "close all", so the playing device is dropped along with its sound
    // before the new one is opened.
    ASSERT_EQ(SendRecordSequence(), "");
    EXPECT_EQ(Send("status capture mode").text, "recording");
    // A new device: time format back to milliseconds, and far less sound than before.
    const long long newLength = std::stoll(Send("status capture length").text);
    // The old length is in bytes and the new one in milliseconds, so the old one is converted:
    // 66150 bytes would be 33075 samples and so 1500 ms. If the new device had kept the byte
    // format or the old sound, its number would not be smaller.
    EXPECT_LT(newLength, oldLength / 2 * 1000 / 22050);
    ASSERT_EQ(Send("stop capture").result, 0);
}

TEST_F(CaptureServerTest, PlayDuringARecordingEndsTheRecordingAndPlaysIt)
{
    ASSERT_EQ(SendRecordSequence(), "");
    RunEventsFor(200);
    ASSERT_EQ(Send("play capture from 0").result, 0);
    // The mode is read once and kept, because a second query could already give another answer.
    // Only about 200 ms were recorded, so the playback may be over by now, and "stopped" is
    // accepted too.
    const std::string mode = Send("status capture mode").text;
    EXPECT_TRUE(mode == "playing" || mode == "stopped") << mode;
    EXPECT_TRUE(WaitForPlaybackEnd(20000));
}

} // namespace
