/*
 * Turns a selection text into at most one open backend and passes byte reads and writes on to it.
 * Initialize() drops the old backend, splits the text with ParseSelection() and goes either to
 * OpenNamed(), which opens the row of that name, or to OpenAuto(), which walks the rows marked for
 * auto until one opens. They share backend_, set only on success: while it is null, reads and
 * writes return false, so Initialize() has to succeed first.
 */
#include "platform/port/PortAccess.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace port {

namespace {

std::string AddressText(uint16_t address)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", address);
    return text;
}

} // namespace

// The selections this program takes, for the message on an unknown name.
std::string PortAccess::BackendUsage() const
{
    static const std::pair<const char*, const char*> kForms[] = {
        {"ppdev", "ppdev[:device]"},          {"io", "io"},
        {"sim", "sim[:directory]"},           {"ftdi", "ftdi[:device]"},
        {"serial", "serial:tty[@baud]"},      {"gpio", "gpio:chip:lines"},
        {"mqtt", "mqtt://host[:port]/topic"}, {"mqtts", "mqtts://host[:port]/topic"},
    };
    std::string usage = "auto";
    for (size_t i = 0; i < backends_.size(); ++i) {
        std::string form = backends_[i].name;
        for (const auto& [name, written] : kForms)
            if (form == name)
                form = written;
        // The last name gets " or ": with ppdev and io in the table the text is "auto,
        // ppdev[:device] or io". A name without a row in kForms appears as it is.
        usage += (i + 1 == backends_.size() ? " or " : ", ") + form;
    }
    return usage;
}

Selection ParseSelection(std::string_view text)
{
    if (text.empty())
        return {"auto", ""};
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return {std::string(text), ""};
    return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

std::string SelectionFromEnvironment()
{
    const char* text = std::getenv("MARLO_PORT");
    return text ? text : "";
}

PortAccess::PortAccess(std::vector<BackendEntry> backends, std::ostream& log, std::vector<MissingBackend> notBuilt)
    : backends_(std::move(backends)),
      notBuilt_(std::move(notBuilt)),
      log_(log)
{
}

PortAccess::~PortAccess() = default;

bool PortAccess::Initialize(uint16_t address)
{
    return Initialize(address, SelectionFromEnvironment());
}

bool PortAccess::Initialize(uint16_t address, std::string_view selectionText)
{
    // The old backend goes first: ppdev holds its port exclusively, so opening the same port again
    // would fail while the old claim stands. It also means a failed call leaves no backend open.
    Shutdown();
    const Selection selection = ParseSelection(selectionText);
    if (selection.name != "auto")
        return OpenNamed(address, selection);
    if (!selection.device.empty()) {
        log_ << "port access: MARLO_PORT: auto takes no device path ('" << selectionText << "')" << std::endl;
        return false;
    }
    return OpenAuto(address);
}

bool PortAccess::OpenNamed(uint16_t address, const Selection& selection)
{
    for (const BackendEntry& entry : backends_) {
        if (entry.name != selection.name)
            continue;
        OpenResult result = entry.open(address, selection.device);
        if (!result.backend) {
            log_ << "port access: port " << AddressText(address) << ": backend '" << selection.name
                 << "' cannot be opened: " << result.error << std::endl;
            return false;
        }
        backend_ = std::move(result.backend);
        log_ << "port access: port " << AddressText(address) << " driven by " << backend_->Description() << std::endl;
        return true;
    }
    // Reached only when no table row has the name; a row that fails to open has returned above,
    // with no fallback to another backend.
    for (const MissingBackend& missing : notBuilt_) {
        if (missing.name == selection.name) {
            log_ << "port access: port " << AddressText(address) << ": backend '" << selection.name
                 << "' was not built into this program (it needs " << missing.library << ")" << std::endl;
            return false;
        }
    }
    log_ << "port access: MARLO_PORT names no known backend: '" << selection.name << "' (use " << BackendUsage() << ")"
         << std::endl;
    return false;
}

bool PortAccess::OpenAuto(uint16_t address)
{
    std::string passedOver;
    for (const BackendEntry& entry : backends_) {
        if (!entry.triedByAuto)
            continue;
        // The empty device makes ppdev look its port up by address and sim take its default
        // folder.
        OpenResult result = entry.open(address, "");
        if (result.backend) {
            backend_ = std::move(result.backend);
            log_ << "port access: port " << AddressText(address) << " driven by " << backend_->Description();
            if (!passedOver.empty())
                log_ << " (auto; " << passedOver << ")";
            log_ << std::endl;
            return true;
        }
        if (!passedOver.empty())
            passedOver += "; ";
        passedOver += entry.name + ": " + result.error;
    }
    log_ << "port access: port " << AddressText(address) << ": no backend could be opened (" << passedOver << ")"
         << std::endl;
    return false;
}

void PortAccess::Shutdown()
{
    // Destroying the backend closes its device; the serial one first sends a byte it still holds,
    // so this can block for the rest of the settle time.
    backend_.reset();
}

std::string PortAccess::Description() const
{
    return backend_ ? backend_->Description() : std::string();
}

bool PortAccess::GetPortVal(uint16_t address, uint32_t& value, int size)
{
    if (!backend_ || size != 1)
        return false;
    uint8_t byte = 0;
    if (!backend_->Read(address, byte))
        return false;
    value = byte;
    return true;
}

bool PortAccess::SetPortVal(uint16_t address, uint32_t value, int size)
{
    if (!backend_ || size != 1)
        return false;
    return backend_->Write(address, static_cast<uint8_t>(value & 0xFFu));
}

EventChannel* PortAccess::Events() const
{
    // A cast across to a second base class, resolved at run time; a null backend_ gives nullptr.
    // The backend owns the channel, so the pointer dangles after Shutdown() or another
    // Initialize().
    return dynamic_cast<EventChannel*>(backend_.get());
}

} // namespace port
