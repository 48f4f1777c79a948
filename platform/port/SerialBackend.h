// The serial backend: a tty (a USB serial link to a microcontroller) through
// Qt Serial Port, 8 data bits, no parity, one stop bit, no flow control.
// Every write sends the byte; a serial link cannot be read back, so a read
// returns the last byte written (0 before the first write).
//
// Opening most microcontroller boards resets them (the kernel raises DTR
// when the tty is opened) and they listen only about 1.5 s later. Writes made
// during the settle time after opening are held and the latest one is sent
// when it has passed, so the first byte is not lost; the byte is a level, like
// the data lines of a parallel port, and only the latest one matters. The
// link runs on a thread of its own: no write blocks the caller.
//
// Selection (MARLO_PORT): serial:DEVICE[@BAUD], 9600 baud unless named,
// e.g. serial:/dev/ttyUSB0@115200 or serial:ttyACM0.
#pragma once

#include "platform/port/PortBackend.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace port {

// Longer than the usual boot-loader wait after a reset (about 1.5 s).
inline constexpr std::chrono::milliseconds kSerialSettleTime {2000};
inline constexpr int kSerialDefaultBaud = 9600;

struct SerialLine {
    std::string device;
    int baud = kSerialDefaultBaud;
};

struct SerialLineParse {
    std::optional<SerialLine> line; // nullopt when the text is wrong
    std::string error;
};

// The device part of the selection (after "serial:").
SerialLineParse ParseSerialLine(const std::string& text);

OpenResult OpenSerialPort(uint16_t address, const std::string& device);
// The same with another settle time (0: none, for boards that do not reset).
OpenResult OpenSerialPortSettling(uint16_t address, const std::string& device, std::chrono::milliseconds settleTime);

} // namespace port
