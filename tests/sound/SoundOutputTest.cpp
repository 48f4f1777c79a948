// The sound layer over the real PortAudio: it prints nothing of the audio
// stack's own, with no sound server at all and through a private PulseAudio
// daemon, and plays, stops and closes cleanly in both.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine-shell/PlayWav.h"
#include "platform/sound/SoundLayer.h"
#include "tests/sound/SoundTestSupport.h"

extern char** environ;

namespace {

constexpr int sampleRate = 22050;

// Success when nothing was printed; else the first lines of what was.
::testing::AssertionResult NothingPrinted(const std::string& printed)
{
    if (printed.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << printed.size() << " bytes printed, beginning with:\n"
                                         << printed.substr(0, 400);
}

// Waits, polling, for a condition that must come true; false if it has not
// after a bound far beyond any normal delay (the check is that it happens).
template <typename Condition> bool Eventually(Condition condition)
{
    for (int poll = 0; poll < 3000; ++poll) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Start, open, play, stop and close, as the engine's -p run does them;
// returns everything printed meanwhile.
std::string PlayAndStopCapturingOutput(const std::string& recording, int& playResult)
{
    OutputCapture capture;
    EXPECT_TRUE(SoundLayer_Init(22050, 16, 0));
    SoundStream* stream = SoundLayer_StreamOpen(recording.c_str(), 1, 0, 0);
    EXPECT_NE(stream, nullptr);
    playResult = SoundLayer_StreamPlay(-1, stream);
    EXPECT_TRUE(SoundLayer_StreamStop(stream));
    EXPECT_FALSE(SoundLayer_StreamIsPlaying(stream));
    SoundLayer_Close();
    return capture.Finish();
}

std::string PlayWavCapturingOutput(const std::string& recording, bool& played)
{
    StandardInputFrom answer("\n");
    OutputCapture capture;
    EXPECT_TRUE(SoundLayer_Init(22050, 16, 0));
    played = PlayWav_Read(recording.c_str());
    SoundLayer_Close();
    return capture.Finish();
}

class NoSoundServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("TOVIK_PORTAUDIO");
        // No PulseAudio to be found (nor started on the user's behalf).
        setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + folder.File("no-server")).c_str(), 1);
        WriteWav(folder.File("word.wav"), Tone(sampleRate / 2, sampleRate), 1, sampleRate);
    }
    void TearDown() override { SoundLayer_Close(); }

    TemporaryFolder folder;
};

TEST_F(NoSoundServer, StartPlayStopAndClosePrintNothing)
{
    int playResult = 0;
    EXPECT_TRUE(NothingPrinted(PlayAndStopCapturingOutput(folder.File("word.wav"), playResult)));
    // With no sound card either, nothing could play (a card, if any, may).
    if (!std::filesystem::exists("/dev/snd")) {
        EXPECT_EQ(playResult, -1);
    }
}

TEST_F(NoSoundServer, StartingAndClosingOverAndOverStaysQuietAndWorking)
{
    // More cycles than a process has thread-specific keys (1024): a layer
    // that unloaded the audio stack at each close would exhaust them.
    OutputCapture capture;
    for (int cycle = 0; cycle < 1500; ++cycle) {
        ASSERT_TRUE(SoundLayer_Init(22050, 16, 0)) << "cycle " << cycle;
        SoundLayer_Close();
    }
    EXPECT_TRUE(NothingPrinted(capture.Finish()));
    int playResult = 0;
    EXPECT_TRUE(NothingPrinted(PlayAndStopCapturingOutput(folder.File("word.wav"), playResult)));
}

TEST_F(NoSoundServer, PlaybackUntilTheAnswerPrintsNothing)
{
    bool played = false;
    EXPECT_TRUE(NothingPrinted(PlayWavCapturingOutput(folder.File("word.wav"), played)));
    EXPECT_TRUE(played);
}

