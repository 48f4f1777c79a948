// marlo-listen without a sound server: it links no GUI library, needs no
// display, says what is wrong with its command line and configuration by
// its exit codes, and listens on without a server (one event, tries again),
// ending cleanly on SIGINT.
#include "tests/listener/ListenerRun.h"
#include "tests/support/RunProgram.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using testsupport::RunOptions;
using testsupport::RunProgram;

TEST(ListenerProgram, LinksNoGuiLibraryNotEvenThroughAnother)
{
    // ldd also lists the libraries that other libraries pull in, so an indirect link is found too.
    const testsupport::RunResult ldd = RunProgram("/usr/bin/ldd", {MARLO_LISTEN}, {});
    ASSERT_EQ(ldd.exitStatus, 0) << ldd.err;
    // Makes sure that the listing is a real one: the searches below would all succeed on an empty
    // text.
    EXPECT_NE(ldd.out.find("libQt6Core"), std::string::npos) << ldd.out;
    // (libX11 and libxcb come with the sound server's own client library,
    // which reads a server address from the display only when one is set.)
    for (const char* gui : {"libQt6Gui", "libQt6Widgets", "libQt6Multimedia", "libQt6OpenGL", "libwayland", "libGL",
                            "libEGL", "libfontconfig", "libfreetype"})
        EXPECT_EQ(ldd.out.find(gui), std::string::npos) << gui << " is linked:\n" << ldd.out;
}

// A configured listener with no display and with a sound server address where nothing answers.
// /bin/true stands as the engine because no test here gets as far as an utterance.
class ListenerExit : public ::testing::Test {
protected:
    ListenerRun run;
    RunOptions options;

    void SetUp() override
    {
        run.Configure("/bin/true", run.work / "dictionary.txt", SAMPLES_DIR "/commandes.txt");
        options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
        options.environment = {{"PULSE_SERVER", "unix:/nonexistent/marlo-no-server"},
                               {"MARLO_PORT", run.SimulatedPort()}};
        // Bounds each run, since a command line that was wrongly accepted would leave the program
        // listening.
        options.timeoutSeconds = 20;
    }
};

TEST_F(ListenerExit, EachProblemAtStartHasItsCodeAndMessage)
{
    // Four lines, one short of the five that the configuration needs. The next file has the fifth,
    // but its content is refused and must be quoted in the message.
    std::ofstream(run.work / "short.ini", std::ios::binary) << "a\r\nb\r\nc\r\nd\r\n";
    std::ofstream(run.work / "address.ini", std::ios::binary) << "a\r\nb\r\nc\r\nd\r\n12345\r\n";
    const std::string config = run.work / "config.ini";
    struct Case {
        std::vector<std::string> arguments;
        int code;
        const char* says;
    };
    // Code 2 is for the command line, 3 for the configuration, 4 for the port, 5 for the sound
    // server and 6 for the events file. An empty text is found in any output, so those cases check
    // the code alone.
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"--version"}, 0, ""},
        {{"--no-such-option"}, 2, "no-such-option"},
        {{"--config"}, 2, "config"},
        {{"--config", config, "extra"}, 2, "extra"},
        {{"--config", run.work / "missing.ini"}, 3, "missing.ini"},
        {{"--config", run.work / "short.ini"}, 3, "fewer than five lines"},
        {{"--config", run.work / "address.ini"}, 3, "12345"},
        {{"--config", config, "--port", "nonsense"}, 4, "cannot be opened"},
        {{"--config", config, "--events", run.work / "no/such/folder/events"}, 6, "events file"},
        {{"--list-inputs"}, 5, ""},
        {{"--config", config, "--arming-window", "soon"}, 2, "--arming-window: 'soon' is not a number of seconds"},
        {{"--config", config, "--arming-window", "0.1"}, 2, "out of 0.5..600 s"},
        {{"--config", config, "--stop-word", "arrête toi"}, 2, "--stop-word: 'arrête toi' is not one word"},
    };
    for (const Case& c : cases) {
        // Names the failing case by its first two arguments; front() needs at least one, which
        // every case has.
        SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        const testsupport::RunResult result = RunProgram(MARLO_LISTEN, c.arguments, options);
        EXPECT_EQ(result.exitStatus, c.code) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
}

