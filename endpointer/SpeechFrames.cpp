#include "endpointer/SpeechFrames.h"

#include <algorithm>
#include <cmath>

namespace endpointer {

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
