// The small interface every port backend implements, and the table of
// backends the selection draws on. A new backend adds one source file with
// its opener, an optional library of its own in CMakeLists.txt and one row
// in StandardBackends() (StandardBackends.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace port {

class PortBackend {
public:
    virtual ~PortBackend() = default;
    // Backend and device, for the start-up line: "ppdev /dev/parport0".
    virtual std::string Description() const = 0;
    virtual bool Read(uint16_t address, uint8_t& value) = 0;
    virtual bool Write(uint16_t address, uint8_t value) = 0;
};

// An optional part of a backend that reaches a network: a channel beside the
// byte for the listener's event lines, and the reports the link makes after
// opening (a write not sent, the link lost or back). PortAccess::Events()
// finds it. A backend with this part keeps its link up by itself: its
// failed writes are reported, and opening it again would not help.
class EventChannel {
public:
    virtual ~EventChannel() = default;
    // Publishes one event line (JSON text); false when it cannot go now. An
    // event that cannot go is dropped, never queued.
    virtual bool PublishEvent(std::string_view line) = 0;
    // Where the link's reports go; standard error until set. Called from any
    // thread; the handler must not call the port back.
    virtual void SetReportHandler(std::function<void(const std::string&)> handler) = 0;
};

// Either a ready backend or the reason it could not be opened.
struct OpenResult {
    std::unique_ptr<PortBackend> backend;
    std::string error;
};

// Opens a backend for the data register at `address`; `device` is the
// optional path after the colon of the selection ("" when none).
using BackendOpener = std::function<OpenResult(uint16_t address, const std::string& device)>;

struct BackendEntry {
    std::string name; // as written in MARLO_PORT
    bool triedByAuto; // auto tries these, in table order
    BackendOpener open;
};

// A backend this program was built without, and the library it lacked.
struct MissingBackend {
    std::string name;
    std::string library;
};

// ppdev, io, sim (auto's order), then those of ftdi, serial, gpio and
// mqtt/mqtts that were built (only by name).
std::vector<BackendEntry> StandardBackends();
// Those of ftdi, serial, gpio and mqtt/mqtts that were not built.
std::vector<MissingBackend> BackendsNotBuilt();

// A parsed MARLO_PORT: backend name and optional device path.
struct Selection {
    std::string name; // "auto" when the text is empty
    std::string device; // "" when no path was given
};
Selection ParseSelection(std::string_view text);

// --- ppdev ------------------------------------------------------------------
// The /dev/parportN whose base address (first number of
// <procRoot>/parportN/base-addr) equals `address`; nullopt when none.
std::optional<std::string> FindParportDevice(uint16_t address, const std::string& procRoot = "/proc/sys/dev/parport",
                                             const std::string& devRoot = "/dev");
// Opens and claims `device` (exclusively), or the port found for `address`
// when `device` is empty.
OpenResult OpenPpdevPort(uint16_t address, const std::string& device);

// --- direct I/O ---------------------------------------------------------------
OpenResult OpenDirectIoPort(uint16_t address, const std::string& device);

// --- simulated ----------------------------------------------------------------
// Uses `directory`, or the default folder (contracts/SimulatedPortPath.h)
// when empty; creates it 0700 and the address's file 0600 holding 0 when
// they are absent. Both must pass the rule of that header (the folder this
// user's only, no link; the file regular, no link); a refusal says why.
OpenResult OpenSimulatedPort(uint16_t address, const std::string& directory);

} // namespace port
