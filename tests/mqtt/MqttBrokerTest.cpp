// The MQTT port backend against a real broker (mosquitto on a free loopback
// port, started by each test with a configuration of its own), the robot a
// client of that broker:
// - ten commands written through the panel's port layer arrive in order,
//   each within 50 ms of its write (both times on the test's steady clock);
// - a robot that connects late gets the last byte and the `online` status;
// - the broker killed mid-run: every write meanwhile is reported and returns
//   at once, none is queued, the last one is published when the broker comes
//   back (within 5 s), and the next command arrives;
// - the broker unreachable at start: the port opens all the same and
//   publishes when the broker comes;
// - TLS with a CA the test makes, and a certificate that does not verify;
// - a wrong password refused with a clear message;
// - the last will and the farewell on TOPIC/status, the event lines on
//   TOPIC/events (not retained).
#include "platform/port/MqttBackend.h"
#include "platform/port/PortAccess.h"
#include "tests/mqtt/TestRobot.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace port;
using namespace testsupport;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint16_t kAddress = 0x378;
// The bounds the backend promises: a write never waits longer, a command
// reaches a robot on the same machine within it, and a broker that comes
// back is reached again within the other.
constexpr auto kWriteBound = 50ms;
constexpr auto kReconnectBound = 5s;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The reports of a port, as the listener or the log would get them.
class Reports {
public:
    std::function<void(const std::string&)> Handler()
    {
        return [this](const std::string& text) {
            {
                std::lock_guard lock(mutex_);
                lines_.push_back({text, Clock::now()});
            }
            changed_.notify_all();
        };
    }

    // Waits until `count` reports hold `part`; returns the time of the last one.
    std::optional<Clock::time_point> WaitFor(const std::string& part, size_t count = 1,
                                             std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock lock(mutex_);
        std::optional<Clock::time_point> at;
        changed_.wait_for(lock, timeout, [&] {
            size_t found = 0;
            for (const auto& [text, time] : lines_)
                if (text.find(part) != std::string::npos && ++found == count)
                    at = time;
            return at.has_value();
        });
        return at;
    }

    size_t Count(const std::string& part)
    {
        std::lock_guard lock(mutex_);
        size_t found = 0;
        for (const auto& line : lines_)
            found += line.first.find(part) != std::string::npos;
        return found;
    }

    std::string All()
    {
        std::lock_guard lock(mutex_);
        std::string all;
        for (const auto& line : lines_)
            all += line.first + "\n";
        return all;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, Clock::time_point>> lines_;
};

MqttConnection ConnectionTo(const MqttBroker& broker, const std::string& topic)
{
    const MqttEndpointParse parsed = ParseMqttUrl(broker.Url(topic));
    EXPECT_TRUE(parsed.endpoint) << parsed.error;
    return MqttConnection {*parsed.endpoint, std::nullopt, "", ""};
}

std::vector<std::string> Payloads(const std::vector<ReceivedMessage>& messages)
{
    std::vector<std::string> payloads;
    for (const ReceivedMessage& message : messages)
        payloads.push_back(message.payload);
    return payloads;
}

class MqttBrokerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (MosquittoProgram().empty())
            GTEST_SKIP() << "mosquitto is not installed (Debian: mosquitto)";
    }

    void StartBroker(MqttBroker& broker)
    {
        std::string why;
        ASSERT_TRUE(broker.Start(why)) << why;
    }

    // The port as the panel opens it, its reports collected.
    void OpenPort(PortAccess& access, const std::string& url)
    {
        ASSERT_TRUE(access.Initialize(kAddress, url)) << log.str();
        ASSERT_NE(access.Events(), nullptr);
        access.Events()->SetReportHandler(reports.Handler());
    }

    TempDir folder;
    std::ostringstream log;
    Reports reports;
};

} // namespace

