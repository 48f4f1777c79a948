#include "plot-viewer/PointFile.h"

#include "desktop-common/InputTextFile.h"
#include "desktop-common/TextConventions.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <new>

namespace plot_viewer {

// A 64-bit value as a 32-bit float, rounded to nearest; nullopt when it lies
// beyond the 32-bit range (it would round to infinity).
std::optional<float> ToSingle(double value)
{
    constexpr double kBeyondSingle = 0x1.ffffffp127; // halfway between FLT_MAX and 2^128
    if (!(std::fabs(value) < kBeyondSingle))
        return std::nullopt;
    if (std::fabs(value) > FLT_MAX)
        return value < 0 ? -FLT_MAX : FLT_MAX;
    return static_cast<float>(value);
}

// Counts the lines, makes the array once at its final size, then reads the
// samples into it. False on a failure, with the state the failure leaves.
bool ReadPointFile(const std::string& path, int32_t& NB_PTS, std::vector<float>& PtsData)
{
    NB_PTS = 0;
    InputTextFile in(path); // a FIFO, a device or a folder cannot be opened
    if (!in.is_open())
        return false;

    // A line beyond the line-length bound fails the open as a file that
    // cannot be opened would: nothing loaded.
    std::string line;
    int32_t count = 0;
    while (!AtEndOfText(in)) {
        if (!ReadTextLine(in, line))
            return false;
        if (count == std::numeric_limits<int32_t>::max())
            return false; // more samples than the count holds
        ++count;
    }
    NB_PTS = count;
    try {
        PtsData.assign(static_cast<size_t>(NB_PTS) + 1, 0.0f);
    } catch (const std::bad_alloc&) {
        NB_PTS = 0; // no array to draw from: nothing loaded
        return false;
    }

    in.clear();
    in.seekg(0);
    for (int32_t k = 0; k < NB_PTS && !AtEndOfText(in); ++k) {
        if (!ReadTextLine(in, line))
            return false; // the file changed between the passes
        std::optional<double> value = ParseLeadingNumber(line);
        std::optional<float> sample = value ? ToSingle(*value) : std::nullopt;
        if (!sample)
            return false; // beyond the 64-bit, or the 32-bit, range
        PtsData[static_cast<size_t>(k)] = *sample;
    }
    if (NB_PTS == 0)
        return false; // an empty file: nothing to repeat
    PtsData[static_cast<size_t>(NB_PTS)] = PtsData[static_cast<size_t>(NB_PTS) - 1];
    return true;
}

} // namespace plot_viewer
