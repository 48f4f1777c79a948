// The listening session on sound fed by hand, the stand-in engine and a
// stand-in port backend: each utterance one valid event in order; a lost
// input one event, then a new input within the retry period; an engine that
// hangs ended at its time limit, the next utterance heard; a port write that
// fails refused, the backend opened again at the next command.
#include "listening/ListeningSession.h"

#include "tests/support/RoomFloor.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TempDir.h"
#ifdef LISTENING_TEST_WITH_MQTT
#include "tests/mqtt/TestRobot.h"
#include "tests/support/MqttBroker.h"
#endif

#include <QFile>
#include <QTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>

using namespace listening;

namespace {

constexpr std::size_t kPiece = 441; // 20 ms

// Shared by the test and the inputs. The session makes and destroys inputs on its own, so the test
// never holds one: it feeds, refuses or loses the current input through this struct, which
// outlives them.
struct FedSound {
    int starts = 0;
    bool refuses = false;
    ListeningInput::SamplesHandler handler;
    ListeningInput::LossHandler lose;
    const void* started = nullptr; // the input the handlers are of
    // Run once as the input is torn down, its handler still set: as the
    // sound device's teardown hands over a last piece and runs the events.
    std::function<void()> duringTeardown;
};

class FedInput final : public ListeningInput {
public:
    explicit FedInput(std::shared_ptr<FedSound> sound) : sound_(std::move(sound)) { }
    ~FedInput() override
    {
        // The hook is emptied before it runs, so an input destroyed while it runs does not start
        // it again.
        if (const std::function<void()> teardown = std::exchange(sound_->duringTeardown, {}))
            teardown();
        // Start inside the hook has by then put the new input's handlers here, and clearing them
        // would leave that input deaf. An input whose Start was refused leaves here too, having
        // set no handler for samples.
        if (sound_->started != this)
            return; // a newer input took over meanwhile
        sound_->handler = {};
        sound_->lose = {};
        sound_->started = nullptr;
    }
    bool Start(SamplesHandler onSamples) override
    {
        // Counted before the refusal, so that failed tries show in the count as well.
        ++sound_->starts;
        if (sound_->refuses)
            return false;
        sound_->handler = std::move(onSamples);
        sound_->started = this;
        return true;
    }
    void SetLossHandler(LossHandler onLost) override { sound_->lose = std::move(onLost); }
    // Reaches the test through InputProblem when a first start finds no input.
    std::string FailureReason() const override { return "no server"; }

private:
    std::shared_ptr<FedSound> sound_;
};

std::vector<std::int16_t> Floor(double seconds)
{
    return test_support::RoomFloor(seconds);
}

// A reference word of the samples over the floor, half a second of floor around it.
std::vector<std::int16_t> Said(const char* word)
{
    QFile file(QString::fromStdString(std::string(SAMPLES_DIR "/references/") + word + ".wav"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // Skips the 44 bytes of the WAV header, leaving 16-bit samples.
    const QByteArray bytes = file.readAll().mid(44);
    std::vector<std::int16_t> sound = Floor(0.5);
    // Steps through bytes, two to a sample; a lone last byte is left out.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        std::int16_t sample;
        std::memcpy(&sample, bytes.data() + i, 2);
        // The first 11025 entries of sound are the half second of floor, at 22050 samples a
        // second. The remainder keeps the index inside them, so the word is mixed with floor and
        // not with samples already mixed. The sum is an int and is clamped before it is narrowed:
        // 32760 + 20 gives 32767 instead of wrapping to a negative value.
        sound.push_back(static_cast<std::int16_t>(
            std::clamp(sample + sound[static_cast<std::size_t>(i / 2) % 11025], -32768, 32767)));
    }
    // The session needs this quiet to find the end of the word; without it the utterance would
    // still be open when the feeding stops.
    const std::vector<std::int16_t> after = Floor(0.5);
    sound.insert(sound.end(), after.begin(), after.end());
    return sound;
}

// Keeps every line.
struct Lines final : EventSink {
    // The session publishes into this by reference, so it has to outlive the session or be removed
    // from it first.
    std::vector<std::string> lines;
    void Publish(const std::string& line) override { lines.push_back(line); }
    std::vector<QJsonObject> Of(const char* kind) const
    {
        std::vector<QJsonObject> found;
        for (const std::string& line : lines) {
            const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            if (object.value("event").toString() == kind)
                found.push_back(object);
        }
        return found;
    }
};

// A backend that fails its writes while told to, and counts its openings.
struct Flaky {
    // Kept apart from the backend, because a reopening makes a new FlakyBackend: the counts and
    // bytes here run on across both.
    int opened = 0;
    bool failing = false;
    std::vector<int> written;
};

class FlakyBackend final : public port::PortBackend {
public:
    explicit FlakyBackend(Flaky& state) : state_(state) { }
    std::string Description() const override { return "flaky"; }
    bool Read(uint16_t, uint8_t& value) override
    {
        value = 0;
        return true;
    }
    bool Write(uint16_t, uint8_t value) override
    {
        // A failed write leaves no trace in written, so that list holds just the bytes that went
        // out.
        if (state_.failing)
            return false;
        state_.written.push_back(value);
        return true;
    }

private:
    Flaky& state_;
};

// Plays the host that runs the cycles and the observer that takes their lines, so the session and
// RecogniseSound both call back into the test. The tests run in the fixture's own thread, and
// nothing is heard or retried unless they feed sound or run the event loop.
class ListeningSessionTest : public ::testing::Test, public ListeningSession::Host, public CycleObserver {
protected:
    TempDir work;
    std::shared_ptr<FedSound> sound = std::make_shared<FedSound>();
    Flaky flaky;
    std::ostringstream portLog;
    // Backends() is called while the fixture is still being built. That works because flaky and
    // portLog are declared above, and the opener only keeps this for use when a port is opened.
    port::PortAccess port {Backends(), portLog};
    CycleOptions options;
    Lines events;
    std::unique_ptr<ListeningSession> session;

    // The stand-in, and the standard backends for the tests of a real one.
    std::vector<port::BackendEntry> Backends()
    {
        std::vector<port::BackendEntry> backends = port::StandardBackends();
        backends.insert(backends.begin(), {"flaky", false, [this](uint16_t, const std::string&) {
                                               ++flaky.opened;
                                               return port::OpenResult {std::make_unique<FlakyBackend>(flaky), {}};
                                           }});
        return backends;
    }

    void SetUp() override
    {
        std::ofstream(work / "dictionary.txt") << "/refs/avance.mfc\n";
        std::ofstream(work / "output.txt");
        // Each line gives a word and the byte to send for it; the tests below rely on avance 5,
        // recule 10 and gauche 6.
        std::ofstream(work / "commandes.txt", std::ios::binary) << "avance 5\r\nrecule 10\r\ngauche 6\r\n";
        // This opens the backend for the first time, so flaky.opened is already 1 when a test
        // begins.
        ASSERT_TRUE(port.Initialize(0x378, "flaky"));
        // Names the backend a cycle opens again after a failed write; it has to match the one
        // initialised above.
        options.reopenSelection = "flaky";
        SessionSettings settings;
        // Short, so that a wait of a few hundred milliseconds covers several retries.
        settings.retryMs = 100;
        settings.engineName = "fake";
        // The factory runs for every try at an input and returns a new FedInput each time, all on
        // the same FedSound.
        session =
            std::make_unique<ListeningSession>([s = sound] { return std::make_unique<FedInput>(s); }, *this, settings);
        session->AddSink(events);
    }
    void TearDown() override
    {
        // The session goes first, while the sink, the host and the port it uses are all still
        // there. The variables are then cleared, since they belong to the process and would carry
        // over into the next test.
        session.reset();
        qunsetenv("FAKE_ENGINE_WORD");
        qunsetenv("FAKE_ENGINE_SLEEP_MS");
    }

    // Runs the whole cycle before it returns: recording, engine, verdict and port write. The files
    // are the test's own, and options is read anew at each cycle, so a test may change a time
    // limit or the gate after the session is made.
    std::optional<CycleResult> RunCycle(std::span<const std::int16_t> utterance, double) override
    {
        const CycleFiles files {
            FAKE_ENGINE, QString::fromStdString(work / "dictionary.txt"), QString::fromStdString(work / "output.txt"),
            QString::fromStdString(work / "commandes.txt"), QString::fromStdString(work / "output.wav")};
        return RecogniseSound(utterance, files, {port, 0x378}, options, *this);
    }
    void InfoLine(const QString&) override { }

    void Hear(const std::vector<std::int16_t>& samples)
    {
        // The last piece may be short: 1000 samples go over as 441, 441 and 118.
        for (std::size_t at = 0; at < samples.size(); at += kPiece) {
            // Looked at again for each piece, as the events run in between may take the input away
            // or bring a new one.
            if (sound->handler)
                sound->handler(std::span(samples).subspan(at, std::min(kPiece, samples.size() - at)));
            // Lets work the session has put off, such as a cycle, run between pieces as it would
            // with a live device.
            QCoreApplication::processEvents();
        }
    }
    // The first argument chooses the sound, the second what the engine answers. The two need not
    // agree: the sound only has to be found as an utterance, and an empty answer stands for a word
    // not recognised.
    void SayAndWait(const char* word, const char* recognised)
    {
        qputenv("FAKE_ENGINE_WORD", recognised);
        Hear(Said(word));
        testsupport::RunEventsFor(50);
    }
    void ExpectEveryLineValid() const
    {
        for (const std::string& line : events.lines)
            EXPECT_EQ(EventLineError(QByteArray::fromStdString(line)), QString()) << line;
    }
};

TEST_F(ListeningSessionTest, EachUtteranceIsOneValidEventInOrder)
{
    ASSERT_TRUE(session->Start());
    SayAndWait("avance", "avance");
    SayAndWait("recule", "recule");
    SayAndWait("gauche", "");
    SayAndWait("gauche", "gauche");
    ExpectEveryLineValid();
    ASSERT_EQ(events.Of("listening").size(), 1u);
    const std::vector<QJsonObject> heard = events.Of("utterance");
    ASSERT_EQ(heard.size(), 4u);
    // The null word with -1 marks the third utterance, for which the engine gives no word and no
    // byte is sent.
    const std::pair<const char*, int> expected[] = {{"avance", 5}, {"recule", 10}, {nullptr, -1}, {"gauche", 6}};
    double previousStart = -1;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        if (expected[i].first) {
            EXPECT_TRUE(heard[i].value("accepted").toBool());
            EXPECT_EQ(heard[i].value("word").toString(), expected[i].first);
            EXPECT_EQ(heard[i].value("byte").toInt(), expected[i].second);
            EXPECT_GT(heard[i].value("latency_ms").toDouble(), 0);
        } else {
            EXPECT_FALSE(heard[i].value("accepted").toBool());
            EXPECT_EQ(heard[i].value("reason").toString(), "not-recognised");
        }
        EXPECT_EQ(heard[i].value("engine").toString(), "fake");
        // Starts are counted from the beginning of the listening and not per utterance, so each
        // one must lie beyond the last.
        EXPECT_GT(heard[i].value("start").toDouble(), previousStart);
        EXPECT_GT(heard[i].value("length").toDouble(), 0.2);
        previousStart = heard[i].value("start").toDouble();
    }
    EXPECT_EQ(flaky.written, (std::vector<int> {5, 10, 6}));
}

// Stopping destroys the input, whose teardown hands over a last piece (here
// a whole word) and runs the event loop: the session is stopped by then, so
// no cycle runs there, and a Start made there stays started, still hearing.
TEST_F(ListeningSessionTest, AStopWhoseInputDeliversAndRunsTheEventsInItsTeardownRunsNoCycleAndKeepsAStartMadeThere)
{
    ASSERT_TRUE(session->Start());
    qputenv("FAKE_ENGINE_WORD", "avance");
    const std::vector<std::int16_t> said = Said("avance");
    bool startedThere = false;
    sound->duringTeardown = [&] {
        // Handed over in one piece and followed by a run of the event loop, so that a cycle would
        // show up whether it was started at once or put off.
        sound->handler(said);
        testsupport::RunEventsFor(20);
        // Makes a second FedInput while the first is still in its destructor, the case the check
        // on started in ~FedInput is there for.
        startedThere = session->Start();
    };
    session->Stop();
    EXPECT_TRUE(startedThere);
    EXPECT_TRUE(flaky.written.empty()) << "a cycle ran inside the teardown";
    ASSERT_TRUE(session->IsRunning());
    // Expecting 10 alone proves two things: the new input is heard, and the avance fed during the
    // teardown was dropped and not kept for later.
    SayAndWait("recule", "recule");
    EXPECT_EQ(flaky.written, (std::vector<int> {10})) << "the session started in the teardown does not hear";
}

TEST_F(ListeningSessionTest, ALostInputIsOneEventThenANewInputWithinTheRetryPeriod)
{
    ASSERT_TRUE(session->Start());
    ASSERT_TRUE(sound->lose);
    // Set before the loss is reported, so that no try made in answer to it can succeed.
    sound->refuses = true; // the server is not back yet
    sound->lose("the sound server went away");
    // With a period of 100 ms this leaves room for three retries. The check asks for three starts
    // in all, the first one included, so a slow machine may miss a retry.
    testsupport::RunEventsFor(350);
    EXPECT_EQ(session->State(), ListeningState::Waiting);
    EXPECT_GE(sound->starts, 3) << "tried again every retry period";
    ASSERT_EQ(events.Of("input-lost").size(), 1u) << "one event for the loss, none per retry";
    EXPECT_EQ(events.Of("input-lost")[0].value("reason").toString(), "the sound server went away");

    sound->refuses = false;
    // Longer than one period, so at least one try falls after the server's return.
    testsupport::RunEventsFor(150);
    EXPECT_EQ(session->State(), ListeningState::Quiet);
    // One from the first start and one from the return of the input.
    EXPECT_EQ(events.Of("listening").size(), 2u);
    SayAndWait("avance", "avance");
    EXPECT_EQ(flaky.written, (std::vector<int> {5}));
    ExpectEveryLineValid();
}

TEST_F(ListeningSessionTest, AFirstStartWithoutAnInputIsRetriedWhenAskedTo)
{
    sound->refuses = true;
    // The settings of SetUp leave retryFirstStart alone: a failed first start is then reported to
    // the caller and nothing goes on trying.
    EXPECT_FALSE(session->Start()) << "the panel says so at once";
    EXPECT_EQ(session->State(), ListeningState::Stopped);

    SessionSettings settings;
    settings.retryMs = 100;
    settings.retryFirstStart = true;
    session =
        std::make_unique<ListeningSession>([s = sound] { return std::make_unique<FedInput>(s); }, *this, settings);
    // Sinks belong to a session, so the new one has to be given its own.
    session->AddSink(events);
    // With the retry asked for, Start succeeds without an input: the state is Waiting and
    // InputProblem holds the reason until a try works.
    EXPECT_TRUE(session->Start());
    EXPECT_EQ(session->State(), ListeningState::Waiting);
    EXPECT_EQ(session->InputProblem(), "no server");
    sound->refuses = false;
    testsupport::RunEventsFor(200);
    EXPECT_EQ(session->State(), ListeningState::Quiet);
    ExpectEveryLineValid();
}

TEST_F(ListeningSessionTest, AnEngineThatHangsIsEndedAtItsTimeLimitAndTheNextUtteranceIsHeard)
{
    // Far below the 20 s the engine is told to sleep, so the first cycle can end only by the
    // limit.
    options.engineTimeLimitMs = 400;
    ASSERT_TRUE(session->Start());
    qputenv("FAKE_ENGINE_SLEEP_MS", "20000");
    SayAndWait("avance", "avance");
    // Cleared before the next word, whose engine would otherwise hang in the same way.
    qunsetenv("FAKE_ENGINE_SLEEP_MS");
    SayAndWait("recule", "recule");
    const std::vector<QJsonObject> heard = events.Of("utterance");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].value("reason").toString(), "engine-timed-out");
    EXPECT_TRUE(heard[0].value("byte").isNull());
    EXPECT_EQ(heard[1].value("byte").toInt(), 10);
    EXPECT_EQ(flaky.written, (std::vector<int> {10}));
    ExpectEveryLineValid();
}

