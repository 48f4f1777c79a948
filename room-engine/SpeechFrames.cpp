#include "room-engine/SpeechFrames.h"

#include <algorithm>
#include <cmath>

namespace oreille {

double FrameEnergyDb(const int16_t* samples, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double s = samples[i] / 32768.0;
        sum += s * s;
    }
    if (sum == 0.0)
        return kDigitalSilenceDb;
    return 10.0 * std::log10(sum / static_cast<double>(count));
}

std::vector<double> FrameEnergiesDb(const std::vector<int16_t>& samples, std::size_t length, std::size_t hop)
{
    std::vector<double> energies;
    if (length == 0 || hop == 0)
        return energies;
    for (std::size_t start = 0; start + length <= samples.size(); start += hop)
        energies.push_back(FrameEnergyDb(samples.data() + start, length));
    return energies;
}

double OfflineNoiseFloorDb(const std::vector<double>& energiesDb, const SpeechSettings& settings)
{
    std::vector<double> sounding;
    for (double e : energiesDb)
        if (!IsDigitalSilence(e))
            sounding.push_back(e);
    if (sounding.empty())
        return kDigitalSilenceDb;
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

std::vector<bool> SpeechFrameMask(const std::vector<double>& energiesDb, const SpeechSettings& settings)
{
    std::vector<bool> mask(energiesDb.size(), false);
    const double floor = OfflineNoiseFloorDb(energiesDb, settings);
    if (IsDigitalSilence(floor))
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

SpeechSpan FindSpeechSpan(const std::vector<double>& energiesDb, const SpeechSettings& settings)
{
    const std::vector<bool> mask = SpeechFrameMask(energiesDb, settings);
    const auto first = std::find(mask.begin(), mask.end(), true);
    if (first == mask.end())
        return {};
    const auto last = std::find(mask.rbegin(), mask.rend(), true);
    const auto margin = static_cast<std::size_t>(std::max(settings.marginFrames, 0));
    SpeechSpan span;
    const auto begin = static_cast<std::size_t>(first - mask.begin());
    const auto end = mask.size() - static_cast<std::size_t>(last - mask.rbegin());
    span.begin = begin > margin ? begin - margin : 0;
    span.end = std::min(end + margin, mask.size());
    return span;
}

NoiseFloorTracker::NoiseFloorTracker(const SpeechSettings& settings) : riseDbPerFrame_(settings.floorRiseDbPerFrame) { }

double NoiseFloorTracker::Update(double energyDb)
{
    if (IsDigitalSilence(energyDb))
        return floorDb_;
    if (!hasFloor_ || energyDb < floorDb_) {
        floorDb_ = energyDb;
        hasFloor_ = true;
    } else {
        floorDb_ = std::min(energyDb, floorDb_ + riseDbPerFrame_);
    }
    return floorDb_;
}

SpeechDetector::SpeechDetector(const SpeechSettings& settings) : settings_(settings), floor_(settings) { }

bool SpeechDetector::Feed(double energyDb)
{
    if (IsDigitalSilence(energyDb)) {
        // Digital silence is no word, but it does not end one at once either.
        if (inSpeech_ && ++framesSinceLoud_ > settings_.hangoverFrames)
            inSpeech_ = false;
        return inSpeech_;
    }
    const bool hadFloor = floor_.HasFloor();
    // The floor is judged on the frames before this one, so a first loud
    // frame does not hide itself.
    const double floor = hadFloor ? floor_.FloorDb() : energyDb;
    floor_.Update(energyDb);
    if (hadFloor && energyDb >= floor + settings_.onsetAboveFloorDb) {
        inSpeech_ = true;
        framesSinceLoud_ = 0;
    } else if (inSpeech_) {
        if (energyDb >= floor + settings_.releaseAboveFloorDb)
            framesSinceLoud_ = 0;
        else if (++framesSinceLoud_ > settings_.hangoverFrames)
            inSpeech_ = false;
    }
    return inSpeech_;
}

void SpeechDetector::Reset()
{
    floor_ = NoiseFloorTracker(settings_);
    inSpeech_ = false;
    framesSinceLoud_ = 0;
}

} // namespace oreille
