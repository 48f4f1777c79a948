/*
 * Reads the simulated port's one byte and parses port addresses. ReadPortFile opens the folder,
 * then the file relative to that descriptor, and sorts each outcome into Present, Absent or
 * Unreadable. Nothing stays open between calls, so each reading checks the folder again.
 */
#include "robot-simulator/PortFile.h"

#include "contracts/PanelConfiguration.h"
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

std::optional<uint16_t> ParsePortAddress(std::string_view text)
{
    // The panel's own rule, so that both programs agree on every address; a
    // command line without a leading hex digit is refused rather than read as 0.
    if (!contracts::StartsWithHexDigit(text))
        return std::nullopt;
    return contracts::PortAddressOfText(text);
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
    // The file has its own descriptor by now, or failed to open, so the folder's is released
    // before either path goes on.
    close(held.fd);
    if (opened.fd < 0) {
        // A missing file is an ordinary wait, so it carries no error text.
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
    // Saved before close, which may overwrite errno.
    const int readError = errno;
    close(fd);
    if (got < 0) {
        reading.state = PortReading::State::Unreadable;
        reading.error = std::strerror(readError);
        return reading;
    }
    reading.state = PortReading::State::Present;
    // A read of 0 bytes means an empty file, reported as Present with value 0.
    reading.value = got == 1 ? byte : 0;
    return reading;
}

} // namespace robot_simulator
