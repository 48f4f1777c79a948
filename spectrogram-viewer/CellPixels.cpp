/*
 * Finds which pixels have their centres inside one cell of an evenly divided row or column.
 */
#include "spectrogram-viewer/CellPixels.h"

#include <algorithm>
#include <cmath>

namespace spectrogram_viewer {

namespace {

// First pixel whose centre lies at or after `edge` (in pixels).
double FirstCentreFrom(double edge)
{
    return std::ceil(edge - 0.5);
}

} // namespace

PixelSpan CellPixelSpan(double cell, double cellCount, int pixels)
{
    if (!(cellCount > 0) || !std::isfinite(cell) || !std::isfinite(cellCount) || pixels <= 0)
        return {};
    const double perCell = pixels / cellCount;
    // Clamping before the int cast keeps far-off cells in range. With 4 cells on 10 pixels, cell 1
    // spans 2.5 to 5.0 and gets pixels 2 to 4.
    const double first = std::clamp(FirstCentreFrom(cell * perCell), 0.0, static_cast<double>(pixels));
    const double end = std::clamp(FirstCentreFrom((cell + 1.0) * perCell), 0.0, static_cast<double>(pixels));
    if (end <= first)
        return {};
    return {static_cast<int>(first), static_cast<int>(end)};
}

} // namespace spectrogram_viewer
