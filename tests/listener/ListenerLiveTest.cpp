// marlo-listen for real: the listening recordings played into a private
// PulseAudio daemon's null sink are what its default input hears; the real
// engine recognises each utterance against the references the panel's
// listening made, and each byte lands on the simulated port or a serial
// link on a pseudo-terminal. Ten commands, a cough, the daemon killed and
// started again, the serial link closed and opened again, SIGTERM during a
// cycle, --once.
#include "tests/support/WordEnds.h"
#include "tests/listener/ListenerRun.h"
#include "tests/port/PortFixtures.h"
#include "tests/support/RunProgram.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kRecordings = RECORDINGS_DIR;
const std::string kReferences = REFERENCES_DIR;
// A command byte of this same value would go unnoticed, so it must differ from the bytes in
// commandes.txt.
constexpr unsigned char kUntouched = 0xAA; // put back after every byte seen
constexpr int kCycleTimeMs = 3000; // time enough for the last word's cycle

// The bytes in the order of the file's "word value" pairs. The ten-command test compares them
// directly with what was written, so the file must list the words in the order in which
// commands.wav says them. Reading stops at the first pair that does not parse, and a missing file
// gives an empty list.
std::vector<int> Values()
{
    std::vector<int> values;
    std::ifstream file(kRecordings + "/commandes.txt", std::ios::binary);
    std::string word;
    int value;
    while (file >> word >> value)
        values.push_back(value);
    return values;
}

using test_support::WordEndsMs;

// Runs the daemon script with "start" or "stop" and waits for it. True only if it ended within 30
// seconds with exit code 0; a script that cannot be started gives false too.
bool Daemon(const char* action)
{
    const std::string runtime = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    QProcess script;
    script.start("bash", {PULSE_DAEMON_SCRIPT, action, QString::fromStdString(runtime)});
    return script.waitForFinished(30000) && script.exitCode() == 0;
}

struct Byte {
    int value;
    double atMs; // from the start of the playback
};

// Gives each test its own daemon and a configured listener. The daemon comes up first, since the
// listener needs its default input; TearDown stops it even after a failed assertion, so it does
// not outlast its test.
class LiveListener : public ::testing::Test {
protected:
    ListenerRun run;

    void SetUp() override
    {
        ASSERT_TRUE(Daemon("start"));
        run.Configure(TOVIK, kReferences + "/dictionary.txt", kRecordings + "/commandes.txt");
    }
    void TearDown() override { Daemon("stop"); }

    // Returns once the listener has reported "listening" and a short pause has passed; a recording
    // played sooner could lose its beginning. A failed assertion here leaves only this helper, and
    // the test carries on.
    void StartListening(const std::string& port, QStringList extra = {})
    {
        run.Start(port, std::move(extra));
        ASSERT_TRUE(WaitFor([&] { return !run.Events("listening").empty(); }, 10000)) << run.Errors();
        // A condition that is never true turns WaitFor into a plain pause.
        WaitFor([] { return false; }, 300); // the stream is running
    }

    // Plays a recording into the sink; every byte the simulated port takes
    // meanwhile (and up to kCycleTimeMs after) is noted and put back.
    std::vector<Byte> Play(const std::string& wav)
    {
        std::vector<Byte> written;
        // A port file that does not exist yet needs no marker: reading it fails, so nothing is
        // noted until a first byte creates it.
        if (std::ifstream(run.PortFile()).good()) {
            EXPECT_TRUE(WriteByteFromOtherProcess(run.PortFile(), kUntouched));
        }
        QProcess player;
        player.start("paplay", {QString::fromStdString(wav)});
        EXPECT_TRUE(player.waitForStarted());
        // Started when the paplay process is up, not when sound is heard, so the times noted
        // include its connection and buffering.
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer afterEnd;
        // afterEnd stays invalid while the recording plays. Once the player has stopped, the loop
        // runs for another 3000 ms, because the byte of the last word comes only after its cycle.
        while (!afterEnd.isValid() || afterEnd.elapsed() < kCycleTimeMs) {
            WaitFor([] { return false; }, 2);
            if (!afterEnd.isValid() && player.state() == QProcess::NotRunning)
                afterEnd.start();
            std::ifstream port(run.PortFile(), std::ios::binary);
            const int byte = port.get();
            // The stream is false when the file is missing or empty, so only a byte really read is
            // considered.
            if (port && byte != kUntouched) {
                written.push_back({byte, static_cast<double>(clock.nsecsElapsed()) / 1e6});
                // Putting the marker back is what makes the same command given twice show up as
                // two bytes.
                EXPECT_TRUE(WriteByteFromOtherProcess(run.PortFile(), kUntouched));
            }
        }
        player.waitForFinished();
        EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
        return written;
    }
    // Plays it and waits for its events.
    void PlayAndWait(const std::string& wav, std::size_t utterancesAfter)
    {
        QProcess player;
        player.start("paplay", {QString::fromStdString(wav)});
        EXPECT_TRUE(player.waitForStarted());
        WaitFor([&] { return player.state() == QProcess::NotRunning; }, 30000);
        // utterancesAfter is the total since the listener started, not the number this recording
        // adds: a second recording of one word passes 2.
        EXPECT_TRUE(WaitFor([&] { return run.Events("utterance").size() >= utterancesAfter; }, kCycleTimeMs))
            << run.Errors();
    }
};

