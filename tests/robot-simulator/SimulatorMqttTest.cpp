// The simulator following MQTT topics, as a classroom runs it: one broker
// (a private mosquitto on loopback), two listeners publishing through the
// panel's port layer to two topics, two windows each following its own
// robot's topic with no cross-talk; a payload that is no byte ignored and
// said; a robot's window that keeps its last command while the broker is
// away and follows again when it returns.
#include "platform/port/PortAccess.h"
#include "robot-simulator/Form1.h"
#include "robot-simulator/MqttSubscriber.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

using namespace robot_simulator;

namespace {

// Follows a command from the panel's port layer through a real MQTT broker to the simulator's
// window. The fixture starts the broker, and OpenWindow returns once the window reports that it
// follows its topic; tests then publish through PortAccess or mosquitto_pub and wait for the
// window's value to change. Waiting runs the Qt event loop, so windows keep working meanwhile.
// Payload parsing is tested without a broker, and bad command lines are tested by running the
// simulator program itself.
constexpr int kWaitMilliseconds = 10000;
constexpr uint16_t kAddress = 0x378;

class SimulatorMqtt : public testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before the broker is started, and the test body does not run.
        if (testsupport::MosquittoProgram().empty())
            GTEST_SKIP() << "mosquitto is not installed (Debian: mosquitto)";
        std::string why;
        ASSERT_TRUE(broker.Start(why)) << why;
    }

    // The caller owns the window. The check inside is EXPECT, not ASSERT, because ASSERT can be
    // used just in functions returning void.
    std::unique_ptr<Form1> OpenWindow(const std::string& topic)
    {
        Form1::Settings settings;
        settings.mqttUrl = QString::fromStdString(broker.Url(topic));
        settings.geometry.wheelSpeed = 0.1;
        auto window = std::make_unique<Form1>(settings);
        window->show();
        // Publishing before the subscription stands could lose a message that is not retained, so
        // the window is handed over after this status appears.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->statusText().startsWith(QStringLiteral("Topic suivi")); },
                                    kWaitMilliseconds))
            << window->statusText().toStdString();
        return window;
    }

    static bool WaitForValue(Form1& window, uint8_t value)
    {
        // Returns as soon as the value matches; the full ten seconds are spent only on a failure.
        return QTest::qWaitFor([&] { return window.portValue() == value; }, kWaitMilliseconds);
    }

    // As mosquitto_pub would, any payload.
    void PublishRaw(const std::string& topic, const std::string& payload)
    {
        // Without -r the message is not retained, so the window must already be following the
        // topic. A failed assertion here ends this helper, not the calling test.
        const testsupport::RunResult result = testsupport::RunProgram(
            "/usr/bin/mosquitto_pub",
            {"-h", "127.0.0.1", "-p", std::to_string(broker.Port()), "-t", topic, "-m", payload}, {});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
    }

    // The folder comes before the broker that is built on its path; destruction runs in reverse,
    // so the broker goes before its folder.
    TempDir folder;
    testsupport::MqttBroker broker {folder.path()};
    std::ostringstream log;
};

} // namespace

