// The MQTT backend's figures, against a private mosquitto on loopback (the
// same machine: the network's own delay is not in them):
// - publish latency: the write call itself, and the write to the moment a
//   subscribed robot gets the byte, one command at a time as a speaker gives
//   them, each followed by an event line as the listener publishes one;
//   with the broker's TCP_NODELAY (the classroom set-up's advice) and without;
// - reconnection: the write call while the broker is away, the broker's
//   restart to the port connected again, and to the kept byte at the robot.
//
//   mqtt_bench [COMMANDS [ROUNDS]]     default 300 commands, 10 rounds
#include "platform/port/MqttBackend.h"
#include "platform/port/PortAccess.h"
#include "tests/mqtt/TestRobot.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint16_t kAddress = 0x378;

double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void PrintFigures(const char* what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("  %-44s no values\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))]; };
    std::printf("  %-44s min %8.3f  median %8.3f  p99 %8.3f  max %8.3f ms  (%zu)\n", what, values.front(), at(0.5),
                at(0.99), values.back(), values.size());
}

port::MqttConnection ConnectionTo(const testsupport::MqttBroker& broker, const std::string& topic)
{
    return port::MqttConnection {*port::ParseMqttUrl(broker.Url(topic)).endpoint, std::nullopt, "", ""};
}

bool Start(testsupport::MqttBroker& broker)
{
    std::string why;
    if (broker.Start(why))
        return true;
    std::fprintf(stderr, "mqtt_bench: %s\n", why.c_str());
    return false;
}

bool MeasureLatency(bool brokerNoDelay, int commands)
{
    TempDir folder;
    testsupport::MqttBroker::Options options;
    options.tcpNoDelay = brokerNoDelay;
    testsupport::MqttBroker broker(folder.path(), options);
    if (!Start(broker))
        return false;
    testsupport::TestRobot robot(ConnectionTo(broker, "bench/robot"), "bench/robot/#");
    std::ostringstream log;
    port::PortAccess access(log);
    if (!access.Initialize(kAddress, broker.Url("bench/robot"))) {
        std::fprintf(stderr, "mqtt_bench: %s", log.str().c_str());
        return false;
    }
    robot.WaitFor("bench/robot/status", 1);
    std::vector<double> call, arrival;
    for (int i = 0; i < commands; ++i) {
        const uint8_t command = static_cast<uint8_t>(i % 2 ? 5 : 10);
        const auto written = Clock::now();
        access.SetPortVal(kAddress, command, 1);
        call.push_back(Ms(Clock::now() - written));
        const auto received = robot.WaitFor("bench/robot", static_cast<size_t>(i + 1), 2s);
        if (received.size() != static_cast<size_t>(i + 1)) {
            std::fprintf(stderr, "mqtt_bench: command %d did not arrive\n", i + 1);
            return false;
        }
        arrival.push_back(Ms(received.back().at - written));
        access.Events()->PublishEvent(R"({"version":1,"event":"utterance"})"); // as the listener does
        std::this_thread::sleep_for(20ms); // commands come one by one, not in a burst
    }
    std::printf("broker %s TCP_NODELAY:\n", brokerNoDelay ? "with" : "without");
    PrintFigures("write call (SetPortVal)", call);
    PrintFigures("write to robot", arrival);
    return true;
}

bool MeasureReconnection(int rounds)
{
    TempDir folder;
    testsupport::MqttBroker broker(folder.path());
    if (!Start(broker))
        return false;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, Clock::time_point>> reports;
    port::MqttPortOptions options;
    options.report = [&](const std::string& text) {
        std::lock_guard lock(mutex);
        reports.emplace_back(text, Clock::now());
        changed.notify_all();
    };
    auto waitReport = [&](const std::string& part, size_t count) -> std::optional<Clock::time_point> {
        std::unique_lock lock(mutex);
        std::optional<Clock::time_point> at;
        changed.wait_for(lock, 15s, [&] {
            size_t found = 0;
            for (const auto& [text, time] : reports)
                if (text.find(part) != std::string::npos && ++found == count)
                    at = time;
            return at.has_value();
        });
        return at;
    };
    port::OpenResult opened = port::OpenMqttPortWith(kAddress, ConnectionTo(broker, "bench/robot"), options);
    if (!opened.backend)
        return false;
    std::vector<double> connected, kept, downCall;
    for (int round = 1; round <= rounds; ++round) {
        testsupport::TestRobot robot(ConnectionTo(broker, "bench/robot"), "bench/robot");
        robot.WaitConnected();
        broker.Kill();
        if (!waitReport(" lost (", static_cast<size_t>(round)))
            return false;
        const uint8_t command = static_cast<uint8_t>(round);
        const auto writing = Clock::now();
        opened.backend->Write(kAddress, command); // reported, kept
        downCall.push_back(Ms(Clock::now() - writing));
        const auto restarted = Clock::now();
        if (!Start(broker))
            return false;
        const auto back = waitReport("connected again", static_cast<size_t>(round));
        if (!back)
            return false;
        connected.push_back(Ms(*back - restarted));
        // The robot's own client reconnects on its own schedule; the kept
        // byte is retained (the previous round's byte may come first).
        const auto deadline = Clock::now() + 15s;
        std::optional<Clock::time_point> arrived;
        while (!arrived && Clock::now() < deadline) {
            for (const auto& message : robot.On("bench/robot"))
                if (message.payload == std::to_string(command) && message.at >= restarted)
                    arrived = message.at;
            std::this_thread::sleep_for(1ms);
        }
        if (arrived)
            kept.push_back(Ms(*arrived - restarted));
    }
    std::printf("reconnection (retry every %lld ms):\n", static_cast<long long>(port::kMqttRetryInterval.count()));
    PrintFigures("write call while the broker is away", downCall);
    PrintFigures("broker restart to port connected again", connected);
    PrintFigures("broker restart to kept byte at the robot", kept);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (testsupport::MosquittoProgram().empty()) {
        std::fprintf(stderr, "mqtt_bench: mosquitto is not installed (Debian: mosquitto)\n");
        return 1;
    }
    const int commands = argc > 1 ? std::atoi(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    const bool ok = MeasureLatency(true, commands) && MeasureLatency(false, commands) && MeasureReconnection(rounds);
    return ok ? 0 : 1;
}
