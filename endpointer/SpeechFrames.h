#pragma once
// A frame's energy and the noise floor's follower, free of any GUI or sound
// library: the endpointer measures its frames with them, and an engine finds
// a recording's word with the same energies.
//
// Energies are in dB relative to full scale: a full-scale square wave is
// 0 dB, a full-scale sine about -3 dB. A DC offset is no energy. A frame of
// exact digital zeros (or of one value) has no energy at all
// (kDigitalSilenceDb); it never counts as speech, and it never moves the
// noise floor.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace endpointer {

constexpr double kDigitalSilenceDb = -200.0;

// Mean-square energy of count 16-bit samples about their mean (the frame's
// DC offset left out), in dB full scale; kDigitalSilenceDb when every sample
// is the same, 0 included (or count is 0).
double FrameEnergyDb(const int16_t* samples, std::size_t count);

// Energies of the frames of a recording: frame i covers the samples
// [i * hop, i * hop + length); a last partial frame is left out.
std::vector<double> FrameEnergiesDb(const std::vector<int16_t>& samples, std::size_t length, std::size_t hop);

inline bool IsDigitalSilence(double energyDb)
{
    return energyDb <= kDigitalSilenceDb;
}

// The noise floor's follower: follows a quieter frame at once and rises by
// at most riseDbPerFrame per frame; digital silence leaves it alone.
class NoiseFloorTracker {
public:
    explicit NoiseFloorTracker(double riseDbPerFrame);
    // Takes one frame's energy and returns the floor after it.
    double Update(double energyDb);
    // Takes a background's level as the floor at once, higher or lower;
    // digital silence forgets the floor.
    void Learn(double levelDb);
    double FloorDb() const { return floorDb_; }
    bool HasFloor() const { return hasFloor_; }

private:
    double riseDbPerFrame_;
    double floorDb_ = kDigitalSilenceDb;
    bool hasFloor_ = false;
};

// The levels of the last frames, the oldest forgotten first: a low
// percentile of them is the background under whatever sounds over it.
// Digital silence is not kept. Holds its room from the start, so that
// listening never allocates.
class RecentLevels {
public:
    explicit RecentLevels(std::size_t frames);
    void Add(double energyDb);
    // True once as many frames as it keeps have been added.
    bool Full() const { return count_ == levels_.size(); }
    // The level that `share` (0 to 1) of the frames held are quieter than;
    // kDigitalSilenceDb while none is held.
    double Percentile(double share) const;

private:
    std::vector<float> levels_; // a ring, next_ the oldest once full
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    mutable std::vector<float> ordered_; // room to order a copy in
};

} // namespace endpointer
