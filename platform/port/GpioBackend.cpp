#include "GpioBackend.h"

#include <gpiod.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace port {

namespace {

constexpr const char* kConsumer = "marlo";

GpioLinesParse Wrong(const std::string& text, const std::string& why)
{
    return {std::nullopt, "gpio selection '" + text + "': " + why +
                              " (use CHIP:L0,L1,L2,L3,L4,L5,L6,L7, the line offsets of bits 0 to 7)"};
}

std::optional<unsigned> ParseOffset(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string OffsetsText(const GpioLines& lines)
{
    std::string text;
    for (unsigned offset : lines.offsets)
        text += (text.empty() ? "" : ",") + std::to_string(offset);
    return text;
}

// The eight requested lines; released and the chip closed at shut-down
// (the kernel then leaves the lines as they were).
class GpioPort final : public PortBackend {
public:
    GpioPort(gpiod_chip* chip, gpiod_line_bulk bulk, uint16_t address, std::string description)
        : chip_(chip), bulk_(bulk), address_(address), description_(std::move(description))
    {
    }
    ~GpioPort() override
    {
        gpiod_line_release_bulk(&bulk_);
        gpiod_chip_close(chip_);
    }

    std::string Description() const override { return description_; }

    bool Read(uint16_t address, uint8_t& value) override
    {
        int values[8] = {};
        if (address != address_ || gpiod_line_get_value_bulk(&bulk_, values) < 0)
            return false;
        uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (values[bit])
                byte |= static_cast<uint8_t>(1u << bit);
        value = byte;
        return true;
    }

    bool Write(uint16_t address, uint8_t value) override
    {
        if (address != address_)
            return false;
        int values[8];
        for (int bit = 0; bit < 8; ++bit)
            values[bit] = (value >> bit) & 1;
        return gpiod_line_set_value_bulk(&bulk_, values) == 0;
    }

private:
    gpiod_chip* chip_;
    gpiod_line_bulk bulk_;
    uint16_t address_;
    std::string description_;
};

std::string SystemError(const std::string& what)
{
    const int code = errno;
    std::string text = what + ": " + std::strerror(code);
    if (code == EACCES || code == EPERM)
        text += " (is the user in the group of /dev/gpiochipN, usually gpio?)";
    return text;
}

} // namespace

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

    std::string_view list = std::string_view(text).substr(colon + 1);
    size_t count = 0;
    for (;;) {
        const auto comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        const auto offset = ParseOffset(item);
        if (!offset)
            return Wrong(text, "'" + std::string(item) + "' is not a line offset");
        if (count == lines.offsets.size())
            return Wrong(text, "more than eight lines");
        for (size_t bit = 0; bit < count; ++bit)
            if (lines.offsets[bit] == *offset)
                return Wrong(text, "line " + std::to_string(*offset) + " given twice");
        lines.offsets[count++] = *offset;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    if (count != lines.offsets.size())
        return Wrong(text, std::to_string(count) + " lines instead of eight");
    return {lines, ""};
}

OpenResult OpenGpioPort(uint16_t address, const std::string& device)
{
    const GpioLinesParse parsed = ParseGpioLines(device);
    if (!parsed.lines)
        return {nullptr, parsed.error};
    GpioLines lines = *parsed.lines;

    gpiod_chip* chip = gpiod_chip_open_lookup(lines.chip.c_str());
    if (!chip)
        return {nullptr, SystemError("gpio chip " + lines.chip)};
    const unsigned available = gpiod_chip_num_lines(chip);
    for (unsigned offset : lines.offsets) {
        if (offset >= available) {
            gpiod_chip_close(chip);
            return {nullptr, "gpio chip " + lines.chip + " has no line " + std::to_string(offset) + " (it has " +
                                 std::to_string(available) + ")"};
        }
    }
    gpiod_line_bulk bulk;
    const int low[8] = {}; // the robot at rest
    if (gpiod_chip_get_lines(chip, lines.offsets.data(), lines.offsets.size(), &bulk) < 0 ||
        gpiod_line_request_bulk_output(&bulk, kConsumer, low) < 0) {
        OpenResult result{nullptr, SystemError("gpio chip " + lines.chip + " lines " + OffsetsText(lines))};
        gpiod_chip_close(chip);
        return result;
    }
    const std::string description = std::string("gpio ") + gpiod_chip_name(chip) + " lines " + OffsetsText(lines);
    return {std::make_unique<GpioPort>(chip, bulk, address, description), ""};
}

} // namespace port