TEST_F(ListenerExit, WithoutASoundServerItListensOnAndEndsCleanlyOnSigint)
{
    // The options prepared in SetUp serve RunProgram only. This process is started directly, so it
    // is given the unreachable server in its own environment.
    QProcessEnvironment environment = run.Environment(run.SimulatedPort());
    environment.insert("PULSE_SERVER", "unix:/nonexistent/marlo-no-server");
    run.process.setProcessEnvironment(environment);
    run.process.start(
        QString::fromStdString(run.program),
        {"--config", QString::fromStdString(run.work / "config.ini"), "--events", QString::fromStdString(run.events)});
    ASSERT_TRUE(run.process.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return !run.Events("input-lost").empty(); }, 10000)) << run.Errors();
    // The wait is expected to run out: false means that the program is still alive after 2.5 more
    // seconds.
    EXPECT_FALSE(run.process.waitForFinished(2500)) << "a missing server is not the end";
    // Counted after that wait, so that later tries have had time to add an event if they did.
    EXPECT_EQ(run.Events("input-lost").size(), 1u) << "one event, not one per try";
    EXPECT_EQ(run.End(SIGINT), 0) << run.Errors();
    EXPECT_TRUE(std::filesystem::is_empty(run.engineTemp.path()));
}

// listening.ini beside config.ini: a bad value is said with its line, and
// listening goes on with its default.
TEST_F(ListenerExit, ABadListeningSettingIsSaidWithItsLineAndListeningGoesOn)
{
    std::ofstream(run.work / "listening.ini") << "arming_word=robot\narming_window_s=soon\n";
    QProcessEnvironment environment = run.Environment(run.SimulatedPort());
    environment.insert("PULSE_SERVER", "unix:/nonexistent/marlo-no-server");
    run.process.setProcessEnvironment(environment);
    run.process.start(
        QString::fromStdString(run.program),
        {"--config", QString::fromStdString(run.work / "config.ini"), "--events", QString::fromStdString(run.events)});
    ASSERT_TRUE(run.process.waitForStarted());
    // The event shows that the program went past its settings and on to the sound server, despite
    // the bad value.
    ASSERT_TRUE(WaitFor([&] { return !run.Events("input-lost").empty(); }, 10000)) << run.Errors();
    EXPECT_EQ(run.End(SIGINT), 0);
    // The message must give the file, the line, the key, the refused text and the value used in
    // its place, 5 seconds.
    EXPECT_NE(run.Errors().find("listening.ini line 2: arming_window_s: 'soon' is not a number of seconds (default 5 "
                                "used)"),
              std::string::npos)
        << run.Errors();
}

TEST_F(ListenerExit, EventsAreAppendedToTheirFile)
{
    // Written before the program starts, so opening the events file afresh would wipe this line.
    std::ofstream(run.events, std::ios::binary) << "kept\n";
    QProcessEnvironment environment = run.Environment(run.SimulatedPort());
    environment.insert("PULSE_SERVER", "unix:/nonexistent/marlo-no-server");
    run.process.setProcessEnvironment(environment);
    run.process.start(
        QString::fromStdString(run.program),
        {"--config", QString::fromStdString(run.work / "config.ini"), "--events", QString::fromStdString(run.events)});
    ASSERT_TRUE(run.process.waitForStarted());
    // A second line can only come from the program, so the check below is made after it has really
    // written.
    ASSERT_TRUE(WaitFor(
        [&] {
            std::ifstream file(run.events);
            std::string first, second;
            return std::getline(file, first) && std::getline(file, second);
        },
        10000));
    // SIGTERM ends it with code 0, just as SIGINT does in the tests above.
    EXPECT_EQ(run.End(SIGTERM), 0);
    std::ifstream file(run.events);
    std::string first;
    std::getline(file, first);
    EXPECT_EQ(first, "kept");
}

} // namespace
