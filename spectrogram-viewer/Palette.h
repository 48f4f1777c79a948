// The spectrogram's 1792-colour palette and the colour index of a value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace spectrogram_viewer {

struct PaletteColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const PaletteColour&, const PaletteColour&) = default;
};

constexpr int32_t kHighestPaletteIndex = 1791; // nPalColor: seven bands of 256 steps
using PaletteColours = std::array<PaletteColour, kHighestPaletteIndex + 1>;

// black -> green -> blue -> red, magenta -> red -> yellow -> white, white.
PaletteColours BuildPaletteColours();

// The two numbers one filter value gives every colour index of a drawing:
// the exponent e = 1 / f and the whole scale d = floor(1791 / 9520^e).
struct FilterScale {
    double exponent = 0;
    double scale = 0;
};

// The filter as the draw command reads it: the leading number of the text as
// a 32-bit float. nullopt beyond the 64-bit or the 32-bit float range.
std::optional<float> ReadFilter(std::string_view text);

// nullopt when the filter is not a positive number (0, negative, an empty or
// non-numeric text reading as 0): no colour index is defined then.
std::optional<FilterScale> ScaleForFilter(float filter);

// Colour index of a value: round(round(v)^e x d), halves to even.
// 0 (not drawn) for values that round to 0 or below; indexes beyond the
// palette saturate at its top colour.
int32_t ColourIndex(double value, const FilterScale& filter);

} // namespace spectrogram_viewer
