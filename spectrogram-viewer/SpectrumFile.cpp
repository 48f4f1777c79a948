#include "spectrogram-viewer/SpectrumFile.h"

#include "desktop-common/InputTextFile.h"
#include "desktop-common/TextConventions.h"

#include <cmath>
#include <limits>
#include <new>

namespace spectrogram_viewer {

namespace {

// First pass: counts the lines. A line beyond the line-length bound fails
// the open like a file that cannot be opened; so does a count that, with its
// tail, would not fit the 32-bit indexes of the array.
std::optional<int32_t> CountLines(std::istream& in, int32_t windowSize, SpectrumOpenOutcome& failure)
{
    const int32_t limit = std::numeric_limits<int32_t>::max() - windowSize;
    int32_t count = 0;
    std::string line;
    while (!AtEndOfText(in)) {
        if (!ReadTextLine(in, line)) {
            failure = SpectrumOpenOutcome::LineTooLong;
            return std::nullopt;
        }
        if (count == limit) {
            failure = SpectrumOpenOutcome::TooManyLines;
            return std::nullopt;
        }
        ++count;
    }
    return count;
}

// A value as stored: a 32-bit float. nullopt beyond the 64-bit parse range
// or beyond the largest 32-bit float.
std::optional<float> StoredValue(const std::string& line)
{
    std::optional<double> value = ParseLeadingNumber(line);
    if (!value || std::fabs(*value) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(*value);
}

// Second pass: reads at most `count` lines into `data` (a file that grew
// between the passes cannot write past the array, one that changed its lines
// fails).
bool ReadValues(std::istream& in, int32_t count, std::vector<float>& data)
{
    std::string line;
    for (int32_t k = 0; k < count && !AtEndOfText(in); ++k) {
        if (!ReadTextLine(in, line))
            return false;
        std::optional<float> value = StoredValue(line);
        if (!value)
            return false;
        data[static_cast<size_t>(k)] = *value;
    }
    return true;
}

void RewindToStart(std::istream& in)
{
    in.clear();
    in.seekg(0, std::ios::beg);
}

} // namespace

std::optional<uint8_t> ColumnWidth(double pictureWidthPixels, float timeMax)
{
    if (timeMax == 0.0f)
        return std::nullopt; // division by zero
    const float q = static_cast<float>(pictureWidthPixels / (2.0 * static_cast<double>(timeMax)));
    std::optional<int32_t> rounded = RoundHalfEven(static_cast<double>(q), 32);
    if (!rounded || *rounded < 0 || *rounded > 255)
        return std::nullopt;
    return static_cast<uint8_t>(*rounded);
}

float SpectrumPictureWidth(uint8_t ptsSize, float timeMax)
{
    return static_cast<float>(static_cast<double>(ptsSize) * static_cast<double>(timeMax) * 2.0 - 1.0);
}

SpectrumOpenOutcome ReadSpectrum(std::istream& in, SpectrumState& state, double pictureWidthPixels)
{
    SpectrumOpenOutcome failure = SpectrumOpenOutcome::CannotOpen;
    std::optional<int32_t> count = CountLines(in, state.WindowSize, failure);
    if (!count)
        return failure;
    state.NB_PTS = *count;

    try {
        state.SpcData.assign(static_cast<size_t>(state.NB_PTS) + static_cast<size_t>(state.WindowSize), 0.0f);
    } catch (const std::bad_alloc&) {
        state.NB_PTS = 0;
        state.SpcData.clear();
        return SpectrumOpenOutcome::TooManyLines;
    }

    RewindToStart(in);
    if (!ReadValues(in, state.NB_PTS, state.SpcData))
        return SpectrumOpenOutcome::NumberTooLarge;

    state.TimeMin = 0;
    state.TimeMax = static_cast<float>(static_cast<double>(state.NB_PTS) / static_cast<double>(state.WindowSize));
    state.FreqMin = 0;
    state.FreqMax = static_cast<float>(state.WindowSize - 1);

    std::optional<uint8_t> width = ColumnWidth(pictureWidthPixels, state.TimeMax);
    if (!width)
        return state.NB_PTS == 0 ? SpectrumOpenOutcome::EmptyFile : SpectrumOpenOutcome::TooFewLines;
    state.PtsSize = *width;

    const float last = state.SpcData[static_cast<size_t>(state.NB_PTS) - 1];
    for (size_t i = static_cast<size_t>(state.NB_PTS); i < state.SpcData.size(); ++i)
        state.SpcData[i] = last;
    state.Complete = true;
    return SpectrumOpenOutcome::Loaded;
}

SpectrumOpenOutcome OpenSpectrumFile(const std::string& path, SpectrumState& state, double pictureWidthPixels)
{
    state.SpcFile = path;
    state.WindowSize = kSpectrumWindowSize;
    state.NB_PTS = 0;
    state.Complete = false;

    InputTextFile file(path); // a FIFO, a device or a folder cannot be opened
    if (!file.is_open())
        return SpectrumOpenOutcome::CannotOpen;
    return ReadSpectrum(file, state, pictureWidthPixels); // the stream closes on every way out
}

} // namespace spectrogram_viewer
