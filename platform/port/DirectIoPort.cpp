// Direct port I/O: the process asks the kernel for the one port's I/O
// permission (root, x86 only) and uses the processor's in/out instructions.
#include "platform/port/PortBackend.h"

#include <cerrno>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define PORT_HAS_DIRECT_IO 1
#endif

namespace port {

#ifdef PORT_HAS_DIRECT_IO

namespace {

// Relies on the permission for one port, which OpenDirectIoPort must have obtained before it
// builds the object: without it, inb and outb end in a segmentation fault.
class DirectIoPort final : public PortBackend {
public:
    explicit DirectIoPort(uint16_t address) : address_(address) { }
    // Takes back the same single port that was granted, so the range must stay at one.
    ~DirectIoPort() override { ioperm(address_, 1, 0); }

    std::string Description() const override { return "direct I/O (ioperm)"; }

    bool Read(uint16_t address, uint8_t& value) override
    {
        if (address != address_)
            return false;
        value = inb(address);
        return true;
    }

    bool Write(uint16_t address, uint8_t value) override
    {
        // Other addresses are refused before the instruction runs, since the permission covers
        // this one byte only.
        if (address != address_)
            return false;
        outb(value, address);
        return true;
    }

private:
    uint16_t address_;
};

} // namespace

OpenResult OpenDirectIoPort(uint16_t address, const std::string& device)
{
    if (!device.empty())
        return {nullptr, "direct I/O takes no device path"};
    // With a count of 1, a request for 0x378 leaves 0x379 closed. The object is built only after
    // this succeeds.
    if (ioperm(address, 1, 1) != 0)
        return {nullptr, std::string("ioperm: ") + std::strerror(errno)};
    return {std::make_unique<DirectIoPort>(address), ""};
}

#else

OpenResult OpenDirectIoPort(uint16_t, const std::string&)
{
    return {nullptr, "direct I/O exists only on x86"};
}

#endif

} // namespace port