TEST_F(MqttBrokerTest, TenCommandsArriveInOrderEachWithinFiftyMillisecondsOfTheirWrite)
{
    MqttBroker broker(folder.path());
    StartBroker(broker);
    TestRobot robot(ConnectionTo(broker, "robots/r1"), "robots/r1/#");
    TestRobot commandsOnly(ConnectionTo(broker, "robots/r1"), "robots/r1");
    PortAccess access(log);
    OpenPort(access, broker.Url("robots/r1"));
    EXPECT_NE(log.str().find("port 0x0378 driven by MQTT " + broker.Url("robots/r1")), std::string::npos) << log.str();
    // The robot's subscription stands once it has the port's status.
    ASSERT_EQ(Payloads(robot.WaitFor("robots/r1/status", 1)), std::vector<std::string> {"online"});
    ASSERT_TRUE(commandsOnly.WaitConnected());

    // The bundled commands and a few other values, the same one twice in a row among them.
    const std::vector<uint8_t> commands = {5, 10, 6, 9, 0, 5, 5, 255, 128, 0};
    std::vector<Clock::time_point> written;
    for (uint8_t command : commands) {
        const size_t before = robot.On("robots/r1").size();
        written.push_back(Clock::now());
        ASSERT_TRUE(access.SetPortVal(kAddress, command, 1));
        EXPECT_LT(Clock::now() - written.back(), kWriteBound) << "a write waited on the network";
        // One command at a time, as a speaker gives them.
        ASSERT_EQ(robot.WaitFor("robots/r1", before + 1).size(), before + 1);
        uint32_t state = 0;
        ASSERT_TRUE(access.GetPortVal(kAddress, state, 1));
        EXPECT_EQ(state, command) << "the state reads back as the last byte published";
    }
    const std::vector<ReceivedMessage> received = robot.WaitFor("robots/r1", commands.size());
    std::vector<std::string> expected;
    for (uint8_t command : commands)
        expected.push_back(std::to_string(command));
    EXPECT_EQ(Payloads(received), expected);
    EXPECT_EQ(Payloads(commandsOnly.WaitFor("robots/r1", commands.size())), expected);
    for (size_t i = 0; i < received.size(); ++i) {
        const auto latency = received[i].at - written[i];
        std::printf("command %zu (%s): %.3f ms from the write to the robot\n", i + 1, expected[i].c_str(),
                    Milliseconds(latency));
        EXPECT_LT(latency, kWriteBound) << "command " << i + 1;
    }
    EXPECT_EQ(reports.Count("not sent"), 0u) << reports.All();
}

TEST_F(MqttBrokerTest, ARobotThatConnectsLateGetsTheLastByteAndTheStatusButNoOldEvent)
{
    MqttBroker broker(folder.path());
    StartBroker(broker);
    PortAccess access(log);
    OpenPort(access, broker.Url("robots/late"));
    for (uint8_t command : std::initializer_list<uint8_t> {5, 6, 9})
        ASSERT_TRUE(access.SetPortVal(kAddress, command, 1));
    ASSERT_TRUE(access.Events()->PublishEvent(R"({"event":"heard","word":"droite"})"));
    {
        TestRobot early(ConnectionTo(broker, "robots/late"), "robots/late/#");
        // Subscribed once the retained status comes.
        ASSERT_EQ(Payloads(early.WaitFor("robots/late/status", 1)), std::vector<std::string> {"online"});
        ASSERT_TRUE(access.Events()->PublishEvent(R"({"event":"heard","word":"stop"})"));
        // (The first event may still have been on its way when it subscribed.)
        const auto events = early.WaitFor("robots/late/events", 1);
        ASSERT_FALSE(events.empty());
        if (events.back().payload != R"({"event":"heard","word":"stop"})") {
            EXPECT_EQ(Payloads(early.WaitFor("robots/late/events", 2)).back(), R"({"event":"heard","word":"stop"})");
        }
    }
    TestRobot late(ConnectionTo(broker, "robots/late"), "robots/late/#");
    EXPECT_EQ(Payloads(late.WaitFor("robots/late", 1)), std::vector<std::string> {"9"});
    EXPECT_EQ(Payloads(late.WaitFor("robots/late/status", 1)), std::vector<std::string> {"online"});
    EXPECT_TRUE(late.On("robots/late/events").empty()) << "events are not retained";
}

