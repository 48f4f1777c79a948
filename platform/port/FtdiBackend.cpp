/*
 * Turns a device text into an opened USB chip and drives its eight pins as a one-byte port.
 * OpenFtdiPort parses the text, creates a libftdi context, opens a matching chip on it, switches
 * it to bit-bang mode and writes a zero byte; the first step that fails ends the call with an
 * error text and no port. On success the context passes to the port object, which serves one
 * address and closes the chip when destroyed. Until that hand-over, each failing path has to free
 * the context itself.
 */
#include "platform/port/FtdiBackend.h"

#include <ftdi.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace port {

namespace {

constexpr uint16_t kFtdiVendor = 0x0403;
constexpr uint16_t kFt232rProduct = 0x6001;
// The FTDI products libftdi looks for by default, tried in turn when only a
// serial number is given: FT232R/FT245R, FT-X, FT2232, FT4232, FT232H.
constexpr std::array<uint16_t, 5> kUsualProducts {0x6001, 0x6015, 0x6010, 0x6011, 0x6014};
constexpr std::string_view kSerialKey = "serial=";

// Accepts one to four hex digits and nothing else, so the value is at most 0xFFFF and the cast
// loses nothing. "403" gives 0x0403, while "0x04" fails because the parse stops at the x and does
// not reach the end.
std::optional<uint16_t> ParseHexId(std::string_view text)
{
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

// Empty items are kept: "a,,b" gives "a", "" and "b", and a trailing comma gives a last empty
// item, which ParseFtdiDevice then refuses for want of a colon. The views point into the caller's
// text, which must outlive them.
std::vector<std::string_view> SplitItems(std::string_view text)
{
    std::vector<std::string_view> items;
    for (;;) {
        const auto comma = text.find(',');
        items.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            return items;
        text.remove_prefix(comma + 1);
    }
}

FtdiDeviceParse Wrong(const std::string& text, const std::string& why)
{
    return {std::nullopt,
            "ftdi device '" + text + "': " + why
                + " (use VVVV:PPPP in hexadecimal and/or serial=NUMBER, separated by a comma)"};
}

std::string HexId(uint16_t id)
{
    // Four digits and the terminating null fit; the zero padding turns 0x403 into "0403".
    char text[8];
    std::snprintf(text, sizeof text, "%04x", id);
    return text;
}

// The chip in bit-bang mode; closed (pins left as they are) at shut-down,
// as a parallel port keeps its lines when the program ends.
class FtdiPort final : public PortBackend {
public:
    FtdiPort(ftdi_context* context, uint16_t address, std::string device)
        : context_(context),
          address_(address),
          device_(std::move(device))
    {
    }
    ~FtdiPort() override
    {
        // Closing still needs the context, so it is freed last.
        ftdi_usb_close(context_);
        ftdi_free(context_);
    }

    std::string Description() const override { return "ftdi bit-bang " + device_; }

    bool Read(uint16_t address, uint8_t& value) override
    {
        unsigned char pins = 0;
        // The address is tested first, so a foreign address causes no USB traffic; on either
        // failure the caller's value stays untouched.
        if (address != address_ || ftdi_read_pins(context_, &pins) < 0)
            return false;
        value = pins;
        return true;
    }

    bool Write(uint16_t address, uint8_t value) override
    {
        unsigned char byte = value;
        // libftdi returns the number of bytes written, so only exactly 1 counts as success; 0 and
        // negative error codes are both failures.
        return address == address_ && ftdi_write_data(context_, &byte, 1) == 1;
    }

private:
    ftdi_context* context_;
    uint16_t address_;
    std::string device_;
};

// Opens the first chip matching `device`; 0 or libftdi's error code.
int OpenMatchingChip(ftdi_context* context, const FtdiDevice& device)
{
    // A null serial makes libftdi accept any, whereas an empty string would be compared as a
    // serial number.
    const char* serial = device.serial.empty() ? nullptr : device.serial.c_str();
    if (device.vendor && device.product)
        return ftdi_usb_open_desc(context, *device.vendor, *device.product, nullptr, serial);
    int result = -3; // libftdi's "device not found"
    for (uint16_t product : kUsualProducts) {
        result = ftdi_usb_open_desc(context, kFtdiVendor, product, nullptr, serial);
        // Only "not found" moves on to the next product. Success ends the search, and so does any
        // other error, so that the caller reports that error and not a later "not found".
        if (result != -3)
            return result;
    }
    return result;
}

std::string OpenFailure(ftdi_context* context, int code, const FtdiDevice& device)
{
    // The error string belongs to the context, so this must run before the context is freed.
    std::string text = "ftdi " + FtdiDeviceText(device) + ": " + ftdi_get_error_string(context);
    if (code == -4 || code == -8) // unable to open or claim: most often the access rights
        text += " (no access to the USB device? see the udev rule in docs/port-backends.md)";
    return text;
}

} // namespace

FtdiDeviceParse ParseFtdiDevice(const std::string& text)
{
    FtdiDevice device;
    if (text.empty()) {
        device.vendor = kFtdiVendor;
        device.product = kFt232rProduct;
        return {device, ""};
    }
    for (std::string_view item : SplitItems(text)) {
        // The key is tested before the colon is looked for, so a serial number may itself contain
        // a colon. It cannot contain a comma, because the split has already cut there.
        if (item.substr(0, kSerialKey.size()) == kSerialKey) {
            item.remove_prefix(kSerialKey.size());
            if (item.empty())
                return Wrong(text, "empty serial number");
            if (!device.serial.empty())
                return Wrong(text, "two serial numbers");
            device.serial = std::string(item);
            continue;
        }
        const auto colon = item.find(':');
        if (colon == std::string_view::npos)
            return Wrong(text, "'" + std::string(item) + "' is neither VVVV:PPPP nor serial=NUMBER");
        const auto vendor = ParseHexId(item.substr(0, colon));
        const auto product = ParseHexId(item.substr(colon + 1));
        if (!vendor || !product)
            return Wrong(text, "'" + std::string(item) + "' is not a vendor:product pair of hexadecimal numbers");
        // Vendor and product are set together, so testing one is enough to detect a second pair.
        if (device.vendor)
            return Wrong(text, "two vendor:product pairs");
        device.vendor = vendor;
        device.product = product;
    }
    return {device, ""};
}

std::string FtdiDeviceText(const FtdiDevice& device)
{
    std::string text;
    if (device.vendor && device.product)
        text = HexId(*device.vendor) + ":" + HexId(*device.product);
    // The separating space appears only after a pair; a serial number alone starts the text
    // directly.
    if (!device.serial.empty())
        text += (text.empty() ? "" : " ") + std::string("serial ") + device.serial;
    return text;
}

OpenResult OpenFtdiPort(uint16_t address, const std::string& deviceText)
{
    const FtdiDeviceParse parsed = ParseFtdiDevice(deviceText);
    if (!parsed.device)
        return {nullptr, parsed.error};
    const FtdiDevice& device = *parsed.device;

    ftdi_context* context = ftdi_new();
    if (!context)
        return {nullptr,
                "ftdi " + FtdiDeviceText(device) + ": libftdi could not start (no USB access on this machine?)"};
    if (const int code = OpenMatchingChip(context, device); code < 0) {
        // The message is built while the context still exists, then the context is freed; no chip
        // is open here, so there is nothing to close.
        OpenResult result {nullptr, OpenFailure(context, code, device)};
        ftdi_free(context);
        return result;
    }
    // All eight pins as outputs, then the lines low: a robot at rest.
    unsigned char low = 0;
    // The order matters: the zero byte is sent only once the mode switch has succeeded, because
    // only then does a written byte set the pin levels.
    if (ftdi_set_bitmode(context, 0xFF, BITMODE_BITBANG) < 0 || ftdi_write_data(context, &low, 1) != 1) {
        OpenResult result {nullptr,
                           "ftdi " + FtdiDeviceText(device)
                               + ": cannot enter bit-bang mode: " + ftdi_get_error_string(context)};
        ftdi_usb_close(context);
        ftdi_free(context);
        return result;
    }
    // From here the port object owns the context, and its destructor does the closing and freeing.
    return {std::make_unique<FtdiPort>(context, address, FtdiDeviceText(device)), ""};
}

} // namespace port
