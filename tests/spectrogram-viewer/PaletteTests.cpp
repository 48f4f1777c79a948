#include "spectrogram-viewer/Palette.h"

#include <gtest/gtest.h>

using namespace spectrogram_viewer;

namespace {

struct PaletteCase {
    int index;
    PaletteColour colour;
};

TEST(Palette, SevenBandsRunThroughTheirColours)
{
    const PaletteColours palette = BuildPaletteColours();
    const PaletteCase cases[] = {
        {0, {0, 0, 0}},          {128, {0, 128, 0}},      {255, {0, 255, 0}}, // black -> green
        {256, {0, 255, 0}},      {483, {0, 28, 227}},     {511, {0, 0, 255}}, // green -> blue
        {512, {0, 0, 255}},      {640, {128, 0, 127}},    {767, {255, 0, 0}}, // blue -> red
        {768, {255, 0, 255}},    {933, {255, 0, 90}},     {1023, {255, 0, 0}}, // magenta -> red
        {1024, {255, 0, 0}},     {1152, {255, 128, 0}},   {1279, {255, 255, 0}}, // red -> yellow
        {1280, {255, 255, 0}},   {1296, {255, 255, 16}},  {1535, {255, 255, 255}}, // yellow -> white
        {1536, {255, 255, 255}}, {1791, {255, 255, 255}}, // white
    };
    for (const PaletteCase& c : cases) {
        const PaletteColour& got = palette[static_cast<size_t>(c.index)];
        EXPECT_EQ(got, c.colour) << "index " << c.index << " gives (" << int(got.red) << ", " << int(got.green) << ", "
                                 << int(got.blue) << ")";
    }
    EXPECT_EQ(palette.size(), 1792u);
}

struct IndexCase {
    double value;
    int32_t index;
};

TEST(ColourIndex, FilterSevenMapsTheDecadesOntoThePalette)
{
    const FilterScale seven = ScaleForFilter(7.0f).value();
    EXPECT_EQ(seven.scale, 483.0);
    const IndexCase cases[] = {
        {1, 483},   {10, 671}, {100, 933}, {1000, 1296}, {9520, 1788}, {1.5, 533}, // rounds to 2
        {2.5, 533}, // halves go to the even neighbour
        {0.5, 0},   {-0.5, 0}, // round to 0: not drawn
        {0.0, 0},
    };
    for (const IndexCase& c : cases)
        EXPECT_EQ(ColourIndex(c.value, seven), c.index) << "value " << c.value;
}

TEST(ColourIndex, ValuesOutsideTheFormatGiveNoCrashButTheNearestEnd)
{
    const FilterScale seven = ScaleForFilter(7.0f).value();
    const IndexCase cases[] = {
        {9658, 1791}, // the last value inside the palette with filter 7
        {9659, 1791}, // beyond the palette: saturates at its top colour
        {1e12, 1791}, // beyond a 32-bit integer
        {3.4e38, 1791}, {-0.6, 0}, {-7, 0}, // below -0.5: not drawn
        {-1e12, 0},
    };
    for (const IndexCase& c : cases)
        EXPECT_EQ(ColourIndex(c.value, seven), c.index) << "value " << c.value;

    const FilterScale two = ScaleForFilter(2.0f).value();
    EXPECT_EQ(ColourIndex(9905, two), 1791);
    EXPECT_EQ(ColourIndex(9906, two), 1791);
}

TEST(ColourIndex, AWholeScaleOfZeroDrawsNothing)
{
    // d = floor(1791 / 9520^(1/f)) is 0 up to f of about 1.223.
    for (float filter : {1.0f, 1.22f, 0.5f, 1e-30f}) {
        SCOPED_TRACE(filter);
        const FilterScale scale = ScaleForFilter(filter).value();
        EXPECT_EQ(scale.scale, 0.0);
        for (double value : {1.0, 100.0, 9520.0, 1e30})
            EXPECT_EQ(ColourIndex(value, scale), 0) << value;
    }
    EXPECT_EQ(ScaleForFilter(1.23f).value().scale, 1.0);
    // A huge filter flattens every value onto the top.
    EXPECT_EQ(ColourIndex(1, ScaleForFilter(3e38f).value()), 1791);
}

TEST(Filter, OnlyAPositiveNumberWithinTheFloatRangeIsAFilter)
{
    struct FilterCase {
        const char* text;
        bool usable;
    };
    const FilterCase cases[] = {
        {"7", true},      {"0.5", true},  {" 12abc", true}, {"1000", true}, {"0", false},
        {"-3", false},    {"abc", false}, {"", false},      {"-0", false},  {"1e39", false}, // beyond a 32-bit float
        {"1e400", false}, // beyond a 64-bit float
    };
    for (const FilterCase& c : cases) {
        std::optional<float> filter = ReadFilter(c.text);
        const bool usable = filter && ScaleForFilter(*filter).has_value();
        EXPECT_EQ(usable, c.usable) << '"' << c.text << '"';
    }
    EXPECT_EQ(ReadFilter(" 12abc"), 12.0f);
    EXPECT_EQ(ReadFilter("abc"), 0.0f);
}

} // namespace