TEST_F(ListeningSessionTest, AFailedPortWriteIsRefusedAndTheBackendOpenedAgainAtTheNextCommand)
{
    ASSERT_TRUE(session->Start());
    SayAndWait("avance", "avance");
    flaky.failing = true; // the adapter unplugged
    SayAndWait("recule", "recule");
    // The failure alone opens nothing; the count rises only once the next command needs the port.
    EXPECT_EQ(flaky.opened, 1);
    flaky.failing = false; // plugged in again
    SayAndWait("gauche", "gauche");
    EXPECT_EQ(flaky.opened, 2) << "opened again at the next command";
    const std::vector<QJsonObject> heard = events.Of("utterance");
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[1].value("reason").toString(), "port-failed");
    EXPECT_EQ(heard[1].value("word").toString(), "recule");
    EXPECT_TRUE(heard[1].value("byte").isNull()) << "the byte is not counted as sent";
    // The 10 is missing for good: the command that failed is not sent again after the reopening.
    EXPECT_EQ(flaky.written, (std::vector<int> {5, 6}));
    ExpectEveryLineValid();
}

TEST_F(ListeningSessionTest, SoundHeldStaysFlatOverManyUtterances)
{
    ASSERT_TRUE(session->Start());
    qputenv("FAKE_ENGINE_WORD", "avance");
    const std::vector<std::int16_t> said = Said("avance");
    std::size_t most = 0;
    for (int i = 0; i < 20; ++i) {
        Hear(said);
        // Taken after each utterance has been dealt with, so that sound kept from earlier ones
        // would add up here.
        most = std::max(most, session->SamplesHeld());
    }
    EXPECT_EQ(events.Of("utterance").size(), 20u);
    // The bound is 12 s of sound, 264600 samples. The floor around the twenty words alone makes 20
    // s, 441000 samples, so a session that kept all it heard would fail.
    EXPECT_LT(most, 22050u * 12) << "at most the endpointer's bound and one utterance";
}

