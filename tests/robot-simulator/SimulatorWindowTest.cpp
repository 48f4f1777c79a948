// The window end to end: bytes written into the port file, as the panel or
// any other process writes them, reach the lamps and the robot through the
// real inotify watcher.
#include "robot-simulator/Form1.h"

#include "tests/support/AnotherUser.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <numbers>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace robot_simulator;

namespace {

// A generous bound for any single wait; nothing measures how fast it goes.
constexpr int kWaitMilliseconds = 5000;

// Signed turn from one heading to another, counter-clockwise positive.
double TurnBetween(double from, double to)
{
    return std::remainder(to - from, 2.0 * std::numbers::pi);
}

class SimulatorWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        directory = temp.filePath(QStringLiteral("marlo"));
        portPath = directory + QStringLiteral("/port-0378");
    }

    void OpenWindow()
    {
        Form1::Settings settings;
        settings.portDirectory = directory;
        settings.portAddress = 0x378;
        // A slow robot, so that a stalled test machine cannot carry it
        // round a whole turn or across the floor between two looks.
        settings.geometry.wheelSpeed = 0.1;
        window = std::make_unique<Form1>(settings);
        window->show();
    }

    // As the panel's backend: create 0600 when absent, write in place at offset 0.
    void WritePort(uint8_t value)
    {
        mkdir(directory.toLocal8Bit().constData(), 0700);
        const int fd = open(portPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, &value, 1, 0), 1);
        close(fd);
    }

    void WritePortFromAnotherProcess(uint8_t value)
    {
        const std::string path = portPath.toStdString();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = open(path.c_str(), O_WRONLY);
            const bool written = fd >= 0 && pwrite(fd, &value, 1, 0) == 1;
            _exit(written ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    bool WaitForPort(uint8_t value)
    {
        return QTest::qWaitFor([&] { return window->portValue() == value; }, kWaitMilliseconds);
    }

    uint8_t LitLamps() const
    {
        uint8_t lit = 0;
        for (int bit = 0; bit < 8; ++bit) {
            auto* lamp = window->findChild<QWidget*>(QStringLiteral("Lamp%1").arg(bit));
            if (lamp != nullptr && lamp->property("lit").toBool())
                lit |= static_cast<uint8_t>(1u << bit);
        }
        return lit;
    }

    QString LabelText(const char* name) const
    {
        auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
        return label != nullptr ? label->text() : QString();
    }

    QTemporaryDir temp;
    QString directory;
    QString portPath;
    std::unique_ptr<Form1> window;
};

TEST_F(SimulatorWindow, BundledCommandsWrittenToThePortDriveTheRobot)
{
    WritePort(0);
    OpenWindow();
    EXPECT_EQ(LitLamps(), 0);
    EXPECT_FALSE(window->isMotionRunning());
    const Pose start = window->pose(); // middle of the floor, facing up

    // avance: up the floor, heading kept.
    WritePort(5);
    ASSERT_TRUE(WaitForPort(5));
    EXPECT_EQ(LitLamps(), 5);
    EXPECT_EQ(LabelText("lblValue"), QStringLiteral("Valeur : 5"));
    EXPECT_EQ(LabelText("lblMotion"), QStringLiteral("Mouvement : avance"));
    EXPECT_TRUE(window->isMotionRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pose().y > start.y + 0.02; }, kWaitMilliseconds));
    EXPECT_NEAR(window->pose().x, start.x, 1e-9);
    EXPECT_NEAR(window->pose().heading, start.heading, 1e-9);

    // stop: the motion timer ends and the robot stays where it is.
    WritePort(0);
    ASSERT_TRUE(WaitForPort(0));
    EXPECT_FALSE(window->isMotionRunning());
    const Pose stopped = window->pose();
    QTest::qWait(50);
    EXPECT_EQ(window->pose().x, stopped.x);
    EXPECT_EQ(window->pose().y, stopped.y);

    // gauche: turns counter-clockwise on the spot.
    WritePort(6);
    ASSERT_TRUE(WaitForPort(6));
    // Wait for any turn, then look at its way (a wrong way would otherwise
    // come round past a half turn and look right).
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(TurnBetween(stopped.heading, window->pose().heading)) > 0.05; },
                                kWaitMilliseconds));
    EXPECT_GT(TurnBetween(stopped.heading, window->pose().heading), 0.0);
    EXPECT_NEAR(window->pose().x, stopped.x, 1e-9);
    EXPECT_NEAR(window->pose().y, stopped.y, 1e-9);

    // droite: clockwise.
    WritePort(9);
    ASSERT_TRUE(WaitForPort(9));
    const double turned = window->pose().heading;
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(TurnBetween(turned, window->pose().heading)) > 0.05; },
                                kWaitMilliseconds));
    EXPECT_LT(TurnBetween(turned, window->pose().heading), 0.0);

    // recule: against the heading.
    WritePort(0);
    ASSERT_TRUE(WaitForPort(0));
    const Pose before = window->pose();
    WritePort(10);
    ASSERT_TRUE(WaitForPort(10));
    EXPECT_EQ(LitLamps(), 10);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const Pose p = window->pose();
            return std::hypot(p.x - before.x, p.y - before.y) > 0.02;
        },
        kWaitMilliseconds));
    const Pose after = window->pose();
    const double along =
        (after.x - before.x) * std::cos(before.heading) + (after.y - before.y) * std::sin(before.heading);
    EXPECT_LT(along, -0.015);
    EXPECT_NEAR(after.heading, before.heading, 1e-9);
}

