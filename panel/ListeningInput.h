// Where the panel's continuous listening takes its sound from: the same
// default input as Record, through a capture device that keeps nothing, or
// (in tests) sound fed by hand. Destroying the input stops it at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace panel {

class ListeningInput {
public:
    using SamplesHandler = std::function<void(std::span<const std::int16_t>)>;
    virtual ~ListeningInput() = default;
    // Starts handing each piece of sound (16-bit mono, 22050 Hz) to
    // `onSamples` as it arrives, on the GUI thread; false when there is no
    // sound input or it cannot record.
    virtual bool Start(SamplesHandler onSamples) = 0;
};

// The sound server's default input (the capture's own choice of input).
std::unique_ptr<ListeningInput> DefaultListeningInput();

} // namespace panel
