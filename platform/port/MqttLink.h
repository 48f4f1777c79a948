// What the MQTT port backend and the robot simulator's subscriber share: the
// broker address as written in MARLO_PORT, the private credentials file, the
// TLS settings, and a session that keeps one connection to the broker alive
// on a network loop of its own.
//
//   mqtt://HOST[:PORT]/TOPIC    plain MQTT, port 1883 unless named
//   mqtts://HOST[:PORT]/TOPIC   MQTT over TLS, port 8883 unless named; the
//                               broker's certificate is checked against the
//                               system's CA store, or against the CA file
//                               named by MARLO_MQTT_CA
//   HOST may be a name, an IPv4 address or an IPv6 address in brackets.
//
// A user name and password, when the broker wants them, come only from the
// file named by MARLO_MQTT_CREDENTIALS: the user name on its first line, the
// password on its second, the file owned by the user and readable by no one
// else (mode 0600 or 0400); any other file is refused.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

struct mosquitto;

namespace port {

inline constexpr int kMqttDefaultPort = 1883;
inline constexpr int kMqttsDefaultPort = 8883;
// Between two connection attempts while the broker is away: a broker that
// comes back is reached again within about this time.
inline constexpr std::chrono::milliseconds kMqttRetryInterval {1000};
// How often the broker and the client check on each other when nothing is
// sent; a link gone silently is noticed within one and a half times this.
inline constexpr int kMqttKeepAliveSeconds = 10;

struct MqttEndpoint {
    bool tls = false;
    std::string host;
    int port = kMqttDefaultPort;
    std::string topic;

    // "mqtt://127.0.0.1:1883/robots/r1", for messages.
    std::string Url() const;
    // "127.0.0.1:1883".
    std::string HostAndPort() const;
};

struct MqttEndpointParse {
    std::optional<MqttEndpoint> endpoint; // nullopt when the text is wrong
    std::string error;
};

// A whole URL, "mqtt://HOST[:PORT]/TOPIC" or "mqtts://...".
MqttEndpointParse ParseMqttUrl(std::string_view url);

// The topic is one to publish to: not empty, no wildcard (+ #), no NUL.
bool IsPublishTopic(std::string_view topic);

struct MqttCredentials {
    std::string user;
    std::string password;
};

struct MqttCredentialsRead {
    std::optional<MqttCredentials> credentials; // nullopt: none named, or refused
    std::string error; // why the file was refused; "" when none was named
};

// The file named by MARLO_MQTT_CREDENTIALS, checked and read; no
// credentials and no error when the variable is unset.
MqttCredentialsRead CredentialsFromEnvironment();
// The file at `path`, checked (regular, owned by this user, mode 0600 or
// 0400) on its open descriptor, then read.
MqttCredentialsRead ReadMqttCredentials(const std::string& path);

// Everything a session needs to reach its broker.
struct MqttConnection {
    MqttEndpoint endpoint;
    std::optional<MqttCredentials> credentials;
    std::string caFile; // "" for the system's CA store (TLS only)
    std::string credentialsPath; // for messages only
};

// The endpoint of `url` with the credentials and CA file of the environment
// (MARLO_MQTT_CREDENTIALS, MARLO_MQTT_CA); nullopt and the reason when
// either is wrong.
struct MqttConnectionSetup {
    std::optional<MqttConnection> connection;
    std::string error;
};
MqttConnectionSetup MqttConnectionFromEnvironment(std::string_view url);

// A retained message left by the broker when the client goes away without
// saying goodbye.
struct MqttWill {
    std::string topic;
    std::string payload;
};

// What a session tells its owner. Every hook is called on the session's
// network thread; `connected` and `message` may publish through the client
// they are given.
struct MqttSessionHooks {
    std::function<void(mosquitto* client)> connected; // the broker accepted the connection
    std::function<void()> disconnected; // a connection that had been accepted ended
    std::function<void(int messageId)> published; // the broker acknowledged a message
    std::function<void(const std::string& topic, const std::string& payload)> message; // of the subscription
    std::function<void(const std::string& text)> report; // a change worth telling the user
};

// How the first connection attempt ended, as seen by Start.
enum class MqttStart {
    Connected,
    Unreachable, // the session goes on trying
    Refused, // the broker refused the user name or password; stopped
    Failed, // the client could not be set up (TLS files, memory); stopped
};

// One client connection to the broker, kept up by its own network thread:
// when the link drops, a fresh client connects again every
// kMqttRetryInterval until the broker answers (nothing the old one still
// held is sent again). Publishing goes through WithClient, which never waits
// on the network.
class MqttSession {
public:
    // `subscription`: a topic the session subscribes to (QoS 1) on every
    // connection, "" for none.
    MqttSession(MqttConnection connection, std::optional<MqttWill> will, MqttSessionHooks hooks,
                std::string subscription = "");
    ~MqttSession(); // stops
    MqttSession(const MqttSession&) = delete;
    MqttSession& operator=(const MqttSession&) = delete;

    // Starts the network thread and waits at most `wait` for the first
    // attempt's outcome; `why` receives the reason for anything but Connected.
    MqttStart Start(std::chrono::milliseconds wait, std::string& why);
    // Ends the thread; while connected, `farewell` is called on the client
    // first and what it published is sent before the client disconnects.
    void Stop(const std::function<void(mosquitto* client)>& farewell = {});

    // Calls `use` with the connected client, under the lock that keeps the
    // client alive; false, without calling it, when none is connected.
    bool WithClient(const std::function<void(mosquitto* client)>& use);

    const MqttConnection& Connection() const { return connection_; }

    // Library callbacks (C linkage trampolines call these).
    void OnConnect(mosquitto* client, int code);
    void OnDisconnect(int code);
    void OnPublish(int messageId);
    void OnMessage(const std::string& topic, const std::string& payload);
    void OnLog(int level, const char* text);

private:
    void Run();
    mosquitto* NewClient(std::string& why);
    bool Attempt();
    int LoopUntilEnd(mosquitto* client);
    void SayGoodbye(mosquitto* client);
    bool AfterConnection(int rc, const std::string& reason);
    std::string RefusalText(int code) const;
    void SetOutcome(MqttStart outcome, const std::string& why);
    void Report(const std::string& text);
    bool SleepUnlessStopped(std::chrono::milliseconds time);

    const MqttConnection connection_;
    const std::optional<MqttWill> will_;
    const MqttSessionHooks hooks_;
    const std::string subscription_;
    std::thread thread_;

    // The client writers may use: set while connected only.
    std::mutex clientMutex_;
    mosquitto* liveClient_ = nullptr;

    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    bool stopping_ = false;
    std::function<void(mosquitto*)> farewell_;
    std::optional<MqttStart> firstOutcome_;
    std::string firstWhy_;
    bool accepted_ = false; // the current client's connection was accepted
    int refusal_ = 0; // the broker's CONNACK code when it refused
    int disconnectCode_ = 0; // why the library ended the connection
    std::string lastLibraryError_; // the library's latest error line (TLS)
    std::string lastReport_; // not repeated on every attempt
    bool everConnected_ = false;
};

} // namespace port