TEST_F(SimulatorWindow, LampOnlyLinesLightWithoutMovingTheRobot)
{
    WritePort(0);
    OpenWindow();
    WritePortFromAnotherProcess(0xF0);
    ASSERT_TRUE(WaitForPort(0xF0));
    EXPECT_EQ(LitLamps(), 0xF0);
    EXPECT_FALSE(window->isMotionRunning());
    EXPECT_EQ(LabelText("lblMotion"), QStringLiteral("Mouvement : stop"));

    WritePortFromAnotherProcess(0xF5); // lamps kept, both wheels forward
    ASSERT_TRUE(WaitForPort(0xF5));
    EXPECT_EQ(LitLamps(), 0xF5);
    EXPECT_TRUE(window->isMotionRunning());
    EXPECT_EQ(LabelText("lblLeftWheel"), QStringLiteral("Roue gauche : avant"));
    EXPECT_EQ(LabelText("lblRightWheel"), QStringLiteral("Roue droite : avant"));
}

TEST_F(SimulatorWindow, WaitsForAPortFileThatDoesNotExistYet)
{
    OpenWindow(); // neither the directory nor the file is there
    EXPECT_EQ(window->portValue(), 0);
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("En attente du port")));
    struct stat info { };
    ASSERT_EQ(stat(directory.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    WritePort(9);
    ASSERT_TRUE(WaitForPort(9));
    EXPECT_EQ(LitLamps(), 9);
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("Port suivi")));
    EXPECT_EQ(LabelText("lblMotion"), QStringLiteral("Mouvement : droite"));
}

TEST_F(SimulatorWindow, FollowsAPortFileReplacedOrRemoved)
{
    WritePort(5);
    OpenWindow();
    EXPECT_EQ(window->portValue(), 5); // read at start, before any change
    EXPECT_TRUE(window->isMotionRunning());

    // Replaced by rename, as a writer that saves atomically does.
    const QString replacement = directory + QStringLiteral("/.port-0378.new");
    {
        const int fd = open(replacement.toLocal8Bit().constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const uint8_t value = 0x26;
        ASSERT_EQ(pwrite(fd, &value, 1, 0), 1);
        close(fd);
    }
    ASSERT_EQ(rename(replacement.toLocal8Bit().constData(), portPath.toLocal8Bit().constData()), 0);
    ASSERT_TRUE(WaitForPort(0x26));
    EXPECT_EQ(LabelText("lblMotion"), QStringLiteral("Mouvement : gauche"));

    // Removed: no line is driven any more and the robot stands.
    ASSERT_EQ(unlink(portPath.toLocal8Bit().constData()), 0);
    ASSERT_TRUE(WaitForPort(0));
    EXPECT_EQ(LitLamps(), 0);
    EXPECT_FALSE(window->isMotionRunning());
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("En attente du port")));

    // And written again afterwards.
    WritePort(10);
    ASSERT_TRUE(WaitForPort(10));
}

TEST_F(SimulatorWindow, WatchesAgainWhenTheDirectoryIsRemovedAndMadeAgain)
{
    WritePort(5);
    OpenWindow();
    ASSERT_EQ(unlink(portPath.toLocal8Bit().constData()), 0);
    ASSERT_EQ(rmdir(directory.toLocal8Bit().constData()), 0);
    ASSERT_TRUE(WaitForPort(0));
    EXPECT_FALSE(window->isMotionRunning());

    // Made again by the panel (or by the simulator's own retry, whichever
    // comes first): writes are followed again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            WritePort(6);
            return window->portValue() == 6;
        },
        kWaitMilliseconds));
    WritePort(9);
    EXPECT_TRUE(WaitForPort(9));
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("Port suivi")));
}

