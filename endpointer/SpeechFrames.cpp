#include "endpointer/SpeechFrames.h"

#include <algorithm>
#include <cmath>

namespace endpointer {

// The frame's mean is taken off first: a DC offset (cheap microphones and
// sound adapters have one, -30 dBFS is common) is no sound, and counted in it
// would lift every frame, the room's floor included, so that no word stands
// out from it. The mean of 16-bit samples is exact, so a frame of one value
// is digital silence too.
double FrameEnergyDb(const int16_t* samples, std::size_t count)
{
    if (count == 0)
        return kDigitalSilenceDb;
    double total = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        total += samples[i];
    const double mean = total / static_cast<double>(count);
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double s = (samples[i] - mean) / 32768.0;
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

NoiseFloorTracker::NoiseFloorTracker(double riseDbPerFrame) : riseDbPerFrame_(riseDbPerFrame) { }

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

// Digital silence is no level to learn: the floor is forgotten instead, and
// the next frame of sound sets it.
void NoiseFloorTracker::Learn(double levelDb)
{
    floorDb_ = IsDigitalSilence(levelDb) ? kDigitalSilenceDb : levelDb;
    hasFloor_ = !IsDigitalSilence(levelDb);
}

RecentLevels::RecentLevels(std::size_t frames) : levels_(std::max<std::size_t>(1, frames)), ordered_(levels_.size()) { }

void RecentLevels::Add(double energyDb)
{
    if (IsDigitalSilence(energyDb))
        return;
    levels_[next_] = static_cast<float>(energyDb);
    next_ = (next_ + 1) % levels_.size();
    count_ = std::min(count_ + 1, levels_.size());
}

double RecentLevels::Percentile(double share) const
{
    if (count_ == 0)
        return kDigitalSilenceDb;
    ordered_.assign(levels_.begin(), levels_.begin() + static_cast<std::ptrdiff_t>(count_));
    const auto rank = static_cast<std::size_t>(std::clamp(share, 0.0, 1.0) * static_cast<double>(count_ - 1));
    std::nth_element(ordered_.begin(), ordered_.begin() + static_cast<std::ptrdiff_t>(rank), ordered_.end());
    return ordered_[rank];
}

} // namespace endpointer
