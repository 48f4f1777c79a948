// The MQTT backend: the byte published to a topic of an MQTT broker, for
// robots on the network (an ESP32 or a Raspberry Pi on the chassis listening
// to the broker; several robots, one topic each, on one broker).
//
// Selection (MARLO_PORT): mqtt://HOST[:PORT]/TOPIC or mqtts://... (see
// MqttLink.h for TLS and the credentials file).
//
// - Each byte written is published to TOPIC as its decimal text ("5"),
//   QoS 1, retained: a robot that connects late gets the last command.
//   A read returns the last byte published (0 before the first one).
// - `online` is published, retained, to TOPIC/status on every connection;
//   the broker publishes `offline` there (the last will) when the link dies,
//   and the backend does so itself when it closes.
// - The client runs its own network loop: a write never waits on the network.
//   While the broker cannot be reached every write is reported as not sent
//   and returns false; none is queued. Only the latest byte is kept and
//   published on reconnection, as the retained state. A write the broker had
//   not acknowledged when the link dropped is reported as not confirmed and
//   kept the same way.
// - The broker unreachable at opening is reported and the port opens all the
//   same; a broker that refuses the user name or password, or a certificate
//   that does not verify, fails the opening.
// - Event lines (EventChannel) go to TOPIC/events, QoS 0, not retained.
#pragma once

#include "platform/port/MqttLink.h"
#include "platform/port/PortBackend.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace port {

// How long the opening waits for the broker's first answer before it goes
// on without it.
inline constexpr std::chrono::milliseconds kMqttStartWait {1000};

// The selection's device parts: "//HOST[:PORT]/TOPIC" after "mqtt:" or "mqtts:".
OpenResult OpenMqttPort(uint16_t address, const std::string& device);
OpenResult OpenMqttsPort(uint16_t address, const std::string& device);

struct MqttPortOptions {
    std::chrono::milliseconds startWait = kMqttStartWait;
    // Where the reports go until the event channel's handler is set;
    // standard error ("port access: URL: ...") when empty.
    std::function<void(const std::string&)> report;
};

// A ready connection (credentials and CA already read), for tests and tools.
OpenResult OpenMqttPortWith(uint16_t address, MqttConnection connection, MqttPortOptions options = {});

// The payload of a byte: its decimal text.
std::string MqttPayload(uint8_t value);
// The status and events topics of a port's topic.
std::string MqttStatusTopic(const std::string& topic);
std::string MqttEventsTopic(const std::string& topic);

} // namespace port
