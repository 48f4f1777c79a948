// The GPIO backend's lines through the libgpiod 2.x API (Debian 13 on).
// 2.x opens a chip by its path only; the chip is found here by name, path,
// label or number, as the 1.x lookup did.
#include "platform/port/GpioLineRequest.h"

#include <gpiod.h>

#include <cerrno>
#include <dirent.h>

#include <memory>
#include <optional>

namespace port {

namespace {

// These deleters let each early return below free whatever was obtained so far. A unique_ptr does
// not call its deleter for null, so a failed open or allocation needs no special case.
struct ChipCloser {
    void operator()(gpiod_chip* chip) const { gpiod_chip_close(chip); }
};
struct ChipInfoFree {
    void operator()(gpiod_chip_info* info) const { gpiod_chip_info_free(info); }
};
struct SettingsFree {
    void operator()(gpiod_line_settings* settings) const { gpiod_line_settings_free(settings); }
};
struct LineConfigFree {
    void operator()(gpiod_line_config* config) const { gpiod_line_config_free(config); }
};
struct RequestConfigFree {
    void operator()(gpiod_request_config* config) const { gpiod_request_config_free(config); }
};
using Chip = std::unique_ptr<gpiod_chip, ChipCloser>;
using ChipInfo = std::unique_ptr<gpiod_chip_info, ChipInfoFree>;

// Holds the line request together with its chip. The name is kept as a copy, because the chip
// information it comes from is freed when RequestGpioLines returns.
class LineRequestV2 final : public GpioLineRequest {
public:
    LineRequestV2(Chip chip, gpiod_line_request* request, std::string chipName)
        : chip_(std::move(chip)),
          request_(request),
          chipName_(std::move(chipName))
    {
    }
    // The request is released here, before the chip_ member is destroyed and so closed.
    ~LineRequestV2() override { gpiod_line_request_release(request_); }

    std::string ChipName() const override { return chipName_; }

    bool Get(uint8_t& byte) override
    {
        // Eight entries match the eight lines requested; index n belongs to offsets[n], as the
        // offsets were added to the configuration in that order.
        gpiod_line_value values[8] = {};
        if (gpiod_line_request_get_values(request_, values) < 0)
            return false;
        uint8_t read = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (values[bit] == GPIOD_LINE_VALUE_ACTIVE)
                read |= static_cast<uint8_t>(1u << bit);
        // Assigned only after a successful read, so a failure leaves the caller's byte as it was.
        byte = read;
        return true;
    }