// The listening's words on the same path: each test sets its words, and the
// host's cycle takes the session's gate as the programs' hosts do.
class ListeningWordsTest : public ListeningSessionTest {
protected:
    // Replaces the session made in SetUp, since the words are part of its settings, and starts the
    // new one. May be called more than once in a test.
    void UseWords(const ListeningWords& words)
    {
        std::ofstream(work / "commandes.txt", std::ios::binary) << "avance 5\r\nrecule 10\r\ngauche 6\r\nstop 9\r\n";
        SessionSettings settings;
        settings.retryMs = 100;
        settings.engineName = "fake";
        settings.words = words;
        session =
            std::make_unique<ListeningSession>([s = sound] { return std::make_unique<FedInput>(s); }, *this, settings);
        session->AddSink(events);
        // The gate is the session's own, so it must be taken again whenever the session is
        // replaced. Through it the cycle asks whether a recognised word may be sent in the present
        // mode.
        options.admit = session->Gate();
        ASSERT_TRUE(session->Start());
    }
    // The state is the mode in which the word was judged, not the one it leads to: the word that
    // opens a window is itself listed under standby.
    struct Heard {
        std::string word;
        int byte; // -1: none
        std::string reason; // empty: taken
        std::string state;
        std::string control;
    };
    std::vector<Heard> Utterances() const
    {
        std::vector<Heard> heard;
        for (const QJsonObject& event : events.Of("utterance"))
            heard.push_back({event.value("word").toString().toStdString(),
                             event.value("byte").isNull() ? -1 : event.value("byte").toInt(),
                             event.value("reason").toString().toStdString(),
                             event.value("state").toString().toStdString(),
                             event.value("control").toString().toStdString()});
        return heard;
    }
    void ExpectHeard(const std::vector<Heard>& expected)
    {
        ExpectEveryLineValid();
        const std::vector<Heard> heard = Utterances();
        // Must stop the test when the counts differ, as the loop reads both lists by the same
        // index.
        ASSERT_EQ(heard.size(), expected.size());
        for (std::size_t i = 0; i < heard.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(heard[i].word, expected[i].word);
            EXPECT_EQ(heard[i].byte, expected[i].byte);
            EXPECT_EQ(heard[i].reason, expected[i].reason);
            EXPECT_EQ(heard[i].state, expected[i].state);
            EXPECT_EQ(heard[i].control, expected[i].control);
        }
    }
};

