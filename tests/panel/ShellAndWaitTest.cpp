// Starting the engine from the cycle's command line and waiting for it.
#include "panel/Module1.h"

#include "tests/port/PortFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace panel;

namespace {

QString Quoted(const std::string& text)
{
    return '"' + QString::fromStdString(text) + '"';
}

struct SplitCase {
    const char* line;
    QStringList items;
};

class SplitCommandLineTable : public ::testing::TestWithParam<SplitCase> { };

TEST_P(SplitCommandLineTable, GivesTheQuotedItems)
{
    EXPECT_EQ(SplitCommandLine(QString::fromUtf8(GetParam().line)), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitCommandLineTable,
                         ::testing::Values(SplitCase {R"("/opt/Tovik" "/home/a b/output.wav" "/d/dict.txt" -d)",
                                                      {"/opt/Tovik", "/home/a b/output.wav", "/d/dict.txt", "-d"}},
                                           // Nothing inside quotes is escaped or expanded: no shell reads it.
                                           SplitCase {R"line("/bin/e;cho" "$(rm -rf x)" "`id`" -d)line",
                                                      {"/bin/e;cho", "$(rm -rf x)", "`id`", "-d"}},
                                           SplitCase {R"("" "x")", {"", "x"}},
                                           SplitCase {"  plain   words ", {"plain", "words"}},
                                           SplitCase {R"("unterminated item)", {"unterminated item"}},
                                           SplitCase {"", {}}));

TEST(MakeProgramLaunch, RunsTheProgramDirectlyOrInsideTheTerminal)
{
    const QStringList items {"/opt/Tovik", "/a b/output.wav", "/d.txt", "-d"};
    const ProgramLaunch direct = MakeProgramLaunch(items, {});
    EXPECT_EQ(direct.program, "/opt/Tovik");
    EXPECT_EQ(direct.arguments, (QStringList {"/a b/output.wav", "/d.txt", "-d"}));

    const ProgramLaunch shown = MakeProgramLaunch(items, "/usr/bin/xterm");
    EXPECT_EQ(shown.program, "/usr/bin/xterm");
    EXPECT_EQ(shown.arguments,
              (QStringList {"-fa", "Monospace", "-e", "/opt/Tovik", "/a b/output.wav", "/d.txt", "-d"}));
    // Another terminal keeps its own font.
    EXPECT_EQ(MakeProgramLaunch(items, "/usr/bin/konsole").arguments,
              (QStringList {"-e", "/opt/Tovik", "/a b/output.wav", "/d.txt", "-d"}));

    EXPECT_TRUE(MakeProgramLaunch({}, {}).program.isEmpty());

    // Inside a terminal, through the starter that tells the engine's process id.
    const ProgramLaunch started = MakeProgramLaunch(items, "/usr/bin/xterm", "/x/marlo-engine-start", "/run/e.pid");
    EXPECT_EQ(started.program, "/usr/bin/xterm");
    EXPECT_EQ(started.arguments,
              (QStringList {"-fa", "Monospace", "-e", "/x/marlo-engine-start", "/run/e.pid", "/opt/Tovik",
                            "/a b/output.wav", "/d.txt", "-d"}));
}

TEST(FindTerminalEmulator, NoDisplayMeansNoTerminal)
{
    const QByteArray display = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_TRUE(FindTerminalEmulator().isEmpty());
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    if (!wayland.isEmpty())
        qputenv("WAYLAND_DISPLAY", wayland);
}

// The tests run the fake engine without a display: directly, with the
// panel's streams.
class ShellAndWaitTest : public ::testing::Test {
protected:
    TempDir folder;
    std::string log = folder / "engine.log";

    void SetUp() override
    {
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("FAKE_ENGINE_LOG", QByteArray::fromStdString(log));
    }
    void TearDown() override
    {
        qunsetenv("FAKE_ENGINE_LOG");
        qunsetenv("FAKE_ENGINE_SLEEP_MS");
        qunsetenv("FAKE_ENGINE_WORD");
        qunsetenv("FAKE_ENGINE_PAUSE");
    }
};

TEST_F(ShellAndWaitTest, PassesTheItemsIntactInTheWorkingFolderAndWaitsForTheEnd)
{
    qputenv("FAKE_ENGINE_SLEEP_MS", "300");
    qputenv("FAKE_ENGINE_WORD", "avance");
    const QString line = Quoted(FAKE_ENGINE) + " " + Quoted(folder / "a b; $x.wav") + " " + Quoted("dict.txt") + " -d";
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(ShellAndWait(line, 1, QString::fromStdString(folder.path())));
    EXPECT_GE(clock.elapsed(), 300); // it waited for the process's end
    EXPECT_EQ(FileText(log), folder.path() + "\n" + (folder / "a b; $x.wav") + "\ndict.txt\n-d\n");
    EXPECT_EQ(FileText(folder / "output.txt"), "avance");
}

TEST_F(ShellAndWaitTest, TheWindowKeepsHandlingEventsDuringTheWait)
{
    qputenv("FAKE_ENGINE_SLEEP_MS", "500");
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    ASSERT_TRUE(ShellAndWait(Quoted(FAKE_ENGINE), 1));
    // About one turn of the event loop per 100 ms poll.
    EXPECT_GE(ticks, 3);
}

TEST_F(ShellAndWaitTest, AProgramThatCannotStartIsReported)
{
    const std::string notAProgram = folder / "notes.txt";
    std::ofstream(notAProgram) << "not a program\n";
    EXPECT_FALSE(ShellAndWait(Quoted(notAProgram) + " -d", 1));
    chmod(notAProgram.c_str(), 0755);
    EXPECT_FALSE(ShellAndWait(Quoted(notAProgram) + " -d", 1)); // executable, but no program
    EXPECT_FALSE(ShellAndWait(Quoted(folder / "missing") + " -d", 1));
    EXPECT_FALSE(ShellAndWait("", 1));
}

TEST_F(ShellAndWaitTest, APanelEndingDuringTheWaitLeavesTheEngineRunning)
{
    qputenv("FAKE_ENGINE_SLEEP_MS", "1500");
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(ShellAndWait(Quoted(FAKE_ENGINE), 1, {}, [&] { return clock.elapsed() > 200; }));
    EXPECT_LT(clock.elapsed(), 1400);
    EXPECT_FALSE(std::ifstream(log).good()); // still sleeping, not ended
    // It goes on and ends by itself.
    for (int i = 0; i < 60 && !std::ifstream(log).good(); ++i)
        usleep(50000);
    EXPECT_TRUE(std::ifstream(log).good());
}

// Stand-in terminals: one that waits for its command as xterm does, one that
// hands its window to a running instance and returns at once (the command
// runs on, detached), and one that runs nothing.
class StandInTerminal : public ShellAndWaitTest {
protected:
    std::string MakeTerminal(const char* name, const char* body)
    {
        const std::string path = folder / name;
        std::ofstream(path) << "#!/bin/sh\n[ \"$1\" = -e ] && shift\n" << body << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    bool Run(const std::string& terminal, const QStringList& items, qint64* elapsed = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        const bool started = StartAndWait(items, QString::fromStdString(terminal), ENGINE_STARTER);
        if (elapsed)
            *elapsed = clock.elapsed();
        return started;
    }
};

TEST_F(StandInTerminal, TheWaitEndsWhenTheEngineEndsWhateverTheTerminalDoes)
{
    const struct {
        const char* name;
        const char* body;
    } terminals[] = {
        {"waiting-terminal", "\"$@\""},
        {"handing-off-terminal", "setsid \"$@\" </dev/null >/dev/null 2>&1 &\nexit 0"},
    };
    for (const auto& t : terminals) {
        std::remove(log.c_str());
        qputenv("FAKE_ENGINE_SLEEP_MS", "800");
        qint64 elapsed = 0;
        ASSERT_TRUE(Run(MakeTerminal(t.name, t.body), {FAKE_ENGINE, "x.wav", "dict.txt", "-d"}, &elapsed)) << t.name;
        EXPECT_GE(elapsed, 800) << t.name;
        EXPECT_TRUE(std::ifstream(log).good()) << t.name << ": the engine had not ended";
    }
}

TEST_F(StandInTerminal, AnEngineThatCannotStartOrNeverStartsIsReported)
{
    const std::string handingOff = MakeTerminal("handing-off-terminal", "setsid \"$@\" </dev/null >/dev/null 2>&1 &");
    // The starter says so through its pid file (no timing asserted: under load
    // the detached starter may take as long as the grace time).
    EXPECT_FALSE(Run(handingOff, {QString::fromStdString(folder / "missing"), "-d"}));

    // A terminal that ends without running anything: false after the grace time.
    EXPECT_FALSE(Run(MakeTerminal("empty-terminal", "exit 0"), {FAKE_ENGINE}));
}

TEST_F(ShellAndWaitTest, WithoutAWindowTheProgramRunsDirectlyAndItsPauseEndsAtOnce)
{
    // A display and a terminal emulator that would show the program...
    const std::string bin = folder / "bin";
    const std::string shown = folder / "shown-in-terminal";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    std::ofstream(bin + "/x-terminal-emulator") << "#!/bin/sh\ntouch '" << shown << "'\nshift\nexec \"$@\"\n";
    chmod((bin + "/x-terminal-emulator").c_str(), 0755);
    ScopedEnv display("DISPLAY", ":99");
    ScopedEnv path("PATH", bin + ":" + std::getenv("PATH"));
    // ...and a standard input that never ends, as when the panel was started
    // from a terminal: the program's pause for a key would wait on it.
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0); // only the read end, as fd 0, is inherited
    const int savedInput = dup(0);
    dup2(pipeEnds[0], 0);
    qputenv("FAKE_ENGINE_PAUSE", "1");
    QElapsedTimer clock;
    clock.start();
    bool stillPausing = false; // the wait is given up after 10 s
    const bool ran = ShellAndWait(Quoted(FAKE_ENGINE), 0, {}, [&] { return stillPausing = clock.elapsed() > 10000; });
    dup2(savedInput, 0);
    close(savedInput);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    ASSERT_TRUE(ran);
    EXPECT_FALSE(stillPausing) << "the program's pause waited for a key";
    EXPECT_TRUE(std::ifstream(log).good());
    EXPECT_FALSE(std::ifstream(shown).good()) << "shown in a terminal window";
}

// The starter's partial pid file is made afresh: a link planted under its
// name (to a file or to nowhere) is refused, and nothing is written through it.
TEST_F(ShellAndWaitTest, TheStarterWritesNoPidThroughAPlantedLink)
{
    const std::string victim = folder / "victim.txt";
    const std::string pidFile = folder / "engine.pid";
    const struct {
        const char* name;
        bool victimExists;
    } cases[] = {{"link to a file", true}, {"link to nowhere", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(victim.c_str());
        std::remove(pidFile.c_str());
        std::remove((pidFile + ".partial").c_str());
        if (c.victimExists)
            std::ofstream(victim) << "the victim's own text";
        ASSERT_EQ(symlink(victim.c_str(), (pidFile + ".partial").c_str()), 0);
        const testsupport::RunResult result = testsupport::RunProgram(ENGINE_STARTER, {pidFile, FAKE_ENGINE}, {});
        EXPECT_EQ(result.exitStatus, 127);
        EXPECT_NE(result.err.find("cannot write " + pidFile), std::string::npos) << result.err;
        EXPECT_FALSE(std::ifstream(log).good()) << "the engine was started";
        EXPECT_EQ(FileText(victim), c.victimExists ? "the victim's own text" : "");
        EXPECT_EQ(access(victim.c_str(), F_OK) == 0, c.victimExists);
        EXPECT_EQ(access(pidFile.c_str(), F_OK), -1);
    }
}

} // namespace