TEST_F(LiveListener, TenCommandsGiveTheirTenBytesAndTenValidEventsInOrder)
{
    StartListening(run.SimulatedPort());
    const std::vector<Byte> written = Play(kRecordings + "/commands.wav");
    std::vector<int> got;
    for (const Byte& byte : written)
        got.push_back(byte.value);
    // Comparing the whole list checks the order as well as the values, and fails on a byte missing
    // or sent twice.
    EXPECT_EQ(got, Values()) << run.Errors();
    const std::vector<QJsonObject> heard = run.Events("utterance");
    ASSERT_EQ(heard.size(), 10u);
    // From the end of each word as played to its byte on the port (the
    // playback's own latency included), and as marlo-listen measures it.
    const std::vector<double> ends = WordEndsMs(kRecordings + "/commands.wav");
    std::printf("end of word to byte: on the port (playback latency included), latency_ms of the event:\n");
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_TRUE(heard[i].value("accepted").toBool());
        EXPECT_EQ(heard[i].value("byte").toInt(), Values()[i]);
        EXPECT_EQ(heard[i].value("engine").toString(), "Tovik");
        EXPECT_TRUE(heard[i].contains("distance") && heard[i].contains("margin"));
        // For a word ending 1200 ms into the recording whose byte was seen at 1950 ms this gives
        // 750 ms. -1 stands for a byte or word end that is missing. The times are printed for
        // information; no limit is checked.
        const double onPort = i < written.size() && i < ends.size() ? written[i].atMs - ends[i] : -1;
        std::printf("  %-8s %6.0f ms  %6.1f ms  distance %.3f margin %.3f\n",
                    heard[i].value("word").toString().toUtf8().data(), onPort, heard[i].value("latency_ms").toDouble(),
                    heard[i].value("distance").toDouble(), heard[i].value("margin").toDouble());
    }
    EXPECT_EQ(run.End(), 0);
}

TEST_F(LiveListener, ACoughIsOneRefusedEventAndNoByte)
{
    StartListening(run.SimulatedPort());
    const std::vector<Byte> written = Play(kRecordings + "/cough-command.wav");
    // The cough must not have written anything, so the only byte is that of the command after it.
    ASSERT_EQ(written.size(), 1u) << run.Errors();
    EXPECT_EQ(written[0].value, 5) << "the command after the cough";
    const std::vector<QJsonObject> heard = run.Events("utterance");
    ASSERT_EQ(heard.size(), 2u) << run.Errors();
    EXPECT_FALSE(heard[0].value("accepted").toBool());
    EXPECT_EQ(heard[0].value("reason").toString(), "not-recognised");
    // The key must be present with an explicit null: a missing key reads as undefined, for which
    // isNull is false.
    EXPECT_TRUE(heard[0].value("byte").isNull());
    EXPECT_TRUE(heard[1].value("accepted").toBool());
    EXPECT_EQ(run.End(), 0);
}