TEST_F(ListeningWordsTest, WithoutWordsEveryCommandIsSentAsBeforeInTheListeningState)
{
    UseWords({});
    SayAndWait("avance", "avance");
    // The engine answers with a word that commandes.txt does not have, hence no-command and no
    // byte.
    SayAndWait("recule", "robot");
    ExpectHeard({{"avance", 5, "", "listening", ""}, {"robot", -1, "no-command", "listening", ""}});
}

// The window runs in the sound heard, from the end of the arming word, and
// each command sent opens it again from its own end.
TEST_F(ListeningWordsTest, TheArmingWordOpensAWindowEachCommandRenewsItAndItsEndClosesIt)
{
    UseWords({.arming = "robot", .armingWindowS = 3});
    EXPECT_EQ(session->Mode(), ListeningMode::Standby);
    SayAndWait("avance", "avance");
    SayAndWait("recule", "robot");
    EXPECT_EQ(session->Mode(), ListeningMode::Armed);
    SayAndWait("avance", "avance");
    Hear(Floor(1.2)); // 2.2 s after avance, 3.7 s after robot
    // By now the 3 s window that robot opened has run out, so the 10 goes out only because avance
    // opened it again.
    SayAndWait("recule", "recule");
    // More than 3 s of floor with no command. Only sound fed counts: the 50 ms of events run after
    // each word do not move the window.
    Hear(Floor(3.5));
    EXPECT_EQ(session->Mode(), ListeningMode::Standby);
    SayAndWait("gauche", "gauche");
    ExpectHeard({{"avance", -1, "not-armed", "standby", ""},
                 {"robot", -1, "", "standby", "arming"},
                 {"avance", 5, "", "armed", ""},
                 {"recule", 10, "", "armed", ""},
                 {"gauche", -1, "not-armed", "standby", ""}});
    EXPECT_EQ(flaky.written, (std::vector<int> {5, 10}));
}