    bool Set(uint8_t byte) override
    {
        gpiod_line_value values[8];
        // 0x05 makes entries 0 and 2 active and the other six inactive; all eight lines are set in
        // one call.
        for (int bit = 0; bit < 8; ++bit)
            values[bit] = ((byte >> bit) & 1) ? GPIOD_LINE_VALUE_ACTIVE : GPIOD_LINE_VALUE_INACTIVE;
        return gpiod_line_request_set_values(request_, values) == 0;
    }

private:
    Chip chip_;
    gpiod_line_request* request_;
    std::string chipName_;
};

// False for an empty text, so "all digits" means at least one digit.
bool AllDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Opens the chip just long enough to copy its label; both handles are released on return. A chip
// that cannot be opened or queried gives nullopt, which compares unequal to any label.
std::optional<std::string> LabelOf(const std::string& path)
{
    Chip chip(gpiod_chip_open(path.c_str()));
    if (!chip)
        return std::nullopt;
    ChipInfo info(gpiod_chip_get_info(chip.get()));
    if (!info)
        return std::nullopt;
    return std::string(gpiod_chip_info_get_label(info.get()));
}

// The chip device's path: the text itself when it is a path, /dev/gpiochipN
// for a number, /dev/NAME for a name, else the chip whose label it is.
// nullopt, errno set, when there is none.
std::optional<std::string> ChipPath(const std::string& chip)
{
    // front() needs a non-empty text, which ParseGpioLines ensures by refusing an empty chip. A
    // path is returned unchecked, and opening it later shows whether it is a chip.
    if (chip.front() == '/')
        return chip;
    // Both "0" and "gpiochip0" become "/dev/gpiochip0".
    const std::string byName = "/dev/" + (AllDigits(chip) ? "gpiochip" + chip : chip);
    if (gpiod_is_gpiochip_device(byName.c_str()))
        return byName;
    // A text of digits is a chip number only and is not searched for as a label.
    if (!AllDigits(chip)) {
        if (DIR* dev = opendir("/dev")) {
            std::optional<std::string> found;
            while (dirent* entry = readdir(dev)) {
                const std::string path = std::string("/dev/") + entry->d_name;
                // The cheap name test comes first, so other devices in /dev are neither probed nor
                // opened. With equal labels, the first entry readdir delivers wins.
                if (std::string_view(entry->d_name).starts_with("gpiochip") && gpiod_is_gpiochip_device(path.c_str())
                    && LabelOf(path) == chip) {
                    found = path;
                    break;
                }
            }
            // Reached both after a match and after the last entry, so the directory is closed
            // either way.
            closedir(dev);
            if (found)
                return found;
        }
    }
    // Set last, because the probing above may have left some other code in errno, and the caller
    // turns errno into its message.
    errno = ENOENT;
    return std::nullopt;
}

} // namespace

std::unique_ptr<GpioLineRequest> RequestGpioLines(const GpioLines& lines, std::string& error)
{
    const std::string what = "gpio chip " + lines.chip;
    const std::optional<std::string> path = ChipPath(lines.chip);
    Chip chip(path ? gpiod_chip_open(path->c_str()) : nullptr);
    // A missing path gives a null chip, and a null chip gives null information, so the one test
    // below covers a chip not found, not opened or not queried.
    ChipInfo info(chip ? gpiod_chip_get_info(chip.get()) : nullptr);
    if (!info) {
        error = GpioSystemError(what);
        return nullptr;
    }
    const size_t available = gpiod_chip_info_get_num_lines(info.get());
    for (unsigned offset : lines.offsets) {
        // Checked ahead of the request so that the message can name the offending line; the last
        // valid offset is available - 1.
        if (offset >= available) {
            error = what + " has no line " + std::to_string(offset) + " (it has " + std::to_string(available) + ")";
            return nullptr;
        }
    }
    std::unique_ptr<gpiod_line_settings, SettingsFree> settings(gpiod_line_settings_new());
    std::unique_ptr<gpiod_line_config, LineConfigFree> lineConfig(gpiod_line_config_new());
    std::unique_ptr<gpiod_request_config, RequestConfigFree> requestConfig(gpiod_request_config_new());
    // Stays null if an allocation or a configuration step fails, so the single test after the
    // block handles those as well as a refused request. The && chain stops at the first failure,
    // before later calls can replace its errno.
    gpiod_line_request* request = nullptr;
    if (settings && lineConfig && requestConfig
        && gpiod_line_settings_set_direction(settings.get(), GPIOD_LINE_DIRECTION_OUTPUT) == 0
        && gpiod_line_settings_set_output_value(settings.get(), GPIOD_LINE_VALUE_INACTIVE) == 0 // the robot at rest
        && gpiod_line_config_add_line_settings(lineConfig.get(), lines.offsets.data(), lines.offsets.size(),
                                               settings.get())
            == 0) {
        gpiod_request_config_set_consumer(requestConfig.get(), kGpioConsumer);
        request = gpiod_chip_request_lines(chip.get(), requestConfig.get(), lineConfig.get());
    }
    if (!request) {
        // Built before the return, while errno still belongs to the failed step; the unique_ptrs
        // free their objects only afterwards.
        error = GpioSystemError(what + " lines " + GpioOffsetsText(lines));
        return nullptr;
    }
    // Moving the chip leaves `info` intact, so its name can still be read here and copied into the
    // object. The settings and both configurations are freed on return, having served only to make
    // the request.
    return std::make_unique<LineRequestV2>(std::move(chip), request, gpiod_chip_info_get_name(info.get()));
}

} // namespace port
