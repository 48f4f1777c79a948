/*
 * Parses a chip name with eight line offsets and presents those lines as a one-byte port.
 * OpenGpioPort hands the parsed lines to RequestGpioLines, whose result hides the libgpiod API in
 * use, and wraps that request in a port object which owns it and forwards reads and writes for one
 * address. The text helpers for offsets and system errors are also used by the code that requests
 * the lines.
 */
#include "platform/port/GpioBackend.h"

#include "platform/port/GpioLineRequest.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace port {

namespace {

GpioLinesParse Wrong(const std::string& text, const std::string& why)
{
    return {std::nullopt,
            "gpio selection '" + text + "': " + why
                + " (use CHIP:L0,L1,L2,L3,L4,L5,L6,L7, the line offsets of bits 0 to 7)"};
}

// Takes decimal digits only: a sign, a space, trailing text such as "17x" or a number too large
// for unsigned gives nullopt.
std::optional<unsigned> ParseOffset(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The eight requested lines; released and the chip closed at shut-down
// (the kernel then leaves the lines as they were).
class GpioPort final : public PortBackend {
public:
    GpioPort(std::unique_ptr<GpioLineRequest> request, uint16_t address, std::string description)
        : request_(std::move(request)),
          address_(address),
          description_(std::move(description))
    {
    }

    std::string Description() const override { return description_; }

    bool Read(uint16_t address, uint8_t& value) override { return address == address_ && request_->Get(value); }

    bool Write(uint16_t address, uint8_t value) override { return address == address_ && request_->Set(value); }

private:
    // Sole owner of the request: destroying the port destroys it, which releases the lines.
    std::unique_ptr<GpioLineRequest> request_;
    uint16_t address_;
    std::string description_;
};

} // namespace

std::string GpioOffsetsText(const GpioLines& lines)
{
    std::string text;
    for (unsigned offset : lines.offsets)
        text += (text.empty() ? "" : ",") + std::to_string(offset);
    return text;
}

std::string GpioSystemError(const std::string& what)
{
    // Saved first, because building the text may change errno. Callers must likewise call this
    // before any clean-up that could overwrite it.
    const int code = errno;
    std::string text = what + ": " + std::strerror(code);
    if (code == EACCES || code == EPERM)
        text += " (is the user in the group of /dev/gpiochipN, usually gpio?)";
    return text;
}

GpioLinesParse ParseGpioLines(const std::string& text)
{
    // The chip's label may hold colons; the offsets never do.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return Wrong(text, "no chip and lines");
    GpioLines lines;
    lines.chip = text.substr(0, colon);
    if (lines.chip.empty())
        return Wrong(text, "no chip");

    // With "/dev/gpiochip0:17,18" the chip is "/dev/gpiochip0" and the list is "17,18". The view
    // stays valid because `text` outlives it.
    std::string_view list = std::string_view(text).substr(colon + 1);
    size_t count = 0;
    for (;;) {
        const auto comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        const auto offset = ParseOffset(item);
        if (!offset)
            return Wrong(text, "'" + std::string(item) + "' is not a line offset");
        // Tested before the store, so a ninth offset is refused and never written past the array.
        if (count == lines.offsets.size())
            return Wrong(text, "more than eight lines");
        // Compares numbers, not text, so "17" and "017" count as the same line. One line cannot
        // carry two bits.
        for (size_t bit = 0; bit < count; ++bit)
            if (lines.offsets[bit] == *offset)
                return Wrong(text, "line " + std::to_string(*offset) + " given twice");
        lines.offsets[count++] = *offset;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    // Too many was caught in the loop, so this catches too few, for example seven offsets.
    if (count != lines.offsets.size())
        return Wrong(text, std::to_string(count) + " lines instead of eight");
    return {lines, ""};
}

OpenResult OpenGpioPort(uint16_t address, const std::string& device)
{
    const GpioLinesParse parsed = ParseGpioLines(device);
    if (!parsed.lines)
        return {nullptr, parsed.error};
    std::string error;
    std::unique_ptr<GpioLineRequest> request = RequestGpioLines(*parsed.lines, error);
    if (!request)
        return {nullptr, error};
    // Built before the move below, after which `request` is null and its chip name out of reach.
    const std::string description = "gpio " + request->ChipName() + " lines " + GpioOffsetsText(*parsed.lines);
    return {std::make_unique<GpioPort>(std::move(request), address, description), ""};
}

} // namespace port
