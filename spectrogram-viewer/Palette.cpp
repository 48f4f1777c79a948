/*
 * Builds the colour table and works out which entry a value gets. ReadFilter turns the filter text
 * into a float, ScaleForFilter turns that into an exponent and a whole scale, and ColourIndex
 * applies the pair to one value at a time. No state is kept between calls, so the caller holds the
 * pair.
 */
#include "spectrogram-viewer/Palette.h"

#include "desktop-common/TextConventions.h"

#include <cmath>
#include <limits>

namespace spectrogram_viewer {

namespace {

constexpr double kPaletteTopValue = 9520.0; // the value that maps close to the palette's top

} // namespace

PaletteColours BuildPaletteColours()
{
    PaletteColours colours {};
    for (int i = 1; i <= 256; ++i) {
        const uint8_t k = static_cast<uint8_t>(i - 1);
        const uint8_t down = static_cast<uint8_t>(255 - k);
        colours[k] = {0, k, 0};
        colours[256 + k] = {0, down, k};
        colours[512 + k] = {k, 0, down};
        colours[768 + k] = {255, 0, down};
        colours[1024 + k] = {255, k, 0};
        colours[1280 + k] = {255, 255, k};
        colours[1536 + k] = {255, 255, 255};
    }
    return colours;
}

std::optional<float> ReadFilter(std::string_view text)
{
    std::optional<double> value = ParseLeadingNumber(text);
    if (!value || std::fabs(*value) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(*value);
}

std::optional<FilterScale> ScaleForFilter(float filter)
{
    // Written as a negation so that NaN is refused too.
    if (!(filter > 0.0f))
        return std::nullopt;
    FilterScale scale;
    scale.exponent = 1.0 / static_cast<double>(filter);
    // A filter of 2 gives exponent 0.5 and floor(1791 / 97.57) = 18, so the value 100 gets index
    // 10 x 18 = 180.
    scale.scale = std::floor(static_cast<double>(kHighestPaletteIndex) / std::pow(kPaletteTopValue, scale.exponent));
    return scale;
}

int32_t ColourIndex(double value, const FilterScale& filter)
{
    // A filter of 1 ends here, as floor(1791 / 9520) is 0. Leaving early also keeps a tiny filter
    // from multiplying an infinite power by 0, which gives NaN.
    if (filter.scale == 0.0)
        return 0; // every index is 0
    std::optional<int32_t> rounded = RoundHalfEven(value, 32);
    if (!rounded)
        return value > 0 ? kHighestPaletteIndex : 0;
    if (*rounded <= 0)
        return 0;
    const double raw = std::pow(static_cast<double>(*rounded), filter.exponent) * filter.scale;
    std::optional<int32_t> index = RoundHalfEven(raw, 32);
    if (!index || *index > kHighestPaletteIndex)
        return kHighestPaletteIndex;
    return *index;
}

} // namespace spectrogram_viewer