TEST_F(ListeningWordsTest, AnArmingWordWithAByteSendsItOnlyWhenNoWindowIsOpen)
{
    UseWords({.arming = "avance"});
    SayAndWait("avance", "avance");
    SayAndWait("avance", "avance");
    SayAndWait("recule", "recule");
    // The same word does two jobs: in standby it opens the window and sends its 5, while in the
    // open window it is still taken as the arming word but sends nothing.
    ExpectHeard({{"avance", 5, "", "standby", "arming"},
                 {"avance", -1, "", "armed", "arming"},
                 {"recule", 10, "", "armed", ""}});
    EXPECT_EQ(flaky.written, (std::vector<int> {5, 10}));
}

TEST_F(ListeningWordsTest, AsleepOnlyTheWakeWordAndStopAreActedOn)
{
    UseWords({.stop = "stop", .sleep = "dors", .wake = "debout"});
    SayAndWait("avance", "avance");
    SayAndWait("recule", "dors");
    EXPECT_EQ(session->Mode(), ListeningMode::Asleep);
    SayAndWait("avance", "avance");
    // A second sleep word is refused like any other word, with the reason asleep.
    SayAndWait("recule", "dors");
    // Sends its 9 without waking the session: the wake word after it is still judged in the state
    // asleep.
    SayAndWait("gauche", "stop");
    SayAndWait("gauche", "debout");
    EXPECT_EQ(session->Mode(), ListeningMode::Listening);
    SayAndWait("recule", "recule");
    ExpectHeard({{"avance", 5, "", "listening", ""},
                 {"dors", -1, "", "listening", "sleep"},
                 {"avance", -1, "asleep", "asleep", ""},
                 {"dors", -1, "asleep", "asleep", ""},
                 {"stop", 9, "", "asleep", "stop"},
                 {"debout", -1, "", "asleep", "wake"},
                 {"recule", 10, "", "listening", ""}});
    EXPECT_EQ(flaky.written, (std::vector<int> {5, 9, 10}));
}

