#include "robot-simulator/PortFile.h"

#include "contracts/SimulatedPortPath.h"
#include "desktop-common/TextConventions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace robot_simulator {

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

std::optional<uint16_t> ParsePortAddress(std::string_view text)
{
    // The panel takes "&H" followed by the box's text, skipping blanks; the
    // same conversion here makes both programs agree on every address.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos || !IsHexDigit(text[first]))
        return std::nullopt;
    const auto number = ParseLeadingNumber("&H" + std::string(text));
    if (!number)
        return std::nullopt;
    const auto rounded = RoundHalfEven(*number, 16);
    if (!rounded)
        return std::nullopt;
    return static_cast<uint16_t>(*rounded);
}

PortReading ReadPortFile(const std::string& folder, const std::string& name)
{
    PortReading reading;
    const contracts::SimulatedPortFolderOpening held = contracts::OpenSimulatedPortFolder(folder, false);
    if (held.fd < 0) {
        reading.state = PortReading::State::Unreadable;
        reading.error = held.refusal;
        return reading;
    }
    const contracts::SimulatedPortFileOpening opened = contracts::OpenSimulatedPortFile(held.fd, name, O_RDONLY);
    close(held.fd);
    if (opened.fd < 0) {
        reading.state = opened.missing ? PortReading::State::Absent : PortReading::State::Unreadable;
        reading.error = opened.missing ? std::string() : opened.refusal;
        return reading;
    }
    const int fd = opened.fd;
    unsigned char byte = 0;
    ssize_t got;
    do {
        got = pread(fd, &byte, 1, 0);
    } while (got < 0 && errno == EINTR);
    const int readError = errno;
    close(fd);
    if (got < 0) {
        reading.state = PortReading::State::Unreadable;
        reading.error = std::strerror(readError);
        return reading;
    }
    reading.state = PortReading::State::Present;
    reading.value = got == 1 ? byte : 0;
    return reading;
}

} // namespace robot_simulator