TEST_F(MqttBrokerTest, TheBrokerKilledMidRunLosesTheWritesMeanwhileAndGetsTheLastOneOnItsReturn)
{
    MqttBroker broker(folder.path());
    StartBroker(broker);
    TestRobot robot(ConnectionTo(broker, "robots/r1"), "robots/r1");
    PortAccess access(log);
    OpenPort(access, broker.Url("robots/r1"));
    ASSERT_TRUE(robot.WaitConnected());
    ASSERT_TRUE(access.SetPortVal(kAddress, 5, 1));
    ASSERT_EQ(Payloads(robot.WaitFor("robots/r1", 1)), std::vector<std::string> {"5"});

    broker.Kill();
    ASSERT_TRUE(reports.WaitFor("connection to the broker 127.0.0.1:" + std::to_string(broker.Port()) + " lost"))
        << reports.All();
    // Three commands while the broker is away: each refused at once and reported.
    for (uint8_t command : std::initializer_list<uint8_t> {6, 9, 10}) {
        const auto before = Clock::now();
        EXPECT_FALSE(access.SetPortVal(kAddress, command, 1));
        EXPECT_LT(Clock::now() - before, kWriteBound) << "a write waited for the broker";
    }
    EXPECT_EQ(reports.Count("not sent: no connection to the broker"), 3u) << reports.All();
    EXPECT_NE(reports.All().find("byte 9 not sent: no connection to the broker"), std::string::npos);
    uint32_t state = 0;
    ASSERT_TRUE(access.GetPortVal(kAddress, state, 1));
    EXPECT_EQ(state, 5u) << "the state stays the last byte published";

    const auto restarted = Clock::now();
    StartBroker(broker);
    const auto back = reports.WaitFor("connected again to the broker", 1, 10s);
    ASSERT_TRUE(back) << reports.All();
    std::printf("reconnected %.0f ms after the broker's restart\n", Milliseconds(*back - restarted));
    EXPECT_LT(*back - restarted, kReconnectBound);
    // Only the last byte kept is published, as the retained state.
    ASSERT_TRUE(robot.WaitConnected(2));
    EXPECT_EQ(Payloads(robot.WaitFor("robots/r1", 2)), (std::vector<std::string> {"5", "10"}));
    ASSERT_TRUE(access.GetPortVal(kAddress, state, 1));
    EXPECT_EQ(state, 10u);

    ASSERT_TRUE(access.SetPortVal(kAddress, 0, 1));
    EXPECT_EQ(Payloads(robot.WaitFor("robots/r1", 3)), (std::vector<std::string> {"5", "10", "0"}));
    // (The broker may have died before acknowledging 5, which is then also
    // reported, as not confirmed.)
    EXPECT_EQ(reports.Count("not sent"), 3u) << reports.All();
}

TEST_F(MqttBrokerTest, TheBrokerUnreachableAtStartIsReportedAndThePortPublishesWhenItComes)
{
    MqttBroker broker(folder.path());
    const int port = broker.ReservePort();
    MqttPortOptions options;
    options.report = reports.Handler();
    OpenResult opened = OpenMqttPortWith(kAddress, ConnectionTo(broker, "robots/r1"), options);
    ASSERT_TRUE(opened.backend) << opened.error;
    EXPECT_TRUE(reports.WaitFor("the broker 127.0.0.1:" + std::to_string(port)
                                + " is unreachable (Connection refused); trying again every second"))
        << reports.All();
    EXPECT_FALSE(opened.backend->Write(kAddress, 6));
    EXPECT_NE(reports.All().find("byte 6 not sent"), std::string::npos) << reports.All();

    StartBroker(broker);
    ASSERT_TRUE(reports.WaitFor("connected to the broker 127.0.0.1:" + std::to_string(port), 1, kReconnectBound + 2s))
        << reports.All();
    ASSERT_TRUE(reports.WaitFor("byte 6 published as the state kept while the broker was away")) << reports.All();
    TestRobot robot(ConnectionTo(broker, "robots/r1"), "robots/r1");
    EXPECT_EQ(Payloads(robot.WaitFor("robots/r1", 1)), std::vector<std::string> {"6"});
    EXPECT_EQ(reports.Count("is unreachable"), 1u) << "told once, not on every attempt: " << reports.All();
}

TEST_F(MqttBrokerTest, OverTlsWithTheCaOfTheBrokerAndNotWithoutIt)
{
    TestCertificates certificates;
    std::string why;
    ASSERT_TRUE(MakeTestCertificates(folder.path(), certificates, why)) << why;
    MqttBroker broker(folder.path(), {&certificates, "", ""});
    StartBroker(broker);

    setenv("MARLO_MQTT_CA", certificates.caFile.c_str(), 1);
    {
        MqttConnection robotConnection = ConnectionTo(broker, "robots/tls");
        robotConnection.caFile = certificates.caFile;
        TestRobot robot(robotConnection, "robots/tls");
        PortAccess access(log);
        OpenPort(access, broker.Url("robots/tls"));
        ASSERT_TRUE(robot.WaitConnected());
        ASSERT_TRUE(access.SetPortVal(kAddress, 9, 1));
        EXPECT_EQ(Payloads(robot.WaitFor("robots/tls", 1)), std::vector<std::string> {"9"});
    }

    // Without the test's CA the broker's certificate does not verify: the
    // port is not opened.
    unsetenv("MARLO_MQTT_CA");
    std::ostringstream refusedLog;
    PortAccess refused(refusedLog);
    EXPECT_FALSE(refused.Initialize(kAddress, broker.Url("robots/tls")));
    EXPECT_NE(refusedLog.str().find("backend 'mqtts' cannot be opened: TLS with the broker 127.0.0.1:"),
              std::string::npos)
        << refusedLog.str();
    EXPECT_NE(refusedLog.str().find("certificate verify failed"), std::string::npos) << refusedLog.str();

    // A CA file that is not there is named.
    setenv("MARLO_MQTT_CA", (folder / "no-such-ca.crt").c_str(), 1);
    std::ostringstream missingLog;
    PortAccess missing(missingLog);
    EXPECT_FALSE(missing.Initialize(kAddress, broker.Url("robots/tls")));
    EXPECT_NE(missingLog.str().find("the CA file " + folder / "no-such-ca.crt" + " (MARLO_MQTT_CA) cannot be read"),
              std::string::npos)
        << missingLog.str();
    unsetenv("MARLO_MQTT_CA");
}

