// A private mosquitto broker for one test: its own configuration on a free
// loopback port, no system service touched, killed at the end. It can be
// killed (as a crash would) and started again on the same port, speak TLS
// with a certificate from a CA the test makes, and ask for a password.
#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport {

// The broker program, or "" when it is not installed (Debian: mosquitto).
std::string MosquittoProgram();

// A throwaway CA and a server certificate it signed for 127.0.0.1 and
// localhost, made with openssl in `folder`.
struct TestCertificates {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};
// False, with the reason, when openssl cannot make them.
bool MakeTestCertificates(const std::string& folder, TestCertificates& made, std::string& why);

class MqttBroker {
public:
    struct Options {
        const TestCertificates* tls = nullptr; // a TLS listener with these
        std::string user; // when set, only this user with this password
        std::string password;
        // Off only to measure what the classroom set-up's advice saves.
        bool tcpNoDelay = true;
    };

    // Files (configuration, log, passwords) go in `folder`.
    MqttBroker(std::string folder, Options options);
    explicit MqttBroker(std::string folder) : MqttBroker(std::move(folder), Options {}) { }
    ~MqttBroker();
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    // Starts the broker (on a free port the first time, the same one after)
    // and waits until it accepts connections; false with the reason.
    bool Start(std::string& why);
    // SIGKILL, as a crash: nothing said to the clients.
    void Kill();
    bool IsRunning() const { return pid_ > 0; }

    // A loopback port nothing listens on, chosen before the first start
    // (Start then uses it): for a broker that comes later.
    int ReservePort();
    int Port() const { return port_; }
    // "mqtt://127.0.0.1:PORT/topic" (mqtts:// with TLS).
    std::string Url(const std::string& topic) const;
    std::string Log() const;

private:
    bool WriteConfiguration(std::string& why);

    std::string folder_;
    Options options_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testsupport