TEST_F(SimulatorWindow, AnUnreadablePortSaysWhyAndDrivesNoLine)
{
    ASSERT_EQ(mkdir(directory.toLocal8Bit().constData(), 0700), 0);
    ASSERT_EQ(mkdir(portPath.toLocal8Bit().constData(), 0700), 0); // not a byte file
    OpenWindow();
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("Lecture impossible de ")));
    EXPECT_EQ(window->portValue(), 0);
    EXPECT_EQ(LitLamps(), 0);

    ASSERT_EQ(rmdir(portPath.toLocal8Bit().constData()), 0);
    WritePort(5);
    ASSERT_TRUE(WaitForPort(5));
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("Port suivi")));
}

// A FIFO put in the port file's place is not waited for (its open would
// block until a writer came, and its read until a byte): refused at once,
// driving no line, even with a byte waiting in it.
TEST_F(SimulatorWindow, AFifoInThePortFilesPlaceIsRefusedWithoutWaiting)
{
    ASSERT_EQ(mkdir(directory.toLocal8Bit().constData(), 0700), 0);
    ASSERT_EQ(mkfifo(portPath.toLocal8Bit().constData(), 0600), 0);
    const int held = open(portPath.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    const uint8_t value = 5;
    ASSERT_EQ(write(held, &value, 1), 1);
    OpenWindow();
    EXPECT_EQ(window->statusText(), QStringLiteral("Lecture impossible de %1 : not a regular file").arg(portPath));
    EXPECT_EQ(window->portValue(), 0);
    EXPECT_EQ(LitLamps(), 0);
    close(held);
}

// Sets the variables the default folder depends on for one test, and puts
// them back.
class DefaultFolderEnvironment {
public:
    DefaultFolderEnvironment(const QByteArray& home, const QByteArray& tmpDir)
    {
        for (int i = 0; i < 4; ++i)
            saved_[i] = qgetenv(kNames[i]);
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_STATE_HOME");
        Set("HOME", home);
        Set("TMPDIR", tmpDir);
    }
    ~DefaultFolderEnvironment()
    {
        for (int i = 0; i < 4; ++i)
            Set(kNames[i], saved_[i]);
    }

private:
    static void Set(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    static constexpr const char* kNames[] = {"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME", "TMPDIR"};
    QByteArray saved_[4];
};

// Another user who makes the shared default folder first, with a port file
// of theirs, decides nothing the simulator shows: with a home, the simulator
// follows the state folder; without one, it refuses the folder and says why.
TEST_F(SimulatorWindow, AnotherUsersSharedFolderMadeFirstIsNeverShown)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder as another user";
    const QString shared = temp.filePath(QStringLiteral("shared"));
    ASSERT_EQ(mkdir(shared.toLocal8Bit().constData(), 01777), 0);
    ASSERT_EQ(chmod(shared.toLocal8Bit().constData(), 01777), 0);
    ASSERT_EQ(chmod(temp.path().toLocal8Bit().constData(), 0755), 0);
    const std::string planted = (shared + QStringLiteral("/marlo-%1").arg(geteuid())).toStdString();
    ASSERT_EQ(testsupport::AsAnotherUser([&] {
                  if (mkdir(planted.c_str(), 0755) != 0)
                      return false;
                  const int fd = open((planted + "/port-0378").c_str(), O_WRONLY | O_CREAT, 0644);
                  const uint8_t value = 5;
                  return fd >= 0 && pwrite(fd, &value, 1, 0) == 1 && close(fd) == 0;
              }),
              testsupport::AsAnotherUserOutcome::Done);

    Form1::Settings settings; // the default folder
    settings.geometry.wheelSpeed = 0.1;
    {
        const QString home = temp.filePath(QStringLiteral("home"));
        DefaultFolderEnvironment environment(home.toLocal8Bit(), shared.toLocal8Bit());
        window = std::make_unique<Form1>(settings);
        EXPECT_EQ(window->portFilePath(), home + QStringLiteral("/.local/state/marlo/port/port-0378"));
        EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("En attente du port")))
            << window->statusText().toStdString();
        EXPECT_EQ(window->portValue(), 0);
    }
    DefaultFolderEnvironment environment(QByteArray(), shared.toLocal8Bit());
    window = std::make_unique<Form1>(settings);
    EXPECT_EQ(window->statusText(),
              QStringLiteral("Surveillance impossible du dossier du port : %1: belongs to user 65534, not to this user "
                             "(0) (nouvel essai chaque seconde)")
                  .arg(QString::fromStdString(planted)));
    EXPECT_EQ(window->portValue(), 0);
    EXPECT_EQ(LitLamps(), 0);
}

