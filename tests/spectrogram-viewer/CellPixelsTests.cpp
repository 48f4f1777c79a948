/*
 * Checks how CellPixelSpan shares a row of pixels among cells. PixelOwners asks for the span of
 * each cell in turn and records the cell on its pixels, reporting any pixel claimed twice. The
 * tests then compare that record with the cell under each pixel's centre, or check that impossible
 * cells get the empty span.
 */
#include "spectrogram-viewer/CellPixels.h"

#include <gtest/gtest.h>

#include <vector>

using namespace spectrogram_viewer;

namespace {

// Which cell each pixel shows, walking the cells 0..cellCount-1.
std::vector<int> PixelOwners(double cellCount, int pixels)
{
    std::vector<int> owners(static_cast<size_t>(pixels), -1);
    // One cell beyond the whole part: 511.984375 needs cells 0..511, while for 600 the extra cell
    // 600 must claim nothing.
    for (int cell = 0; cell < static_cast<int>(cellCount) + 1; ++cell) {
        const PixelSpan span = CellPixelSpan(cell, cellCount, pixels);
        for (int p = span.first; p < span.end; ++p) {
            EXPECT_EQ(owners[static_cast<size_t>(p)], -1) << "pixel " << p << " shown by two cells";
            owners[static_cast<size_t>(p)] = cell;
        }
    }
    return owners;
}

TEST(CellPixels, TwoHundredFiftySixBinsFillTwoHundredFiftySixRowsOneEach)
{
    // The spectrogram's height of 255 units: cells 0..255, one per pixel row.
    const std::vector<int> owners = PixelOwners(256, 256);
    for (int row = 0; row < 256; ++row)
        EXPECT_EQ(owners[static_cast<size_t>(row)], row);
}

TEST(CellPixels, EveryPixelShowsExactlyOneCellWhateverTheRatio)
{
    struct Case {
        double cellCount;
        int pixels;
    };
    // 100 frames (600 cells), 171 frames (342 cells, wider than a pixel),
    // 257 lines (511.98 cells), 1000 lines (515.625 cells).
    for (const Case& c : {Case {600, 512}, Case {342, 512}, Case {511.984375, 512}, Case {515.625, 512}}) {
        SCOPED_TRACE(c.cellCount);
        const std::vector<int> owners = PixelOwners(c.cellCount, c.pixels);
        for (int p = 0; p < c.pixels; ++p) {
            // With 600 cells on 512 pixels, pixel 2 gives 2.93 and pixel 3 gives 4.10, so cell 3
            // is shown nowhere.
            const int expected = static_cast<int>((p + 0.5) * c.cellCount / c.pixels); // the cell under its centre
            ASSERT_EQ(owners[static_cast<size_t>(p)], expected) << "pixel " << p;
        }
    }
}

TEST(CellPixels, CellsOutsideThePictureOrWithoutExtentShowNothing)
{
    const PixelSpan none {};
    for (const PixelSpan span : {CellPixelSpan(-1, 256, 256), CellPixelSpan(256, 256, 256), CellPixelSpan(3, 0, 256),
                                 CellPixelSpan(3, -1, 256), CellPixelSpan(3, 256, 0)}) {
        EXPECT_EQ(span.first, none.first);
        EXPECT_EQ(span.end, none.end);
    }
}

} // namespace
