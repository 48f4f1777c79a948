// The kernel's user-space parallel port driver (ppdev): the port is claimed
// exclusively for the life of the backend, so a user of the lp group drives
// a real port without root.
#include "platform/port/PortBackend.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace port {

namespace {

std::string SystemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

class PpdevPort final : public PortBackend {
public:
    PpdevPort(int fd, uint16_t address, std::string device) : fd_(fd), address_(address), device_(std::move(device)) { }
    ~PpdevPort() override
    {
        ioctl(fd_, PPRELEASE);
        close(fd_);
    }

    std::string Description() const override { return "ppdev " + device_; }

    bool Read(uint16_t address, uint8_t& value) override
    {
        unsigned char data = 0;
        if (address != address_ || ioctl(fd_, PPRDATA, &data) != 0)
            return false;
        value = data;
        return true;
    }

    bool Write(uint16_t address, uint8_t value) override
    {
        unsigned char data = value;
        return address == address_ && ioctl(fd_, PPWDATA, &data) == 0;
    }

private:
    int fd_;
    uint16_t address_;
    std::string device_;
};

} // namespace

std::optional<std::string> FindParportDevice(uint16_t address, const std::string& procRoot, const std::string& devRoot)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("parport", 0) != 0)
            continue;
        // base-addr holds the base and the extended base, in decimal.
        std::ifstream file(entry.path() / "base-addr");
        unsigned long base = 0;
        if (file >> base && base == address)
            return devRoot + "/" + name;
    }
    return std::nullopt;
}

OpenResult OpenPpdevPort(uint16_t address, const std::string& device)
{
    std::string path = device;
    if (path.empty()) {
        const auto found = FindParportDevice(address);
        if (!found) {
            char text[64];
            std::snprintf(text, sizeof text, "no parallel port with base address 0x%04x", address);
            return {nullptr, text};
        }
        path = *found;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return {nullptr, SystemError(path)};
    // Exclusive access must be asked for before the claim.
    if (ioctl(fd, PPEXCL) != 0 || ioctl(fd, PPCLAIM) != 0) {
        OpenResult result {nullptr, SystemError(path + ": claim")};
        close(fd);
        return result;
    }
    // Drive the data lines (forward direction); ports without a direction
    // control are always forward.
    int forward = 0;
    ioctl(fd, PPDATADIR, &forward);
    return {std::make_unique<PpdevPort>(fd, address, path), ""};
}

} // namespace port