TEST_F(ListeningWordsTest, WakingWithAnArmingWordSetGoesBackToStandby)
{
    UseWords({.arming = "robot", .sleep = "dors", .wake = "debout"});
    SayAndWait("avance", "robot");
    SayAndWait("avance", "dors");
    // The arming word does not wake: it is refused, and the session stays asleep until debout.
    SayAndWait("avance", "robot");
    SayAndWait("avance", "debout");
    // The window opened before the sleep does not come back on waking, so this command is refused
    // as not armed.
    SayAndWait("avance", "avance");
    ExpectHeard({{"robot", -1, "", "standby", "arming"},
                 {"dors", -1, "", "armed", "sleep"},
                 {"robot", -1, "asleep", "asleep", ""},
                 {"debout", -1, "", "asleep", "wake"},
                 {"avance", -1, "not-armed", "standby", ""}});
    EXPECT_TRUE(flaky.written.empty());
}

// Stop is sent whatever the state: not armed, armed, asleep.
TEST_F(ListeningWordsTest, StopIsSentInEveryState)
{
    UseWords({.arming = "robot", .stop = "stop", .sleep = "dors", .wake = "debout"});
    SayAndWait("avance", "stop");
    SayAndWait("avance", "robot");
    // Stop leaves the window as it was: dors, the next word, is still judged in the armed state.
    SayAndWait("avance", "stop");
    SayAndWait("avance", "dors");
    SayAndWait("avance", "stop");
    ExpectHeard({{"stop", 9, "", "standby", "stop"},
                 {"robot", -1, "", "standby", "arming"},
                 {"stop", 9, "", "armed", "stop"},
                 {"dors", -1, "", "armed", "sleep"},
                 {"stop", 9, "", "asleep", "stop"}});
    EXPECT_EQ(flaky.written, (std::vector<int> {9, 9, 9}));
}

