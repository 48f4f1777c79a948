#include "robot-simulator/PortFile.h"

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

PortReading ReadPortFile(const std::string& path)
{
    PortReading reading;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            reading.state = PortReading::State::Absent;
        } else {
            reading.state = PortReading::State::Unreadable;
            reading.error = std::strerror(errno);
        }
        return reading;
    }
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

std::optional<std::string> EnsureDirectory(const std::string& path)
{
    struct stat info { };
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return std::nullopt;
        return std::string(std::strerror(ENOTDIR));
    }
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        if (auto failure = EnsureDirectory(path.substr(0, slash)))
            return failure;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string(std::strerror(errno));
    return std::nullopt;
}

} // namespace robot_simulator
