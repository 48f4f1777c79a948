// The robot driven by an MQTT topic instead of the port file: a client of
// the broker, subscribed to the topic a listener publishes its bytes to
// (decimal text, "5"), on a network loop of its own that keeps the link up.
// Several simulators, one topic each, show a classroom's robots side by side.
#pragma once

#include "platform/port/MqttLink.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace robot_simulator {

// A command's payload, decimal text from 0 to 255 ("5", "255"); nullopt for
// anything else (spaces, signs, other text, larger numbers).
std::optional<uint8_t> ParseCommandPayload(std::string_view payload);

class MqttSubscriber : public QObject {
    Q_OBJECT
public:
    enum class State {
        Waiting, // not connected yet, or the link is down: trying again
        Following, // subscribed to the topic
        Refused, // the broker refused the user name or password, or TLS failed: given up
    };

    // Connects at once (waits at most about a second for the broker).
    explicit MqttSubscriber(port::MqttConnection connection, QObject* parent = nullptr);
    ~MqttSubscriber() override;

    State state() const { return state_; }
    // What the link is doing, for the status line.
    QString stateText() const { return stateText_; }
    QString url() const;

signals:
    void byteReceived(uint8_t value);
    void stateChanged();

private:
    // On the GUI thread, from the session's hooks.
    void Message(const std::string& payload);
    void Connected();
    void Report(const std::string& text);
    void SetState(State state, const QString& text);

    const port::MqttConnection connection_;
    State state_ = State::Waiting;
    QString stateText_;
    std::unique_ptr<port::MqttSession> session_; // stopped first in the destructor
};

} // namespace robot_simulator
