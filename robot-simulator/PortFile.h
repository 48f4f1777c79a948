// How the panel's simulated port is read. The panel's simulated backend keeps
// the data register of each address in a one-byte file in a private folder;
// where, contracts/SimulatedPortPath.h says for both programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace robot_simulator {

inline constexpr uint16_t kDefaultPortAddress = 0x378;

// The address as the panel's configuration spells it: hexadecimal digits
// without prefix ("378", "3BC", "FFFF"); text after the leading digits is
// ignored as the panel does. nullopt: no leading hex digit, or more than 16 bits.
std::optional<uint16_t> ParsePortAddress(std::string_view text);

struct PortReading {
    enum class State { Present, Absent, Unreadable };
    State state = State::Absent;
    uint8_t value = 0; // the data lines; 0 unless Present
    std::string error; // the system's reason when Unreadable
};

// Reads the byte at offset 0 of the file `name` in `folder`, by the folder
// rule of contracts/SimulatedPortPath.h: the folder this user's only, not a
// link (it is not made here); the file opened without following a link or
// waiting on a FIFO, a regular file only. An empty file holds no byte yet
// and reads as 0; a refused folder is Unreadable.
PortReading ReadPortFile(const std::string& folder, const std::string& name);

} // namespace robot_simulator
