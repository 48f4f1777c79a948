#include "platform/port/MqttBackend.h"

#include <mosquitto.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace port {

namespace {

const char kOnline[] = "online";
const char kOffline[] = "offline";

std::function<void(const std::string&)> ReportOnStandardError(const std::string& url)
{
    return [url](const std::string& text) {
        static std::mutex streamMutex;
        std::lock_guard lock(streamMutex);
        std::cerr << "port access: " << url << ": " << text << std::endl;
    };
}

int PublishText(mosquitto* client, int* messageId, const std::string& topic, const std::string& text, int qos,
                bool retain)
{
    return mosquitto_publish(client, messageId, topic.c_str(), static_cast<int>(text.size()), text.data(), qos, retain);
}

// Lock order: a writer takes state_, then the session's client lock, then
// the library's own locks inside mosquitto_publish. The library calls the
// session's hooks (which take state_) holding only its callback lock, which
// publishing never takes; the network thread takes the client lock only to
// set or clear the client, never while it waits on state_. No cycle.
class MqttPort final : public PortBackend, public EventChannel {
public:
    MqttPort(uint16_t address, const MqttConnection& connection, std::function<void(const std::string&)> report)
        : address_(address),
          topic_(connection.endpoint.topic),
          statusTopic_(MqttStatusTopic(topic_)),
          eventsTopic_(MqttEventsTopic(topic_)),
          broker_(connection.endpoint.HostAndPort()),
          url_(connection.endpoint.Url()),
          report_(std::move(report))
    {
        MqttSessionHooks hooks;
        hooks.connected = [this](mosquitto* client) { Connected(client); };
        hooks.disconnected = [this] { Disconnected(); };
        hooks.published = [this](int messageId) { Acknowledged(messageId); };
        hooks.report = [this](const std::string& text) { Report(text); };
        session_ = std::make_unique<MqttSession>(connection, MqttWill {statusTopic_, kOffline}, std::move(hooks));
    }

    ~MqttPort() override
    {
        // A listener that closes says so itself: the broker sends the last
        // will only for a link that dies.
        session_->Stop([this](mosquitto* client) { PublishText(client, nullptr, statusTopic_, kOffline, 1, true); });
    }

    MqttStart Start(std::chrono::milliseconds wait, std::string& why) { return session_->Start(wait, why); }

    std::string Description() const override { return "MQTT " + url_; }

    bool Read(uint16_t address, uint8_t& value) override
    {
        if (address != address_)
            return false;
        std::lock_guard lock(state_);
        value = published_;
        return true;
    }

    bool Write(uint16_t address, uint8_t value) override
    {
        if (address != address_)
            return false;
        std::lock_guard lock(state_);
        int rc = MOSQ_ERR_NO_CONN;
        int messageId = 0;
        if (connected_)
            session_->WithClient(
                [&](mosquitto* client) { rc = PublishText(client, &messageId, topic_, MqttPayload(value), 1, true); });
        if (rc == MOSQ_ERR_SUCCESS) {
            published_ = value;
            pending_.reset();
            unacknowledged_.emplace_back(messageId, value);
            return true;
        }
        pending_ = value; // the state to publish when the broker answers again
        Report("byte " + MqttPayload(value) + " not sent: "
               + (rc == MOSQ_ERR_NO_CONN ? "no connection to the broker " + broker_ : mosquitto_strerror(rc))
               + " (not queued; the latest byte is published when the broker answers)");
        return false;
    }

    bool PublishEvent(std::string_view line) override
    {
        std::lock_guard lock(state_);
        if (!connected_)
            return false;
        int rc = MOSQ_ERR_NO_CONN;
        session_->WithClient(
            [&](mosquitto* client) { rc = PublishText(client, nullptr, eventsTopic_, std::string(line), 0, false); });
        return rc == MOSQ_ERR_SUCCESS;
    }

    void SetReportHandler(std::function<void(const std::string&)> handler) override
    {
        std::lock_guard lock(reportMutex_);
        report_ = std::move(handler);
    }

private:
    // On the network thread, as the broker accepts the connection.
    void Connected(mosquitto* client)
    {
        std::lock_guard lock(state_);
        connected_ = true;
        PublishText(client, nullptr, statusTopic_, kOnline, 1, true);
        if (!pending_)
            return;
        int messageId = 0;
        if (PublishText(client, &messageId, topic_, MqttPayload(*pending_), 1, true) == MOSQ_ERR_SUCCESS) {
            published_ = *pending_;
            unacknowledged_.emplace_back(messageId, *pending_);
            Report("byte " + MqttPayload(*pending_) + " published as the state kept while the broker was away");
            pending_.reset();
        }
    }

    // On the network thread, once the connection's client is gone.
    void Disconnected()
    {
        std::lock_guard lock(state_);
        connected_ = false;
        for (const auto& [messageId, value] : unacknowledged_)
            Report("byte " + MqttPayload(value)
                   + " not confirmed: the broker had not acknowledged it when the connection was lost");
        // The latest byte is the state to publish again, unless a write made
        // since (already reported) holds a newer one.
        if (!pending_ && !unacknowledged_.empty())
            pending_ = unacknowledged_.back().second;
        unacknowledged_.clear();
    }

    void Acknowledged(int messageId)
    {
        std::lock_guard lock(state_);
        std::erase_if(unacknowledged_, [messageId](const auto& entry) { return entry.first == messageId; });
    }

    void Report(const std::string& text)
    {
        std::lock_guard lock(reportMutex_);
        if (report_)
            report_(text);
    }

    const uint16_t address_;
    const std::string topic_;
    const std::string statusTopic_;
    const std::string eventsTopic_;
    const std::string broker_;
    const std::string url_;
    std::unique_ptr<MqttSession> session_;

    std::mutex state_;
    bool connected_ = false;
    uint8_t published_ = 0;
    std::optional<uint8_t> pending_;
    std::vector<std::pair<int, uint8_t>> unacknowledged_; // message id and byte, in publishing order

    std::mutex reportMutex_;
    std::function<void(const std::string&)> report_;
};

OpenResult OpenFromSelection(uint16_t address, const std::string& scheme, const std::string& device)
{
    const MqttConnectionSetup setup = MqttConnectionFromEnvironment(scheme + ":" + device);
    if (!setup.connection)
        return {nullptr, setup.error};
    return OpenMqttPortWith(address, *setup.connection);
}

} // namespace

std::string MqttPayload(uint8_t value)
{
    return std::to_string(value);
}

std::string MqttStatusTopic(const std::string& topic)
{
    return topic + "/status";
}

std::string MqttEventsTopic(const std::string& topic)
{
    return topic + "/events";
}

OpenResult OpenMqttPortWith(uint16_t address, MqttConnection connection, MqttPortOptions options)
{
    if (!options.report)
        options.report = ReportOnStandardError(connection.endpoint.Url());
    auto port = std::make_unique<MqttPort>(address, connection, std::move(options.report));
    std::string why;
    switch (port->Start(options.startWait, why)) {
    case MqttStart::Connected:
    case MqttStart::Unreachable: // reported; the port works on and publishes when the broker answers
        return {std::move(port), ""};
    case MqttStart::Refused:
    case MqttStart::Failed:
        break;
    }
    return {nullptr, why};
}

OpenResult OpenMqttPort(uint16_t address, const std::string& device)
{
    return OpenFromSelection(address, "mqtt", device);
}

OpenResult OpenMqttsPort(uint16_t address, const std::string& device)
{
    return OpenFromSelection(address, "mqtts", device);
}

} // namespace port