TEST_F(LiveListener, TheSoundServerKilledAndStartedAgainMidRunListeningResumes)
{
    StartListening(run.SimulatedPort());
    // One command goes through first, so that the loss strikes a listener known to be working.
    PlayAndWait(kRecordings + "/said/avance.wav", 1);
    ASSERT_TRUE(Daemon("stop"));
    // The loss has to be reported before the daemon returns; with the restart straight after the
    // stop, the two would run into each other. The further second leaves the listener without a
    // server for a while.
    ASSERT_TRUE(WaitFor([&] { return !run.Events("input-lost").empty(); }, 5000)) << run.Errors();
    WaitFor([] { return false; }, 1000);
    ASSERT_TRUE(Daemon("start"));
    QElapsedTimer sinceBack;
    sinceBack.start();
    // The first "listening" event dates from the start, so the second one is the sign that the
    // input is open again.
    ASSERT_TRUE(WaitFor([&] { return run.Events("listening").size() == 2; }, 15000)) << run.Errors();
    std::printf("listening again %lld ms after the server's return\n", static_cast<long long>(sinceBack.elapsed()));
    WaitFor([] { return false; }, 300);
    const std::vector<Byte> written = Play(kRecordings + "/said/recule.wav");
    ASSERT_EQ(written.size(), 1u) << run.Errors();
    EXPECT_EQ(written[0].value, 10);
    // One outage is one event, however long it lasted.
    EXPECT_EQ(run.Events("input-lost").size(), 1u);
    EXPECT_EQ(run.End(), 0);
}

// The listening words through the daemon and the real engine: a command
// unarmed, the arming word (with a byte of its own, sent since no window is
// open), commands in the window, its end, the sleep and the wake words, and
// stop in each state.
TEST_F(LiveListener, ArmingItsWindowSleepAndWakeAndStopInEveryState)
{
    StartListening(run.SimulatedPort(),
                   {"--arming-word", "recule", "--arming-window", "3", "--stop-word", "stop", "--sleep-word", "gauche",
                    "--wake-word", "pivote"});
    // One spoken word and the event expected for it. The steps build on each other: each begins in
    // the state that the ones before it left.
    struct Step {
        const char* said;
        int pauseMs; // quiet before it
        int byte; // -1: none
        const char* reason; // "": taken
        const char* state;
        const char* control;
    };
    // state is the one in which the word was heard, before it had any effect: "recule" reports
    // standby though it opens the window, and the "avance" after it is armed. The pause of 3500 ms
    // outlasts the window of 3 s, so the next "avance" is refused again. "stop" writes 0 in all
    // three states and does not wake a sleeping listener, since "pivote" after it still reports
    // asleep.
    const Step steps[] = {
        {"avance", 0, -1, "not-armed", "standby", ""}, {"stop", 0, 0, "", "standby", "stop"},
        {"recule", 0, 10, "", "standby", "arming"},    {"avance", 0, 5, "", "armed", ""},
        {"stop", 0, 0, "", "armed", "stop"},           {"avance", 3500, -1, "not-armed", "standby", ""},
        {"gauche", 0, -1, "", "standby", "sleep"},     {"avance", 0, -1, "asleep", "asleep", ""},
        {"stop", 0, 0, "", "asleep", "stop"},          {"pivote", 0, -1, "", "asleep", "wake"},
        {"avance", 0, -1, "not-armed", "standby", ""},
    };
    std::size_t heardSoFar = 0;
    for (const Step& step : steps) {
        WaitFor([] { return false; }, step.pauseMs);
        // Each word is waited for before the next is played, so events and steps pair up by index.
        PlayAndWait(kRecordings + "/said/" + step.said + ".wav", ++heardSoFar);
    }
    const std::vector<QJsonObject> heard = run.Events("utterance");
    ASSERT_EQ(heard.size(), std::size(steps)) << run.Errors();
    std::printf("stop, end of word to its write (latency_ms):");
    for (std::size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        // Each event, turned back into one line of JSON, must also satisfy the format check, which
        // returns an empty string when it finds nothing wrong.
        EXPECT_EQ(listening::EventLineError(QJsonDocument(heard[i]).toJson(QJsonDocument::Compact)), QString());
        EXPECT_EQ(heard[i].value("word").toString().toStdString(), step.said);
        // A null read with toInt would give 0, the very byte of "stop", so null is turned into -1
        // first.
        EXPECT_EQ(heard[i].value("byte").isNull() ? -1 : heard[i].value("byte").toInt(), step.byte);
        EXPECT_EQ(heard[i].value("reason").toString().toStdString(), step.reason);
        EXPECT_EQ(heard[i].value("state").toString().toStdString(), step.state);
        EXPECT_EQ(heard[i].value("control").toString().toStdString(), step.control);
        if (std::string(step.said) == "stop")
            std::printf(" %s %.1f ms", step.state, heard[i].value("latency_ms").toDouble());
    }
    std::printf("\n");
    EXPECT_EQ(run.End(), 0);
}