// A word said while another cycle runs (an engine that takes 1.5 s) is
// heard and runs next: stop is sent, a command is not queued behind it.
TEST_F(ListeningWordsTest, StopSaidDuringAnotherCycleRunsNextAndACommandThereIsNot)
{
    for (const char* said : {"stop", "recule"}) {
        SCOPED_TRACE(said);
        // The lines and bytes belong to the fixture and outlast the session that UseWords
        // replaces, so the first round's would be counted in the second.
        events.lines.clear();
        flaky.written.clear();
        UseWords({.stop = "stop"});
        qputenv("FAKE_ENGINE_SLEEP_MS", "1500");
        qputenv("FAKE_ENGINE_WORD", "avance");
        // The whole word handed over at once inside the cycle (the engine's
        // wait takes up the events only every few milliseconds).
        const std::vector<std::int16_t> during = Said("stop");
        bool fed = false;
        QTimer feeder;
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            // Waits for the first cycle to be under way, then feeds a single time; further ticks
            // do nothing.
            if (fed || session->State() != ListeningState::Cycle || !sound->handler)
                return;
            fed = true;
            // The engine already running took its environment at its start, so the new word and
            // the removed delay reach only the engine of the next cycle.
            qputenv("FAKE_ENGINE_WORD", said);
            qunsetenv("FAKE_ENGINE_SLEEP_MS");
            for (std::size_t at = 0; at < during.size(); at += kPiece)
                sound->handler(std::span(during).subspan(at, std::min(kPiece, during.size() - at)));
        });
        // Started before the sound is fed, because the cycle runs inside Hear or the wait after it
        // and the feeding has to come from a tick within that cycle.
        feeder.start(20);
        Hear(Said("avance"));
        // Leaves time for the rest of the 1.5 s engine run and for the cycle that follows it.
        testsupport::RunEventsFor(2500);
        feeder.stop();
        EXPECT_TRUE(fed);
        const std::string word = said;
        // Both words are heard and give an event. Only stop gets a cycle that sends its byte;
        // recule is refused as busy.
        if (word == "stop")
            ExpectHeard({{"avance", 5, "", "listening", ""}, {"stop", 9, "", "listening", "stop"}});
        else
            ExpectHeard({{"avance", 5, "", "listening", ""}, {"recule", -1, "busy", "listening", ""}});
    }
}

} // namespace

#ifdef LISTENING_TEST_WITH_MQTT
// The same listening path with the port on a real broker (a private
// mosquitto on loopback) and a robot subscribed to its topic: the commands
// heard arrive in order, each within 50 ms of its port write, with the
// events on TOPIC/events; with the broker gone a command is refused as not
// sent, the backend is kept (not opened again) and publishes that last byte
// when the broker is back.

namespace {

using Clock = std::chrono::steady_clock;

class MqttListening : public ListeningSessionTest {
protected:
    // The panel's line just before the port write: a write is never earlier.
    void InfoLine(const QString& line) override
    {
        // Matches the start of the line's text. Should that text change, writes stays empty and
        // the comparison of counts in the test fails.
        if (line.startsWith(QStringLiteral("Ecriture de")))
            writes.push_back(Clock::now());
    }

    port::MqttConnection RobotConnection(const testsupport::MqttBroker& broker, const std::string& topic)
    {
        const port::MqttEndpointParse parsed = port::ParseMqttUrl(broker.Url(topic));
        // An ASSERT_ macro cannot stand here, as it returns without a value and this function has
        // one to return.
        EXPECT_TRUE(parsed.endpoint) << parsed.error;
        return port::MqttConnection {*parsed.endpoint, std::nullopt, "", ""};
    }

