#include "room-engine/SpeechSpan.h"

#include <algorithm>

namespace oreille {

double OfflineNoiseFloorDb(const std::vector<double>& energiesDb, const SpeechSettings& settings)
{
    std::vector<double> sounding;
    for (double e : energiesDb)
        if (!endpointer::IsDigitalSilence(e))
            sounding.push_back(e);
    if (sounding.empty())
        return endpointer::kDigitalSilenceDb;
    const double peak = *std::max_element(sounding.begin(), sounding.end());
    const double quantile = std::clamp(settings.floorQuantile, 0.0, 1.0);
    const auto rank = static_cast<std::size_t>(quantile * static_cast<double>(sounding.size() - 1));
    std::nth_element(sounding.begin(), sounding.begin() + static_cast<std::ptrdiff_t>(rank), sounding.end());
    // A gated or zero-padded recording may have no room noise left to
    // measure: its quietest sounding frames are the word's own soft ends.
    // There the floor is put no higher than the lowest level speech is
    // looked for at.
    const bool gated = sounding.size() < energiesDb.size();
    return gated ? std::min(sounding[rank], peak - settings.belowPeakDb) : sounding[rank];
}

namespace {

// Frames over the release level, in stretches that reach the onset.
std::vector<bool> HysteresisMask(const std::vector<double>& energiesDb, const SpeechSettings& settings)
{
    std::vector<bool> mask(energiesDb.size(), false);
    const double floor = OfflineNoiseFloorDb(energiesDb, settings);
    if (endpointer::IsDigitalSilence(floor))
        return mask;
    const double peak = *std::max_element(energiesDb.begin(), energiesDb.end());
    const double lowest = peak - settings.belowPeakDb;
    const double onset = std::max(floor + settings.onsetAboveFloorDb, lowest);
    const double release = std::max(floor + settings.releaseAboveFloorDb, lowest);
    // Hysteresis both ways: every frame above the onset opens a stretch that
    // reaches as far as the frames stay above the release level.
    const std::size_t count = energiesDb.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (energiesDb[i] < onset || mask[i])
            continue;
        std::size_t first = i;
        while (first > 0 && energiesDb[first - 1] >= release)
            --first;
        std::size_t last = i;
        while (last + 1 < count && energiesDb[last + 1] >= release)
            ++last;
        for (std::size_t k = first; k <= last; ++k)
            mask[k] = true;
    }
    return mask;
}

} // namespace

// The frames over the release level, and every frame of the word's span: a
// soft start or tail under the release is the word's, not the room's noise.
std::vector<bool> SpeechFrameMask(const std::vector<double>& energiesDb, const SpeechSettings& settings)
{
    std::vector<bool> mask = HysteresisMask(energiesDb, settings);
    const SpeechSpan span = FindSpeechSpan(energiesDb, settings);
    for (std::size_t f = span.begin; f < span.end; ++f)
        mask[f] = true;
    return mask;
}

SpeechSpan FindSpeechSpan(const std::vector<double>& energiesDb, const SpeechSettings& settings)
{
    const double floor = OfflineNoiseFloorDb(energiesDb, settings);
    if (endpointer::IsDigitalSilence(floor))
        return {};
    endpointer::WordEdgeSettings edges = settings.edges;
    edges.coreAboveFloorDb = settings.onsetAboveFloorDb;
    const endpointer::FrameSpan word = endpointer::FindWordEdges(energiesDb, floor, edges);
    if (word.empty())
        return {};
    const auto margin = static_cast<std::size_t>(std::max(settings.marginFrames, 0));
    SpeechSpan span;
    span.begin = word.begin > margin ? word.begin - margin : 0;
    span.end = std::min(word.end + margin, energiesDb.size());
    return span;
}

namespace {

// The word of a span without its margins (the whole span when too short).
endpointer::FrameSpan InsideMargins(SpeechSpan span, const SpeechSettings& settings)
{
    const auto margin = static_cast<std::size_t>(std::max(settings.marginFrames, 0));
    if (span.end - span.begin <= 2 * margin)
        return {span.begin, span.end};
    return {span.begin + margin, span.end - margin};
}

double PeakDb(const std::vector<double>& energiesDb, endpointer::FrameSpan word)
{
    return *std::max_element(energiesDb.begin() + static_cast<std::ptrdiff_t>(word.begin),
                             energiesDb.begin() + static_cast<std::ptrdiff_t>(word.end));
}

} // namespace

double ReachedDepthDb(const std::vector<double>& energiesDb, SpeechSpan span, const SpeechSettings& settings)
{
    span.end = std::min(span.end, energiesDb.size());
    const double deepest = settings.edges.depthBelowPeakDb;
    if (span.empty())
        return deepest;
    const double peak = PeakDb(energiesDb, InsideMargins(span, settings));
    // The frames just past the span are under the level the edges were
    // looked for down to: the louder of them bounds the depth searched.
    double outside = endpointer::kDigitalSilenceDb;
    if (span.begin > 0)
        outside = std::max(outside, endpointer::EdgeFrameLevelDb(energiesDb, span.begin - 1, settings.edges));
    if (span.end < energiesDb.size())
        outside = std::max(outside, endpointer::EdgeFrameLevelDb(energiesDb, span.end, settings.edges));
    if (endpointer::IsDigitalSilence(outside))
        return deepest;
    return std::clamp(peak - outside, 0.0, deepest);
}

SpeechSpan CutToDepth(const std::vector<double>& energiesDb, SpeechSpan span, double depthDb,
                      const SpeechSettings& settings)
{
    span.end = std::min(span.end, energiesDb.size());
    if (span.empty())
        return span;
    const endpointer::FrameSpan word = InsideMargins(span, settings);
    const endpointer::FrameSpan cut =
        endpointer::NarrowToLevel(energiesDb, word, PeakDb(energiesDb, word) - depthDb, settings.edges);
    if (cut.empty())
        return span;
    const std::size_t before = word.begin - span.begin, after = span.end - word.end;
    return {cut.begin - before, cut.end + after};
}

} // namespace oreille