// A pseudo-terminal under a fixed name, as a USB serial adapter's device:
// closing it is unplugging the adapter, a new one under the name is
// plugging it in again.
class SerialLink {
public:
    // The device exists as soon as the object does, so a listener started afterwards finds it
    // under its name.
    explicit SerialLink(std::string name) : name_(std::move(name)) { Plug(); }
    ~SerialLink() { Unplug(); }
    void Plug()
    {
        int follower = -1;
        ASSERT_EQ(openpty(&leader_, &follower, nullptr, nullptr, nullptr), 0);
        fcntl(leader_, F_SETFD, FD_CLOEXEC); // the listener must not hold it open
        // Raw mode passes the bytes through unchanged. A terminal's usual output processing would
        // turn byte 10, the one for "recule", into 13 and 10.
        termios raw {};
        tcgetattr(follower, &raw);
        cfmakeraw(&raw);
        tcsetattr(follower, TCSANOW, &raw);
        const std::string target = ttyname(follower);
        close(follower);
        // The link is made under another name and then renamed over the old one: symlink fails if
        // its name exists, while rename replaces it in one step. A ".new" left by an earlier run
        // is removed first for the same reason.
        const std::string temporary = name_ + ".new";
        std::remove(temporary.c_str());
        ASSERT_EQ(symlink(target.c_str(), temporary.c_str()), 0);
        ASSERT_EQ(rename(temporary.c_str(), name_.c_str()), 0);
    }
    // Closing the leader hangs up whoever has the follower open. The name stays behind as a link
    // to a device that is gone until Plug replaces it. The -1 lets the destructor call this again
    // without closing a descriptor twice.
    void Unplug()
    {
        if (leader_ >= 0)
            close(leader_);
        leader_ = -1;
    }
    // The bytes that arrive within `ms`.
    std::vector<int> Read(int ms)
    {
        // Reads for the whole of ms even when bytes have come, so one byte too many is seen as
        // well. Polling in slices of 20 ms lets Qt events be handled in between.
        std::vector<int> bytes;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            pollfd ready {leader_, POLLIN, 0};
            // With the follower closed, poll can return with a hang-up alone; only POLLIN means
            // there is a byte to read.
            if (poll(&ready, 1, 20) > 0 && (ready.revents & POLLIN)) {
                unsigned char byte;
                if (read(leader_, &byte, 1) == 1)
                    bytes.push_back(byte);
            }
            QCoreApplication::processEvents();
        }
        return bytes;
    }

private:
    std::string name_;
    int leader_ = -1;
};

TEST_F(LiveListener, ASerialLinkClosedAndOpenedAgainIsOneErrorEventThenTheNextByteArrives)
{
    // Made before the listener starts, which is given this name as its port. In the next line, /
    // binds tighter than +, so the path is complete before "serial:" is put in front.
    SerialLink link(run.work / "ttyROBOT");
    StartListening("serial:" + run.work / "ttyROBOT");
    PlayAndWait(kRecordings + "/said/avance.wav", 1);
    EXPECT_EQ(link.Read(3000), (std::vector<int> {5})) << "sent once the board has settled";

    // The name now leads to a new device, while the listener still has the old one open.
    link.Unplug();
    link.Plug();
    WaitFor([] { return false; }, 500); // the link notices the hang-up
    // This command meets the broken link and is refused; the next one must find the new device.
    PlayAndWait(kRecordings + "/said/recule.wav", 2);
    PlayAndWait(kRecordings + "/said/gauche.wav", 3);
    // Only 6 may arrive: the 10 of the refused command must not be sent late, once the link is
    // back.
    EXPECT_EQ(link.Read(4000), (std::vector<int> {6})) << run.Errors();

    const std::vector<QJsonObject> heard = run.Events("utterance");
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_TRUE(heard[0].value("accepted").toBool());
    EXPECT_FALSE(heard[1].value("accepted").toBool());
    EXPECT_EQ(heard[1].value("reason").toString(), "port-failed");
    EXPECT_TRUE(heard[1].value("byte").isNull());
    EXPECT_TRUE(heard[2].value("accepted").toBool());
    EXPECT_EQ(heard[2].value("byte").toInt(), 6);
    EXPECT_EQ(run.End(), 0);
}

