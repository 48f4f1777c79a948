/*
 * Receives command bytes from an MQTT topic and passes them on as Qt signals. The session calls
 * its hooks on its own thread; each hook queues a call to Message, Connected or Report on this
 * object's thread, so state_ and stateText_ are touched there alone and need no lock. Queued calls
 * wait for the event loop, which lets the owner connect to the signals after construction.
 */
#include "robot-simulator/MqttSubscriber.h"

#include <QMetaObject>

#include <charconv>

namespace robot_simulator {

std::optional<uint8_t> ParseCommandPayload(std::string_view payload)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(payload.data(), payload.data() + payload.size(), value, 10);
    // The end check refuses trailing text such as "5x" or "5 ", and the range check refuses 256,
    // which parses well as an unsigned. Leading zeros pass: "005" gives 5.
    if (payload.empty() || error != std::errc() || end != payload.data() + payload.size() || value > 255)
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

MqttSubscriber::MqttSubscriber(port::MqttConnection connection, QObject* parent)
    : QObject(parent),
      connection_(std::move(connection))
{
    // The hooks run on the session's thread: each hands its work to this
    // object's thread, where it runs while the object lives.
    port::MqttSessionHooks hooks;
    // The payload is captured by value because the queued call runs after the hook has returned.
    hooks.message = [this](const std::string&, const std::string& payload) {
        QMetaObject::invokeMethod(
            this, [this, payload] { Message(payload); }, Qt::QueuedConnection);
    };
    hooks.connected = [this](mosquitto*) {
        QMetaObject::invokeMethod(
            this, [this] { Connected(); }, Qt::QueuedConnection);
    };
    hooks.report = [this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { Report(text); }, Qt::QueuedConnection);
    };
    session_ =
        std::make_unique<port::MqttSession>(connection_, std::nullopt, std::move(hooks), connection_.endpoint.topic);
    stateText_ =
        QStringLiteral("connexion au broker %1…").arg(QString::fromStdString(connection_.endpoint.HostAndPort()));
    std::string why;
    const port::MqttStart start = session_->Start(std::chrono::seconds(1), why);
    // Other outcomes leave the state at Waiting, to be changed later by the hooks.
    if (start == port::MqttStart::Refused || start == port::MqttStart::Failed)
        SetState(State::Refused, QString::fromStdString(why));
}

MqttSubscriber::~MqttSubscriber()
{
    session_.reset(); // no hook runs after this
}

QString MqttSubscriber::url() const
{
    return QString::fromStdString(connection_.endpoint.Url());
}

void MqttSubscriber::Message(const std::string& payload)
{
    const std::optional<uint8_t> value = ParseCommandPayload(payload);
    if (!value) {
        // The state is passed back unchanged, so a bad payload alters just the text, cut to 40
        // characters. No byte is emitted and the lines keep their last value.
        SetState(state_,
                 QStringLiteral("message ignoré : « %1 » n'est pas un octet (0 à 255)")
                     .arg(QString::fromUtf8(payload.data(), static_cast<qsizetype>(payload.size())).left(40)));
        return;
    }
    emit byteReceived(*value);
}

void MqttSubscriber::Connected()
{
    SetState(State::Following, QString());
}

void MqttSubscriber::Report(const std::string& text)
{
    // Keeps a report still queued from turning a refusal back into Waiting.
    if (state_ == State::Refused)
        return;
    // "connected (again)" is followed by the connection's own hook.
    if (text.starts_with("connected "))
        return;
    SetState(State::Waiting, QString::fromStdString(text));
}

// Signals even when the state is the same, since the text may have changed.
void MqttSubscriber::SetState(State state, const QString& text)
{
    state_ = state;
    stateText_ = text;
    emit stateChanged();
}

} // namespace robot_simulator