TEST(CommandPayload, OnlyTheDecimalTextOfAByteIsACommand)
{
    // Leading zeros are allowed, but signs, blanks and a trailing newline are not. 256 is the
    // first number too large for a byte, and the last case overflows 32 bits and must still be
    // refused.
    const std::pair<const char*, std::optional<uint8_t>> cases[] = {
        {"0", 0},
        {"5", 5},
        {"255", 255},
        {"007", 7},
        {"256", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5\n", std::nullopt},
        {"avance", std::nullopt},
        {"0x05", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& [payload, expected] : cases)
        EXPECT_EQ(ParseCommandPayload(payload), expected) << "'" << payload << "'";
}

TEST_F(SimulatorMqtt, TwoListenersOnTwoTopicsDriveTwoWindowsWithoutCrossTalk)
{
    auto windowA = OpenWindow("class/robot-a");
    auto windowB = OpenWindow("class/robot-b");
    EXPECT_EQ(windowA->windowTitle(), QStringLiteral("Simulateur de robot - class/robot-a"));
    EXPECT_TRUE(windowA->portFilePath().isEmpty()) << "no port file is watched";
    port::PortAccess listenerA(log);
    port::PortAccess listenerB(log);
    ASSERT_TRUE(listenerA.Initialize(kAddress, broker.Url("class/robot-a"))) << log.str();
    ASSERT_TRUE(listenerB.Initialize(kAddress, broker.Url("class/robot-b"))) << log.str();

    ASSERT_TRUE(listenerA.SetPortVal(kAddress, 5, 1)); // avance
    ASSERT_TRUE(WaitForValue(*windowA, 5));
    ASSERT_TRUE(listenerB.SetPortVal(kAddress, 10, 1)); // recule
    ASSERT_TRUE(WaitForValue(*windowB, 10));
    // Window A must keep 5 after robot b's command has arrived, and its wheels must match that
    // byte.
    EXPECT_EQ(windowA->portValue(), 5);
    EXPECT_EQ(windowA->wheels(), WheelCommandsFromByte(5));
    EXPECT_TRUE(windowA->isMotionRunning());

    // Each listener's next commands reach its own robot only.
    for (uint8_t command : std::initializer_list<uint8_t> {6, 9, 0}) {
        ASSERT_TRUE(listenerA.SetPortVal(kAddress, command, 1));
        ASSERT_TRUE(WaitForValue(*windowA, command));
        // A message that should not come gives nothing to wait for, so a stray one is allowed 50
        // ms to arrive. Robot b's 10 is not among the commands sent here, so a mix-up would show.
        QTest::qWait(50);
        EXPECT_EQ(windowB->portValue(), 10) << "robot b stays on its own command";
    }
    ASSERT_TRUE(listenerB.SetPortVal(kAddress, 6, 1));
    ASSERT_TRUE(WaitForValue(*windowB, 6));
    QTest::qWait(50);
    EXPECT_EQ(windowA->portValue(), 0);
    // The last command to robot a was 0, which stands both wheels and ends the motion.
    EXPECT_FALSE(windowA->isMotionRunning());

    // A third window opened late shows robot b's last command at once (retained).
    auto late = OpenWindow("class/robot-b");
    // Nothing is published after this window opens, so the 6 can come only from the message the
    // broker kept.
    EXPECT_TRUE(WaitForValue(*late, 6));
}

TEST_F(SimulatorMqtt, APayloadThatIsNoByteIsIgnoredAndSaid)
{
    auto window = OpenWindow("class/robot-a");
    // A valid command first, so that keeping it can be told apart from a window that never
    // received anything.
    PublishRaw("class/robot-a", "9");
    ASSERT_TRUE(WaitForValue(*window, 9));
    PublishRaw("class/robot-a", "avance");
    // The value must not change, so the status text is the sign that the bad payload has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->statusText().contains(QStringLiteral("message ignoré")); },
                                kWaitMilliseconds))
        << window->statusText().toStdString();
    EXPECT_TRUE(window->statusText().contains(QStringLiteral("« avance » n'est pas un octet")));
    EXPECT_EQ(window->portValue(), 9) << "the robot keeps its command";
}

TEST_F(SimulatorMqtt, KeepsTheLastCommandWhileTheBrokerIsAwayAndFollowsAgainOnItsReturn)
{
    auto window = OpenWindow("class/robot-a");
    port::PortAccess listener(log);
    ASSERT_TRUE(listener.Initialize(kAddress, broker.Url("class/robot-a"))) << log.str();
    ASSERT_TRUE(listener.SetPortVal(kAddress, 5, 1));
    ASSERT_TRUE(WaitForValue(*window, 5));

    broker.Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->statusText().startsWith(QStringLiteral("En attente du broker")); },
                                kWaitMilliseconds))
        << window->statusText().toStdString();
    EXPECT_TRUE(window->statusText().contains(QStringLiteral("lost"))) << window->statusText().toStdString();
    EXPECT_EQ(window->portValue(), 5);
    // The call reports failure, yet the byte is kept for later: this 10 is what the window shows
    // after the restart, with no further call.
    EXPECT_FALSE(listener.SetPortVal(kAddress, 10, 1)) << "not sent while the broker is away";

    std::string why;
    // Neither the listener nor the window is given a new URL, so the restarted broker must answer
    // at the old one and both must reconnect by themselves.
    ASSERT_TRUE(broker.Start(why)) << why;
    // The listener publishes the byte it kept; the window follows again.
    ASSERT_TRUE(WaitForValue(*window, 10));
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("Topic suivi"))) << window->statusText().toStdString();
}

TEST(SimulatorMqttCommandLine, RefusesAWrongAddressAndAPortWithATopic)
{
    // In turn: a URL without a topic, a scheme that is not accepted, and a port address given
    // along with a topic.
    const std::pair<QStringList, const char*> cases[] = {
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://broker")}, "no topic"},
        {{QStringLiteral("--mqtt"), QStringLiteral("http://broker/robot")}, "starts with neither"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://broker/robot"), QStringLiteral("378")},
         "sans adresse ni dossier"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess program;
        program.start(QStringLiteral(ROBOT_SIMULATOR_PROGRAM), arguments);
        // A refused command line makes the program exit by itself; one wrongly accepted would keep
        // running and fail here on the timeout.
        ASSERT_TRUE(program.waitForFinished(kWaitMilliseconds));
        EXPECT_EQ(program.exitCode(), 2);
        const QString error = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(error.contains(QString::fromUtf8(message))) << error.toStdString();
    }
}
