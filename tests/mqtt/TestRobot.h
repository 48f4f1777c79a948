// The robot of the network-link tests: a client of the broker (through the
// same session code as the simulator) that records every message it gets,
// with the time it got it on the test's steady clock.
#pragma once

#include "platform/port/MqttLink.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

struct ReceivedMessage {
    std::string topic;
    std::string payload;
    std::chrono::steady_clock::time_point at;
};

class TestRobot {
public:
    // Subscribes to `subscription` ("robots/r1", or "robots/r1/#" for the
    // status and events too) on `connection`'s broker.
    TestRobot(port::MqttConnection connection, const std::string& subscription)
    {
        port::MqttSessionHooks hooks;
        hooks.message = [this](const std::string& topic, const std::string& payload) {
            {
                std::lock_guard lock(mutex_);
                messages_.push_back({topic, payload, std::chrono::steady_clock::now()});
            }
            arrived_.notify_all();
        };
        hooks.connected = [this](mosquitto*) {
            {
                std::lock_guard lock(mutex_);
                ++connections_;
            }
            arrived_.notify_all();
        };
        session_ =
            std::make_unique<port::MqttSession>(std::move(connection), std::nullopt, std::move(hooks), subscription);
        std::string why;
        session_->Start(std::chrono::seconds(5), why);
    }

    // Waits until `count` messages on `topic` have come; all on that topic.
    std::vector<ReceivedMessage> WaitFor(const std::string& topic, size_t count,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [&] { return OnLocked(topic).size() >= count; });
        return OnLocked(topic);
    }

    std::vector<ReceivedMessage> On(const std::string& topic)
    {
        std::lock_guard lock(mutex_);
        return OnLocked(topic);
    }

    // Waits until the robot's session has connected `count` times.
    bool WaitConnected(int count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] { return connections_ >= count; });
    }

private:
    std::vector<ReceivedMessage> OnLocked(const std::string& topic) const
    {
        std::vector<ReceivedMessage> found;
        for (const ReceivedMessage& message : messages_)
            if (message.topic == topic)
                found.push_back(message);
        return found;
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<ReceivedMessage> messages_;
    int connections_ = 0;
    std::unique_ptr<port::MqttSession> session_; // last: stopped before the rest goes
};

} // namespace testsupport
