/*
 * Finds where a word begins and ends in a row of frame levels. A core of loud frames comes first;
 * the span then grows outward from it while the smoothed level holds at an edge level set by the
 * core's peak and the floor. Narrowing works the other way, trimming a span inward to a given
 * level. No state is kept between calls, and spans are frame indices with the end excluded.
 */
#include "endpointer/WordEdges.h"

#include <algorithm>

#include "endpointer/SpeechFrames.h"

namespace endpointer {

namespace {

// The widest window the levels are smoothed over (settings beyond it are cut).
constexpr std::size_t kMostSmoothedFrames = 15;

// The median level of the sounding frames within `half` frames of frame i
// (the lower of the middle two when they are even): one frame of noise
// moves it no more than a frame's step at a word's edge does. Digital
// silence stays digital silence (it is never a word's frame).
double SmoothedLevel(std::span<const double> levelsDb, std::size_t i, int half)
{
    if (IsDigitalSilence(levelsDb[i]))
        return kDigitalSilenceDb;
    // Clamped to 0 to 7, so that the window never outgrows its 15 entries; a negative setting
    // means no smoothing.
    const std::size_t reach = std::min(static_cast<std::size_t>(std::max(half, 0)), kMostSmoothedFrames / 2);
    const std::size_t first = i >= reach ? i - reach : 0;
    const std::size_t last = std::min(i + reach, levelsDb.size() - 1);
    double window[kMostSmoothedFrames];
    std::size_t count = 0;
    for (std::size_t k = first; k <= last; ++k)
        if (!IsDigitalSilence(levelsDb[k]))
            window[count++] = levelsDb[k];
    // Frame i itself is sounding, so count is at least 1 and the subtraction cannot wrap. Four
    // levels give index 1, the second lowest.
    const std::size_t middle = (count - 1) / 2;
    std::nth_element(window, window + middle, window + count);
    return window[middle];
}

// The span must hold a frame: on an empty one the end iterator would be read. Both callers return
// early instead.
double PeakDb(std::span<const double> levelsDb, FrameSpan span)
{
    return *std::max_element(levelsDb.begin() + static_cast<std::ptrdiff_t>(span.begin),
                             levelsDb.begin() + static_cast<std::ptrdiff_t>(span.end));
}

} // namespace

double EdgeLevelDb(double peakDb, double floorDb, const WordEdgeSettings& settings)
{
    // The higher limit wins: peak -20, depth 25, floor -60 and 10 above it give max(-45, -50) =
    // -45; a floor of -50 gives -40.
    return std::max(peakDb - settings.depthBelowPeakDb, floorDb + settings.aboveFloorDb);
}

FrameSpan LoudCore(std::span<const double> levelsDb, double floorDb, const WordEdgeSettings& settings)
{
    if (levelsDb.empty())
        return {};
    const double peak = PeakDb(levelsDb, {0, levelsDb.size()});
    if (IsDigitalSilence(peak))
        return {};
    const double core = std::max(floorDb + settings.coreAboveFloorDb, peak - settings.depthBelowPeakDb);
    const auto loud = [core](double level) { return !IsDigitalSilence(level) && level >= core; };
    const auto first = std::find_if(levelsDb.begin(), levelsDb.end(), loud);
    if (first == levelsDb.end())
        return {};
    const auto last = std::find_if(levelsDb.rbegin(), levelsDb.rend(), loud);
    // With 10 levels and the last loud one at index 6, the reverse search passes 3 frames, and 10
    // - 3 = 7 is the excluded end.
    return {static_cast<std::size_t>(first - levelsDb.begin()),
            levelsDb.size() - static_cast<std::size_t>(last - levelsDb.rbegin())};
}

FrameSpan WidenToEdges(std::span<const double> levelsDb, double floorDb, FrameSpan core,
                       const WordEdgeSettings& settings)
{
    core.end = std::min(core.end, levelsDb.size());
    if (core.empty())
        return {};
    const double edge = EdgeLevelDb(PeakDb(levelsDb, core), floorDb, settings);
    const auto inWord = [&](std::size_t i) {
        return SmoothedLevel(levelsDb, i, settings.smoothingFrames) >= edge && !IsDigitalSilence(levelsDb[i]);
    };
    FrameSpan word = core;
    // The first frame under the edge stops the walk, so a louder sound beyond a gap is not joined.
    while (word.begin > 0 && inWord(word.begin - 1))
        --word.begin;
    while (word.end < levelsDb.size() && inWord(word.end))
        ++word.end;
    return word;
}

FrameSpan NarrowToLevel(std::span<const double> levelsDb, FrameSpan word, double levelDb,
                        const WordEdgeSettings& settings)
{
    word.end = std::min(word.end, levelsDb.size());
    const auto reaches = [&](std::size_t i) {
        return !IsDigitalSilence(levelsDb[i]) && SmoothedLevel(levelsDb, i, settings.smoothingFrames) >= levelDb;
    };
    // Only the ends are trimmed; a dip between two frames that reach the level stays in the word.
    while (!word.empty() && !reaches(word.begin))
        ++word.begin;
    while (!word.empty() && !reaches(word.end - 1))
        --word.end;
    return word.empty() ? FrameSpan {} : word;
}

double EdgeFrameLevelDb(std::span<const double> levelsDb, std::size_t i, const WordEdgeSettings& settings)
{
    return SmoothedLevel(levelsDb, i, settings.smoothingFrames);
}

FrameSpan FindWordEdges(std::span<const double> levelsDb, double floorDb, const WordEdgeSettings& settings)
{
    return WidenToEdges(levelsDb, floorDb, LoudCore(levelsDb, floorDb, settings), settings);
}

} // namespace endpointer
