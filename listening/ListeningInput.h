// Where continuous listening takes its sound from: the panel's capture
// device, the sound server's own client library (marlo-listen), or sound
// fed by hand in tests. Destroying the input stops it at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace listening {

class ListeningInput {
public:
    using SamplesHandler = std::function<void(std::span<const std::int16_t>)>;
    using LossHandler = std::function<void(const std::string& reason)>;
    virtual ~ListeningInput() = default;
    // Starts handing each piece of sound (16-bit mono, 22050 Hz) to
    // `onSamples` as it arrives, on the listener's thread; false when there
    // is no sound input or it cannot record.
    virtual bool Start(SamplesHandler onSamples) = 0;
    // `onLost` is called, on the listener's thread, when the input stops for
    // good after a start (the sound server went away); the listener then
    // makes a new input. Inputs that cannot be lost ignore it.
    virtual void SetLossHandler(LossHandler onLost) { (void)onLost; }
    // Why the last Start failed, "" when the input does not say.
    virtual std::string FailureReason() const { return {}; }
};

using InputFactory = std::function<std::unique_ptr<ListeningInput>()>;

} // namespace listening
