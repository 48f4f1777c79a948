// Byte-wide access to the parallel port's data register, as the panel needs
// it: initialise (success or failure), shut down, read one byte at a 16-bit
// I/O address, write one byte there.
//
// The backend is chosen by the environment variable MARLO_PORT:
//   auto (default)    ppdev when a port with that base address can be
//                     claimed, else direct I/O when permitted, else the
//                     simulated port
//   ppdev[:/dev/parportN]   the kernel's user-space parallel port driver
//   io                direct inb/outb after ioperm (x86, root)
//   sim[:/some/dir]   one small file per address, seen by other programs
//   ftdi[:...], serial:tty[@baud], gpio:chip:lines   by name only, when
//                     built (see FtdiBackend.h, SerialBackend.h, GpioBackend.h)
//   mqtt://host[:port]/topic, mqtts://...   by name only, when built: the
//                     byte published to an MQTT broker (see MqttBackend.h)
// Initialisation fails only when a backend asked for by name cannot be
// opened (or was not built into the program). One line on the log (standard error) says what drives the port.
#pragma once

#include "platform/port/PortBackend.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace port {

class PortAccess {
public:
    // The standard backends, reporting on standard error or on `log`.
    PortAccess();
    explicit PortAccess(std::ostream& log);
    // Given backends (tried in order by auto), log and the backends known
    // but not built, for tests.
    PortAccess(std::vector<BackendEntry> backends, std::ostream& log, std::vector<MissingBackend> notBuilt = {});
    ~PortAccess();
    PortAccess(const PortAccess&) = delete;
    PortAccess& operator=(const PortAccess&) = delete;

    // Opens the backend that MARLO_PORT names for the data register at
    // `address`. False when it cannot be opened; reads and writes then do
    // nothing.
    bool Initialize(uint16_t address);
    // The same with the selection given as MARLO_PORT's text.
    bool Initialize(uint16_t address, std::string_view selection);
    void Shutdown();

    bool IsReady() const { return backend_ != nullptr; }
    // What drives the port ("ppdev /dev/parport0"), empty when not ready.
    std::string Description() const;
    // The open backend's event channel, or nullptr when it has none (or
    // none is open).
    EventChannel* Events() const;
    // True when the open backend keeps its link up by itself (the network
    // backends): a failed write is no reason to open it again.
    bool ReconnectsByItself() const { return Events() != nullptr; }

    // One byte at `address` into the low 8 bits of `value`; only size 1 is
    // supported. False, with `value` untouched, when not ready or the read
    // fails.
    bool GetPortVal(uint16_t address, uint32_t& value, int size);
    // The low 8 bits of `value` to `address`; only size 1 is supported.
    bool SetPortVal(uint16_t address, uint32_t value, int size);

private:
    bool OpenNamed(uint16_t address, const Selection& selection);
    std::string BackendUsage() const;
    bool OpenAuto(uint16_t address);

    std::vector<BackendEntry> backends_;
    std::vector<MissingBackend> notBuilt_;
    std::ostream& log_;
    std::unique_ptr<PortBackend> backend_;
};

// The text of MARLO_PORT, or "" when unset.
std::string SelectionFromEnvironment();

} // namespace port
