// The plot viewer's point file: plain text, one sample per line, read by the
// open command in two passes (a counting pass, then the samples into an array
// made once at its final size). Free of any window, like the spectrogram
// viewer's spectrum file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plot_viewer {

// A 64-bit value as a 32-bit float, rounded to nearest; nullopt when it lies
// beyond the 32-bit range (it would round to infinity).
std::optional<float> ToSingle(double value);

// Reads the file at `path` (8-bit path) into NB_PTS and PtsData: NB_PTS
// samples, then the last one repeated. False on a failure, with the state the
// failure leaves: NB_PTS 0 when the file cannot be opened, holds a line
// beyond the line-length bound or too many lines, or the array cannot be
// made; the line count, and the samples read so far, when a number is beyond
// the range or the file changed between the passes; an empty file counts 0.
bool ReadPointFile(const std::string& path, int32_t& NB_PTS, std::vector<float>& PtsData);

} // namespace plot_viewer
