#pragma once
// Oreille's front end: from the samples of one recording to the feature
// rows of its spoken word, in two stages: the samples to the word's band
// energies (with the recording's noise estimate and its frames' levels),
// then the band energies to the rows. Built for real rooms: only the word's frames
// count (leading and trailing silence and digital silence are left out),
// the room's noise is estimated per band and subtracted, the band energies
// have a floor tied to the word's own loudest band, and the cepstra are
// normalised over the word, so that the level and the microphone's colour
// do not move the rows.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "contracts/EngineContract.h"

namespace oreille {

// Every parameter that decides the feature rows; a reference file stores
// them all, and rows are only compared when they were made alike.
struct FrontEndSettings {
    uint32_t sampleRate = contracts::kWavSampleRate;
    uint16_t frameLength = 512; // samples per frame, also the FFT size
    uint16_t hop = 220; // about 10 ms
    uint16_t bandCount = 24; // triangular Mel bands
    uint16_t lowHz = 100;
    uint16_t highHz = 5000;
    uint16_t cepstrumCount = 13; // c0..c12
    uint16_t deltaWindow = 2; // frames each side of the slope
    float preEmphasis = 0.97f;
    float floorBelowPeakDb = 45.0f; // band energies below the word's peak by more are lifted to it
    float noiseSubtraction = 1.5f; // times the noise estimate taken off each band
    float noiseRemainder = 0.05f; // of the noise estimate kept at least
    float energyWeight = 0.2f; // weight of the normalised c0 and its slope
    uint16_t varianceNormalised = 0; // cepstra divided by their spread over the word
    // 1: each side of a comparison is given the other's noise estimate
    // (WithNoiseAdded) before its rows are made. Off: measured on the
    // development speakers with the cohort decision, it took more foreign
    // words than allowed (docs/recognition.md). Not stored in references: a
    // setting of the comparison.
    uint16_t noiseOnBothSides = 0;

    bool operator==(const FrontEndSettings&) const = default;
};

const FrontEndSettings& DefaultFrontEnd();

// True when the two settings give the same band energies (the first
// stage's part: rate, frame length, hop, bands, their range, pre-emphasis).
bool SameBandAnalysis(const FrontEndSettings& a, const FrontEndSettings& b);

// The first stage's output: the band energies of the word's frames and of
// up to marginFrames frames each side, each frame's level, and the
// recording's noise estimate per band. Nothing is taken off yet.
struct WordBands {
    uint32_t frameCount = 0; // frames held
    uint16_t bandCount = 0;
    uint32_t wordBegin = 0; // the word's frames among them: [wordBegin, wordEnd)
    uint32_t wordEnd = 0;
    std::vector<double> energies; // frameCount x bandCount, frame by frame
    std::vector<double> frameDb; // frameCount levels (endpointer::FrameEnergiesDb)
    std::vector<double> noise; // bandCount
    const double* Frame(std::size_t i) const { return energies.data() + i * bandCount; }
};

// Frames kept each side of the word by default (about 0.3 s): room to move
// the word's edges later without the recording.
constexpr uint32_t kBandMarginFrames = 30;

// Feature rows of one word: frameCount rows of dimension floats.
struct Features {
    uint32_t frameCount = 0;
    uint32_t dimension = 0;
    std::vector<float> values;
    const float* Row(std::size_t i) const { return values.data() + i * dimension; }
};

// Dimension of the rows the settings make: the cepstra and their slopes.
uint32_t FeatureDimension(const FrontEndSettings& settings);

// The first stage: the word's band energies in a recording at
// settings.sampleRate. No word frames (wordBegin == wordEnd) when the
// recording holds no sound (empty, or digital silence throughout).
WordBands AnalyseBands(const std::vector<int16_t>& samples, const FrontEndSettings& settings = DefaultFrontEnd(),
                       uint32_t marginFrames = kBandMarginFrames);

// The second stage: the rows of the word's frames that are not digital
// silence (the noise estimate taken off, the floor, the cepstra normalised
// over the word, their slopes). Only the settings' row part is used.
Features RowsFromBands(const WordBands& bands, const FrontEndSettings& settings = DefaultFrontEnd());

// The word's bands as if recorded in `noise` too: the noise's energy added
// to every frame's bands and to the noise estimate (the frames' levels, which
// placed the word, stay). A comparison of two words gives each the other's
// noise, so that both sides carry the same.
WordBands WithNoiseAdded(const WordBands& bands, const std::vector<double>& noise);

// Both stages: the rows of the word in a recording. No rows when the
// recording holds no sound.
Features AnalyseSamples(const std::vector<int16_t>& samples, const FrontEndSettings& settings = DefaultFrontEnd());

} // namespace oreille