// A folder named on the command line, or left to default, passes the same
// rule: a folder others may write in is refused, saying why.
TEST_F(SimulatorWindow, AFolderOthersMayWriteInIsRefused)
{
    ASSERT_EQ(mkdir(directory.toLocal8Bit().constData(), 0700), 0);
    ASSERT_EQ(chmod(directory.toLocal8Bit().constData(), 0777), 0);
    WritePort(5);
    OpenWindow();
    EXPECT_EQ(window->statusText(),
              QStringLiteral("Surveillance impossible du dossier du port : %1: other users may write in it (mode 0777) "
                             "(nouvel essai chaque seconde)")
                  .arg(directory));
    EXPECT_EQ(window->portValue(), 0);

    // Made private again: taken at the next try.
    ASSERT_EQ(chmod(directory.toLocal8Bit().constData(), 0700), 0);
    EXPECT_TRUE(WaitForPort(5));
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("Port suivi")));
}

TEST_F(SimulatorWindow, FollowsWritesThroughADescriptorKeptOpen)
{
    // The panel may hold the file open and only pwrite into it: no close
    // follows a write.
    WritePort(0);
    OpenWindow();
    const int fd = open(portPath.toLocal8Bit().constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const uint8_t value : {uint8_t {5}, uint8_t {6}, uint8_t {0x81}, uint8_t {0}}) {
        SCOPED_TRACE(int(value));
        ASSERT_EQ(pwrite(fd, &value, 1, 0), 1);
        EXPECT_TRUE(WaitForPort(value));
        EXPECT_EQ(LitLamps(), value);
    }
    close(fd);
}

TEST_F(SimulatorWindow, EachWindowFollowsOnlyItsOwnAddress)
{
    WritePort(0);
    OpenWindow(); // 378
    Form1::Settings other;
    other.portDirectory = directory;
    other.portAddress = 0x278;
    Form1 second(other);
    second.show();
    EXPECT_EQ(second.portFilePath(), directory + QStringLiteral("/port-0278"));

    const QString otherPath = directory + QStringLiteral("/port-0278");
    const int fd = open(otherPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const uint8_t value = 5;
    ASSERT_EQ(pwrite(fd, &value, 1, 0), 1);
    close(fd);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.portValue() == 5; }, kWaitMilliseconds));
    EXPECT_TRUE(second.isMotionRunning());

    WritePort(0x80); // written after the other file, so seen after it
    ASSERT_TRUE(WaitForPort(0x80));
    EXPECT_FALSE(window->isMotionRunning());
    EXPECT_EQ(second.portValue(), 5);
}

TEST_F(SimulatorWindow, RecentrerPutsTheRobotBackInTheMiddle)
{
    WritePort(5);
    OpenWindow();
    const Pose start = StartPose(Floor {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pose().y > start.y + 0.02; }, kWaitMilliseconds));
    WritePort(0);
    ASSERT_TRUE(WaitForPort(0));
    auto* button = window->findChild<QWidget*>(QStringLiteral("cmdRecenter"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(window->pose().x, start.x);
    EXPECT_EQ(window->pose().y, start.y);
    EXPECT_EQ(window->pose().heading, start.heading);
}

// The program's command line, run as a user would start it.
struct CommandLineCase {
    QStringList arguments;
    int exitCode;
    const char* message;
};

TEST(SimulatorCommandLine, RefusesWhatNamesNoPort)
{
    const CommandLineCase cases[] = {
        {{QStringLiteral("zz")}, 2, "adresse de port invalide"},
        {{QStringLiteral("10000")}, 2, "adresse de port invalide"},
        {{QStringLiteral("378"), QStringLiteral("278")}, 2, "une seule adresse"},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess program;
        program.start(QStringLiteral(ROBOT_SIMULATOR_PROGRAM), c.arguments);
        ASSERT_TRUE(program.waitForFinished(kWaitMilliseconds));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        EXPECT_TRUE(QString::fromLocal8Bit(program.readAllStandardError()).contains(QString::fromUtf8(c.message)));
    }
}

TEST(SimulatorCommandLine, WatchesTheFolderItIsGiven)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString folder = temp.filePath(QStringLiteral("given/port"));
    QProcess program;
    program.start(QStringLiteral(ROBOT_SIMULATOR_PROGRAM),
                  {QStringLiteral("3BC"), QStringLiteral("--dossier"), folder});
    ASSERT_TRUE(program.waitForStarted(kWaitMilliseconds));
    // Made at start-up, so that it can be watched before the panel comes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(folder).exists(); }, kWaitMilliseconds));
    EXPECT_EQ(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished(kWaitMilliseconds);
}

} // namespace
