// The GPIO backend's lines through the libgpiod 1.x API (Debian 12).
#include "platform/port/GpioLineRequest.h"

#include <gpiod.h>

namespace port {

namespace {

// Owns the opened chip and the requested lines; bulk_ keeps the lines in the order of the offsets,
// so index n in the value arrays is bit n.
class LineBulkV1 final : public GpioLineRequest {
public:
    LineBulkV1(gpiod_chip* chip, gpiod_line_bulk bulk) : chip_(chip), bulk_(bulk) { }
    ~LineBulkV1() override
    {
        // The lines belong to the chip, so they are released while it is still open.
        gpiod_line_release_bulk(&bulk_);
        gpiod_chip_close(chip_);
    }

    std::string ChipName() const override { return gpiod_chip_name(chip_); }

    bool Get(uint8_t& byte) override
    {
        int values[8] = {};
        if (gpiod_line_get_value_bulk(&bulk_, values) < 0)
            return false;
        uint8_t read = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (values[bit])
                read |= static_cast<uint8_t>(1u << bit);
        byte = read;
        return true;
    }

    bool Set(uint8_t byte) override
    {
        int values[8];
        // 0x12 sets values 1 and 4 to 1 and the rest to 0.
        for (int bit = 0; bit < 8; ++bit)
            values[bit] = (byte >> bit) & 1;
        return gpiod_line_set_value_bulk(&bulk_, values) == 0;
    }

private:
    gpiod_chip* chip_;
    gpiod_line_bulk bulk_;
};

} // namespace

std::unique_ptr<GpioLineRequest> RequestGpioLines(const GpioLines& lines, std::string& error)
{
    // Name (gpiochip0), path, label or number, as the 1.x lookup takes them.
    gpiod_chip* chip = gpiod_chip_open_lookup(lines.chip.c_str());
    if (!chip) {
        error = GpioSystemError("gpio chip " + lines.chip);
        return nullptr;
    }
    const unsigned available = gpiod_chip_num_lines(chip);
    for (unsigned offset : lines.offsets) {
        // Valid offsets run from 0 to available - 1: with 54 lines, 53 passes and 54 is refused.
        if (offset >= available) {
            gpiod_chip_close(chip);
            error = "gpio chip " + lines.chip + " has no line " + std::to_string(offset) + " (it has "
                + std::to_string(available) + ")";
            return nullptr;
        }
    }
    gpiod_line_bulk bulk;
    const int low[8] = {}; // the robot at rest
    // The first call fills `bulk`, so the request may run only if it succeeded. The cast is there
    // because the 1.x function takes a non-const pointer.
    if (gpiod_chip_get_lines(chip, const_cast<unsigned*>(lines.offsets.data()),
                             static_cast<unsigned>(lines.offsets.size()), &bulk)
            < 0
        || gpiod_line_request_bulk_output(&bulk, kGpioConsumer, low) < 0) {
        // The message is made before the chip is closed, since closing could change errno.
        error = GpioSystemError("gpio chip " + lines.chip + " lines " + GpioOffsetsText(lines));
        gpiod_chip_close(chip);
        return nullptr;
    }
    return std::make_unique<LineBulkV1>(chip, bulk);
}

} // namespace port
