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

} // namespace endpointer
