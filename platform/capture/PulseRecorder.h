#pragma once
// Records from a PulseAudio source through the server's own client library
// (its asynchronous API on a thread of its own), with no toolkit: what
// marlo-listen hears. Qt Multimedia would bring Qt's GUI module with it, and
// a program for a robot without a screen links no GUI library at all.
// The server converts its source to the engine's format (16-bit mono,
// 22050 Hz). A server is never started.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace capture {

struct PulseSource {
    std::string name; // what --input takes
    std::string description;
    bool monitor = false; // the monitor of an output
};

// The server's sources, nullopt (with the reason) when no server answers
// within timeoutMs.
std::optional<std::vector<PulseSource>> PulseSources(int timeoutMs, std::string& error);

class PulseRecorder {
public:
    // Called on the recorder's own thread: a piece of samples (valid during
    // the call), and once, the loss of the server or the stream.
    using SamplesCallback = std::function<void(const std::int16_t* samples, std::size_t count)>;
    using LossCallback = std::function<void(const std::string& reason)>;

    PulseRecorder();
    ~PulseRecorder(); // stops
    PulseRecorder(const PulseRecorder&) = delete;
    PulseRecorder& operator=(const PulseRecorder&) = delete;

    // Connects, opens a record stream on `source` (empty: the server's
    // default source) and starts delivering pieces of about `pieceMs`.
    // False, with the reason, when it is not recording within timeoutMs.
    bool Start(const std::string& source, int pieceMs, int timeoutMs, SamplesCallback onSamples, LossCallback onLoss,
               std::string& error);
    // Stops and disconnects; no callback runs once it returns.
    void Stop();

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace capture