    std::vector<Clock::time_point> writes;
};

std::vector<std::string> Payloads(const std::vector<testsupport::ReceivedMessage>& messages)
{
    std::vector<std::string> payloads;
    for (const auto& message : messages)
        payloads.push_back(message.payload);
    return payloads;
}

TEST_F(MqttListening, TenCommandsHeardArriveOnTheTopicInOrderEachWithinFiftyMillisecondsOfTheirWrite)
{
    if (testsupport::MosquittoProgram().empty())
        GTEST_SKIP() << "mosquitto is not installed (Debian: mosquitto)";
    std::filesystem::create_directory(work / "broker");
    testsupport::MqttBroker broker(work / "broker");
    std::string why;
    ASSERT_TRUE(broker.Start(why)) << why;
    // The # wildcard takes in class/r1 itself and the topics below it, so this one subscription
    // brings the bytes, the status and the events.
    testsupport::TestRobot robot(RobotConnection(broker, "class/r1"), "class/r1/#");
    const std::string url = broker.Url("class/r1");
    ASSERT_TRUE(port.Initialize(0x378, url)) << portLog.str();
    options.reopenSelection = url;
    PortEventSink portEvents(port);
    session->AddSink(portEvents);
    ASSERT_EQ(Payloads(robot.WaitFor("class/r1/status", 1)), std::vector<std::string> {"online"});

    ASSERT_TRUE(session->Start());
    // Holds gauche twice running, so the same byte sent again must arrive as a message of its own.
    const std::pair<const char*, const char*> said[] = {
        {"avance", "5"}, {"recule", "10"}, {"gauche", "6"},  {"recule", "10"}, {"avance", "5"},
        {"gauche", "6"}, {"gauche", "6"},  {"recule", "10"}, {"avance", "5"},  {"recule", "10"},
    };
    std::vector<std::string> expected;
    for (const auto& [word, byte] : said) {
        SayAndWait(word, word);
        expected.push_back(byte);
        // Waits for each byte before the next word is said, so a lost one stops the test at its
        // own word.
        ASSERT_EQ(robot.WaitFor("class/r1", expected.size()).size(), expected.size()) << word;
    }
    const std::vector<testsupport::ReceivedMessage> received = robot.On("class/r1");
    EXPECT_EQ(Payloads(received), expected);
    ASSERT_EQ(writes.size(), expected.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        // The time is noted just before the write, so the difference can only overstate the delay.
        const auto latency = received[i].at - writes[i];
        std::printf("command %zu (%s): at most %.3f ms from the port write to the robot\n", i + 1, expected[i].c_str(),
                    std::chrono::duration<double, std::milli>(latency).count());
        EXPECT_LT(latency, std::chrono::milliseconds(50)) << "command " << i + 1;
    }
    // The listening's own events, on the topic beside the byte.
    const auto eventLines = robot.WaitFor("class/r1/events", 11);
    ASSERT_EQ(eventLines.size(), 11u) << "the start of listening and ten utterances";
    for (const auto& line : eventLines)
        EXPECT_EQ(EventLineError(QByteArray::fromStdString(line.payload)), QString()) << line.payload;
    // The last word said was recule, so the last event must carry 10.
    EXPECT_NE(eventLines.back().payload.find(R"("byte":10)"), std::string::npos) << eventLines.back().payload;

    // The broker gone: the command is refused as not sent, the backend kept.
    broker.Kill();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the port sees the link drop
    SayAndWait("gauche", "gauche");
    const std::vector<QJsonObject> heard = events.Of("utterance");
    ASSERT_EQ(heard.size(), 11u);
    EXPECT_EQ(heard.back().value("reason").toString(), "port-failed");
    EXPECT_TRUE(port.IsReady()) << "a link that keeps itself up is not opened again";
    ASSERT_TRUE(broker.Start(why)) << why;
    ASSERT_TRUE(robot.WaitConnected(2));
    // Ten bytes came before the broker was stopped; the eleventh is the 6 of the refused gauche.
    const auto afterReturn = robot.WaitFor("class/r1", expected.size() + 1);
    ASSERT_EQ(afterReturn.size(), expected.size() + 1);
    EXPECT_EQ(afterReturn.back().payload, "6") << "the byte kept is published on the broker's return";
    // The sink is a local of this test while the session lives on until TearDown, so it must be
    // taken out before it goes.
    session->RemoveSink(portEvents);
}

} // namespace
#endif
