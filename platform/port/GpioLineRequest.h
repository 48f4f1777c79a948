// The eight lines of the GPIO backend as the installed libgpiod requests
// them: one implementation for its 1.x API, one for its 2.x API, chosen when
// the build is configured.
#pragma once

#include "platform/port/GpioBackend.h"

#include <cstdint>
#include <memory>
#include <string>

namespace port {

class GpioLineRequest {
public:
    virtual ~GpioLineRequest() = default;
    // The chip's own name (gpiochip0), for the start-up line.
    virtual std::string ChipName() const = 0;
    // Bit n of `byte` from / to the line lines.offsets[n].
    virtual bool Get(uint8_t& byte) = 0;
    virtual bool Set(uint8_t byte) = 0;
};

// Opens the chip and requests the eight lines as outputs, driven low; null,
// with the reason in `error`, when the chip or a line cannot be had.
std::unique_ptr<GpioLineRequest> RequestGpioLines(const GpioLines& lines, std::string& error);

// "what: strerror(errno)", with a hint when access was refused.
std::string GpioSystemError(const std::string& what);

// "17,18,27,22,23,24,25,4"
std::string GpioOffsetsText(const GpioLines& lines);

// The consumer name the requested lines carry.
inline constexpr const char* kGpioConsumer = "marlo";

} // namespace port
