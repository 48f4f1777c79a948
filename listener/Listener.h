// marlo-listen: listening without a window. It reads the panel's config.ini,
// listens on a sound input through the listening library, writes each
// recognised command's byte through the port backend and prints one JSON
// event per utterance. Faults while listening are events, never the end:
// the sound server gone (tried again every few seconds), a port write that
// fails (the backend opened again at the next command), an engine that fails
// or hangs (ended after a time limit).
#pragma once

#include "listener/ListenerOptions.h"
#include "listening/ListeningSession.h"

#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace listener {

// The exit codes (marlo-listen(1)).
enum ExitCode {
    kExitNormal = 0, // ended by a signal, or --once wrote a byte
    kExitRefused = 1, // --once: the utterance was refused
    kExitUsage = 2,
    kExitConfiguration = 3, // config.ini missing, short or with a wrong address
    kExitPort = 4, // the port backend cannot be opened at start
    kExitNoServer = 5, // --list-inputs: no sound server
    kExitEvents = 6, // the events file cannot be opened
};

// What config.ini gives the listener.
struct ListenerConfiguration {
    listening::CycleFiles files;
    std::uint16_t address = 0;
};

// config.ini's lines as the cycle's files; nullopt, with the reason, when
// it cannot be read, has fewer than five lines or a wrong address.
std::optional<ListenerConfiguration> ReadListenerConfiguration(const QString& path, const QString& recording,
                                                               std::string& error);

class Listener final : private listening::ListeningSession::Host, private listening::CycleObserver {
public:
    explicit Listener(ListenerOptions options);
    ~Listener() override;

    // Sets everything up and listens until a signal (or --once); the exit code.
    int Run();
    // Asked to end (SIGINT, SIGTERM): a cycle under way ends its engine first.
    void RequestStop();

private:
    int Prepare();
    listening::ListeningWords ListeningWordsFor(const QString& configPath) const;
    std::optional<listening::CycleResult> RunCycle(std::span<const std::int16_t> utterance, double hangoverMs) override;
    void InputLost(const std::string& reason) override;
    void InputBack() override;
    void InfoLine(const QString& line) override;

    ListenerOptions options_;
    ListenerConfiguration configuration_;
    std::string selection_;
    port::PortAccess port_;
    QTemporaryDir engineTemporary_;
    std::FILE* eventsFile_ = nullptr;
    std::unique_ptr<listening::StreamEventSink> sink_;
    listening::PortEventSink portEvents_ {port_}; // the port's own event channel (MQTT), when it has one
    std::unique_ptr<listening::ListeningSession> session_;
    bool stopRequested_ = false;
    bool inCycle_ = false;
    std::optional<int> onceExit_;
};

// Prints the sound inputs (name, tab, description); the exit code.
int ListInputs();

} // namespace listener
