// The GPIO backend: eight lines of a GPIO chip through libgpiod, requested
// as outputs. A write sets the eight lines from one byte, a read returns the
// lines' values.
//
// Selection (MARLO_PORT): gpio:CHIP:L0,L1,L2,L3,L4,L5,L6,L7
//   CHIP  the chip's name (gpiochip0), path (/dev/gpiochip0), label or number
//   Ln    the offset on that chip of the line that carries bit n
// e.g. gpio:gpiochip0:17,18,27,22,23,24,25,4
#pragma once

#include "platform/port/PortBackend.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace port {

struct GpioLines {
    std::string chip;
    std::array<unsigned, 8> offsets {}; // offsets[n] carries bit n
};

struct GpioLinesParse {
    std::optional<GpioLines> lines; // nullopt when the text is wrong
    std::string error;
};

// The device part of the selection (after "gpio:").
GpioLinesParse ParseGpioLines(const std::string& text);

// Opens the chip and requests the eight lines as outputs, driven low. The
// address is the only one served.
OpenResult OpenGpioPort(uint16_t address, const std::string& device);

} // namespace port