// A PulseAudio daemon of the test's own, in a private runtime folder, with a
// null sink as its only output: PortAudio reaches it through ALSA's pulse
// plugin. Only the daemon started here is ever stopped.
class PulseDaemon : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        runtime = new TemporaryFolder;
        daemonPid = StartDaemon(runtime->Path().string());
        if (daemonPid <= 0) {
            unavailable = "pulseaudio cannot be started (not installed?)";
            return;
        }
        bool ended = false;
        Eventually([&ended] {
            ended = waitpid(daemonPid, nullptr, WNOHANG) == daemonPid;
            return ended || ServerAnswers();
        });
        if (ended) {
            daemonPid = -1;
            unavailable = "the PulseAudio daemon ended at its start; its log: " + DaemonLog();
        }
    }

    static std::string DaemonLog()
    {
        std::ifstream log(runtime->File("daemon.log"));
        return std::string(std::istreambuf_iterator<char>(log), {});
    }

    static void TearDownTestSuite()
    {
        StopDaemon();
        delete runtime;
        runtime = nullptr;
    }

    void SetUp() override
    {
        if (daemonPid <= 0)
            GTEST_SKIP() << unavailable;
        ASSERT_TRUE(ServerAnswers()) << "the PulseAudio daemon runs but never answered";
        unsetenv("TOVIK_PORTAUDIO");
        setenv("XDG_RUNTIME_DIR", runtime->Path().c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + SocketPath()).c_str(), 1);
    }

    void TearDown() override { SoundLayer_Close(); }

    static std::string SocketPath() { return runtime->File("native"); }

    static bool ServerAnswers()
    {
        const int connection = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
        const bool answered = connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(connection);
        return answered;
    }

    static std::vector<std::string> DaemonEnvironment(const std::string& folder)
    {
        const std::vector<std::string> own = {"HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
                                              "XDG_CONFIG_HOME=" + folder, "PULSE_STATE_PATH=" + folder,
                                              "PULSE_RUNTIME_PATH=" + folder};
        std::vector<std::string> environment = own;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            const std::string name = variable.substr(0, variable.find('='));
            if (name != "HOME" && name.rfind("XDG_", 0) != 0 && name.rfind("PULSE_", 0) != 0)
                environment.push_back(variable);
        }
        return environment;
    }

    static pid_t StartDaemon(const std::string& folder)
    {
        const std::vector<std::string> arguments = {
            "pulseaudio",
            "-n",
            "--daemonize=no",
            "--system=no",
            "--exit-idle-time=-1",
            "--use-pid-file=no",
            "--disallow-exit",
            "--log-target=file:" + folder + "/daemon.log",
            "-L",
            "module-native-protocol-unix auth-anonymous=1 socket=" + folder + "/native",
            "-L",
            "module-null-sink sink_name=sound_test_sink rate=22050 channels=1 norewinds=1"};
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const std::vector<std::string> environment = DaemonEnvironment(folder);
        std::vector<char*> envp;
        for (const std::string& variable : environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int failed = posix_spawnp(&pid, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return failed == 0 ? pid : -1;
    }

    static void StopDaemon()
    {
        if (daemonPid <= 0)
            return;
        kill(daemonPid, SIGTERM);
        const bool ended = Eventually([] { return waitpid(daemonPid, nullptr, WNOHANG) == daemonPid; });
        if (!ended) {
            kill(daemonPid, SIGKILL);
            waitpid(daemonPid, nullptr, 0);
        }
        daemonPid = -1;
    }

    static inline TemporaryFolder* runtime = nullptr;
    static inline pid_t daemonPid = -1;
    static inline std::string unavailable;
    TemporaryFolder recordings;
};

TEST_F(PulseDaemon, PlaysThroughTheServerAndPrintsNothing)
{
    WriteWav(recordings.File("word.wav"), Tone(sampleRate, sampleRate), 1, sampleRate);
    int playResult = -1;
    EXPECT_TRUE(NothingPrinted(PlayAndStopCapturingOutput(recordings.File("word.wav"), playResult)));
    EXPECT_EQ(playResult, 0);
}

TEST_F(PulseDaemon, PlaybackUntilTheAnswerPrintsNothing)
{
    WriteWav(recordings.File("word.wav"), Tone(sampleRate, sampleRate), 1, sampleRate);
    bool played = false;
    EXPECT_TRUE(NothingPrinted(PlayWavCapturingOutput(recordings.File("word.wav"), played)));
    EXPECT_TRUE(played);
}

TEST_F(PulseDaemon, ARecordingPlaysToItsEndOnItsOwn)
{
    WriteWav(recordings.File("short.wav"), Tone(sampleRate / 5, sampleRate), 1, sampleRate);
    ASSERT_TRUE(SoundLayer_Init(22050, 16, 0));
    SoundStream* stream = SoundLayer_StreamOpen(recordings.File("short.wav").c_str(), 1, 0, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(SoundLayer_StreamPlay(-1, stream), 0);
    EXPECT_TRUE(Eventually([stream] { return !SoundLayer_StreamIsPlaying(stream); }));
    // Stopping after the end, and playing again, still work.
    EXPECT_TRUE(SoundLayer_StreamStop(stream));
    EXPECT_EQ(SoundLayer_StreamPlay(-1, stream), 0);
}

TEST_F(PulseDaemon, StopCutsALongRecordingOff)
{
    // Far longer than the test: it can only stop playing because of the stop.
    WriteWav(recordings.File("long.wav"), Tone(sampleRate * 60, sampleRate), 1, sampleRate);
    ASSERT_TRUE(SoundLayer_Init(22050, 16, 0));
    SoundStream* stream = SoundLayer_StreamOpen(recordings.File("long.wav").c_str(), 1, 0, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(SoundLayer_StreamPlay(-1, stream), 0);
    EXPECT_TRUE(SoundLayer_StreamIsPlaying(stream));
    EXPECT_TRUE(SoundLayer_StreamStop(stream));
    EXPECT_FALSE(SoundLayer_StreamIsPlaying(stream));
}

} // namespace