// The stand-in engine's processes still running with this test's recording.
int EnginesRunningFor(const std::string& recording)
{
    // Goes through the command lines in /proc. A process counts if its line begins with the
    // engine's path and contains the given text anywhere, so a folder that holds the recording
    // serves as well as its full name. An entry without a readable command line gives an empty
    // text and is not counted.
    int running = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (text.find(FAKE_ENGINE) == 0 && text.find(recording) != std::string::npos)
            ++running;
    }
    return running;
}

TEST_F(LiveListener, SigtermDuringACycleEndsAtOnceWithNothingLeftBehind)
{
    // Replaces the real engine that SetUp configured, before the listener is started.
    run.Configure(FAKE_ENGINE, kReferences + "/dictionary.txt", kRecordings + "/commandes.txt");
    // Set before the start because a child process gets a copy of the environment as it is then;
    // removing it afterwards does not reach the listener.
    qputenv("FAKE_ENGINE_SLEEP_MS", "20000"); // an engine that hangs
    StartListening(run.SimulatedPort());
    qunsetenv("FAKE_ENGINE_SLEEP_MS");
    QProcess player;
    player.start("paplay", {QString::fromStdString(kRecordings + "/said/avance.wav")});
    // This word among the listener's messages shows that a cycle has begun; a signal sent earlier
    // would only test an idle listener.
    ASSERT_TRUE(WaitFor([&] { return run.Errors().find("Vérification") != std::string::npos; }, 10000));
    WaitFor([] { return false; }, 200); // the engine is running
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(run.process.processId()), SIGTERM);
    ASSERT_TRUE(run.process.waitForFinished(10000));
    std::printf("SIGTERM during a cycle: ended after %lld ms\n", static_cast<long long>(clock.elapsed()));
    // The engine sleeps for 20 seconds, so an end within 10 shows that it was stopped, not waited
    // for.
    EXPECT_LT(clock.elapsed(), 10000) << "the hung engine was not waited for";
    // The listener must handle the signal and exit by itself; being killed by it would be reported
    // as a crash.
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    player.waitForFinished();
    EXPECT_EQ(EnginesRunningFor(run.work.path()), 0) << "the engine was left running";
    EXPECT_TRUE(std::filesystem::is_empty(run.engineTemp.path())) << "temporary files left behind";
    EXPECT_TRUE(run.Events("utterance").empty()) << "an ended cycle is no utterance";
}

TEST_F(LiveListener, ANamedInputIsListenedOnAndAnUnknownOneRefused)
{
    const testsupport::RunResult unknown = testsupport::RunProgram(run.program, {"--input", "no_such_source"}, {});
    EXPECT_EQ(unknown.exitStatus, 2) << unknown.err;
    EXPECT_NE(unknown.err.find("no_such_source"), std::string::npos) << unknown.err;
    const testsupport::RunResult list = testsupport::RunProgram(run.program, {"--list-inputs"}, {});
    ASSERT_EQ(list.exitStatus, 0) << list.err;
    // The tab is part of the text looked for, so a longer name that merely begins with marlo_input
    // does not match.
    EXPECT_NE(list.out.find("marlo_input\t"), std::string::npos) << list.out;

    StartListening(run.SimulatedPort(), {"--input", "marlo_input", "--once"});
    EXPECT_EQ(run.Events("listening")[0].value("input").toString(), "marlo_input");
    QProcess player;
    player.start("paplay", {QString::fromStdString(kRecordings + "/said/gauche.wav")});
    // No signal is sent: with --once the program ends by itself after the utterance.
    ASSERT_TRUE(run.process.waitForFinished(15000)) << run.Errors();
    player.waitForFinished();
    EXPECT_EQ(run.process.exitCode(), 0);
    ASSERT_EQ(run.Events("utterance").size(), 1u);
    EXPECT_EQ(run.Events("utterance")[0].value("byte").toInt(), 6);
}

TEST_F(LiveListener, OnceEndsAfterTheFirstUtteranceWithItsOutcome)
{
    StartListening(run.SimulatedPort(), {"--once"});
    QProcess player;
    player.start("paplay", {QString::fromStdString(kRecordings + "/said/droite.wav")});
    // As no signal is sent here either, the exit code 0 is the program's own verdict on the one
    // command it heard.
    ASSERT_TRUE(run.process.waitForFinished(15000)) << run.Errors();
    player.waitForFinished();
    EXPECT_EQ(run.process.exitCode(), 0);
    const std::vector<QJsonObject> heard = run.Events("utterance");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].value("byte").toInt(), 9);
}

} // namespace
