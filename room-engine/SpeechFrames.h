#pragma once
// Speech-frame detection, free of any GUI or sound library: the energy of a
// frame, an adaptive estimate of the room's noise floor, and the decision
// whether a frame is speech. The recogniser uses the offline form over a
// whole recording; a live listener feeds frames one at a time to
// SpeechDetector.
//
// Energies are in dB relative to full scale: a full-scale square wave is
// 0 dB, a full-scale sine about -3 dB. A frame of exact digital zeros has no
// energy at all (kDigitalSilenceDb); it never counts as speech, and it never
// moves the noise floor.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oreille {

constexpr double kDigitalSilenceDb = -200.0;

// Mean-square energy of count 16-bit samples in dB full scale;
// kDigitalSilenceDb when every sample is 0 (or count is 0).
double FrameEnergyDb(const int16_t* samples, std::size_t count);

// Energies of the frames of a recording: frame i covers the samples
// [i * hop, i * hop + length); a last partial frame is left out.
std::vector<double> FrameEnergiesDb(const std::vector<int16_t>& samples, std::size_t length, std::size_t hop);

inline bool IsDigitalSilence(double energyDb)
{
    return energyDb <= kDigitalSilenceDb;
}

struct SpeechSettings {
    // A frame is speech from this far above the noise floor...
    double onsetAboveFloorDb = 12.0;
    // ...and a word goes on while frames stay this far above it.
    double releaseAboveFloorDb = 7.0;
    // Frames more than this far below the loudest frame are never speech
    // (breath and room noise in a quiet recording).
    double belowPeakDb = 40.0;
    // The live floor follows a quieter frame at once and rises by at most
    // this much per frame (about 3 dB/s at 100 frames per second).
    double floorRiseDbPerFrame = 0.03;
    // Frames a word is kept open after its energy has fallen (live form),
    // and added before and after the word (offline form).
    int hangoverFrames = 8;
    int marginFrames = 1;
    // The offline floor: this fraction of the quietest non-silent frames.
    double floorQuantile = 0.10;
};

// The noise floor of a whole recording: the floorQuantile of the energies
// of its non-silent frames, and in a recording with digital silence no
// higher than belowPeakDb under its loudest frame; kDigitalSilenceDb when
// every frame is digital silence.
double OfflineNoiseFloorDb(const std::vector<double>& energiesDb, const SpeechSettings& settings = {});

// The first and one past the last frame of the spoken word in a whole
// recording, margins included; begin == end when no frame is speech.
// Frames between begin and end may still be digital silence.
struct SpeechSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin >= end; }
};
SpeechSpan FindSpeechSpan(const std::vector<double>& energiesDb, const SpeechSettings& settings = {});

// The speech/non-speech decision of each frame of a whole recording.
std::vector<bool> SpeechFrameMask(const std::vector<double>& energiesDb, const SpeechSettings& settings = {});

// Live noise-floor estimate: a minimum follower that rises slowly.
class NoiseFloorTracker {
public:
    explicit NoiseFloorTracker(const SpeechSettings& settings = {});
    // Takes one frame's energy and returns the floor after it.
    double Update(double energyDb);
    double FloorDb() const { return floorDb_; }
    bool HasFloor() const { return hasFloor_; }

private:
    double riseDbPerFrame_;
    double floorDb_ = kDigitalSilenceDb;
    bool hasFloor_ = false;
};

// Live speech/non-speech decision with hysteresis and a hangover: Feed one
// frame's energy at a time; true while that frame belongs to a word.
class SpeechDetector {
public:
    explicit SpeechDetector(const SpeechSettings& settings = {});
    bool Feed(double energyDb);
    bool InSpeech() const { return inSpeech_; }
    double FloorDb() const { return floor_.FloorDb(); }
    void Reset();

private:
    SpeechSettings settings_;
    NoiseFloorTracker floor_;
    bool inSpeech_ = false;
    int framesSinceLoud_ = 0;
};

} // namespace oreille