TEST_F(MqttBrokerTest, AWrongPasswordIsRefusedClearlyAndTheRightOneDrivesTheRobot)
{
    MqttBroker broker(folder.path(), {nullptr, "teacher", "right-password"});
    StartBroker(broker);
    const std::string credentials = folder / "credentials";
    auto writeCredentials = [&](const std::string& text) {
        std::ofstream(credentials, std::ios::trunc) << text;
        chmod(credentials.c_str(), 0600);
    };

    struct Case {
        const char* file; // nullptr: no credentials named
        const char* message;
    } refusals[] = {
        {"teacher\nwrong-password\n", "the broker 127.0.0.1:PORT refused the user name or password (from CREDENTIALS)"},
        {nullptr,
         "the broker 127.0.0.1:PORT wants a user name and password: name a private file holding them in "
         "MARLO_MQTT_CREDENTIALS"},
    };
    for (const Case& c : refusals) {
        std::string message = c.message;
        message.replace(message.find("PORT"), 4, std::to_string(broker.Port()));
        if (const auto at = message.find("CREDENTIALS"); at != std::string::npos && c.file)
            message.replace(at, 11, credentials);
        SCOPED_TRACE(message);
        if (c.file) {
            writeCredentials(c.file);
            setenv("MARLO_MQTT_CREDENTIALS", credentials.c_str(), 1);
        } else {
            unsetenv("MARLO_MQTT_CREDENTIALS");
        }
        std::ostringstream refusedLog;
        PortAccess refused(refusedLog);
        EXPECT_FALSE(refused.Initialize(kAddress, broker.Url("robots/r1")));
        EXPECT_NE(refusedLog.str().find("backend 'mqtt' cannot be opened: " + message), std::string::npos)
            << refusedLog.str();
        EXPECT_EQ(refusedLog.str().find("wrong-password"), std::string::npos) << "the password never shows";
    }

    writeCredentials("teacher\nright-password\n");
    setenv("MARLO_MQTT_CREDENTIALS", credentials.c_str(), 1);
    MqttConnection robotConnection = ConnectionTo(broker, "robots/r1");
    robotConnection.credentials = MqttCredentials {"teacher", "right-password"};
    TestRobot robot(robotConnection, "robots/r1");
    PortAccess access(log);
    OpenPort(access, broker.Url("robots/r1"));
    ASSERT_TRUE(robot.WaitConnected());
    ASSERT_TRUE(access.SetPortVal(kAddress, 10, 1));
    EXPECT_EQ(Payloads(robot.WaitFor("robots/r1", 1)), std::vector<std::string> {"10"});
    unsetenv("MARLO_MQTT_CREDENTIALS");
}

TEST_F(MqttBrokerTest, AListenerThatClosesSaysOfflineAndOneThatDiesLeavesItsLastWill)
{
    MqttBroker broker(folder.path());
    StartBroker(broker);
    TestRobot robot(ConnectionTo(broker, "robots/r1"), "robots/r1/status");
    {
        PortAccess access(log);
        OpenPort(access, broker.Url("robots/r1"));
        ASSERT_EQ(Payloads(robot.WaitFor("robots/r1/status", 1)), std::vector<std::string> {"online"});
    }
    EXPECT_EQ(Payloads(robot.WaitFor("robots/r1/status", 2)), (std::vector<std::string> {"online", "offline"}));

    // A listener killed outright: the broker publishes its will.
    const std::string url = broker.Url("robots/r1");
    const pid_t child = fork();
    if (child == 0) {
        execl(PORT_HOLDER, PORT_HOLDER, url.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(Payloads(robot.WaitFor("robots/r1/status", 3)),
              (std::vector<std::string> {"online", "offline", "online"}));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(Payloads(robot.WaitFor("robots/r1/status", 4)),
              (std::vector<std::string> {"online", "offline", "online", "offline"}));
}

TEST(MqttEvents, OnlyANetworkBackendHasAnEventChannel)
{
    TempDir folder;
    std::ostringstream log;
    PortAccess access(log);
    ASSERT_TRUE(access.Initialize(kAddress, "sim:" + folder.path()));
    EXPECT_EQ(access.Events(), nullptr);
}
