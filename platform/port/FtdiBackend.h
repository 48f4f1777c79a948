// The FTDI backend: an FT232R, FT245R or similar chip in asynchronous
// bit-bang mode through libftdi1. Its eight pins are the eight data lines:
// a write sets them all from one byte, a read returns their state.
//
// Selection (MARLO_PORT):
//   ftdi                        the first FT232R/FT245R (0403:6001)
//   ftdi:VVVV:PPPP              the first chip with that vendor and product (hex)
//   ftdi:serial=A12345          the chip with that serial number, among the
//                               usual FTDI products (0403:6001, 6015, 6010, 6011, 6014)
//   ftdi:VVVV:PPPP,serial=S     both
#pragma once

#include "platform/port/PortBackend.h"

#include <cstdint>
#include <optional>
#include <string>

namespace port {

struct FtdiDevice {
    // Unset: any of the usual FTDI products (only with a serial number).
    std::optional<uint16_t> vendor;
    std::optional<uint16_t> product;
    std::string serial; // "" when any serial number will do
};

struct FtdiDeviceParse {
    std::optional<FtdiDevice> device; // nullopt when the text is wrong
    std::string error;
};

// The device part of the selection (after "ftdi:"); "" means 0403:6001.
FtdiDeviceParse ParseFtdiDevice(const std::string& text);

// "0403:6001", "0403:6001 serial A12345", "serial A12345".
std::string FtdiDeviceText(const FtdiDevice& device);

// Opens the chip the selection names and puts it in bit-bang mode with all
// eight pins as outputs, driven low. The address is the only one served.
OpenResult OpenFtdiPort(uint16_t address, const std::string& device);

} // namespace port
