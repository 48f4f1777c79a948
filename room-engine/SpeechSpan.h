#pragma once
// Oreille's word in a whole recording: which frames are speech, found from
// the frames' energies (endpointer/SpeechFrames.h) against the recording's
// own noise floor.

#include <cstddef>
#include <vector>

#include "endpointer/SpeechFrames.h"

namespace oreille {

struct SpeechSettings {
    // A frame is speech from this far above the noise floor...
    double onsetAboveFloorDb = 12.0;
    // ...and a word goes on while frames stay this far above it.
    double releaseAboveFloorDb = 7.0;
    // Frames more than this far below the loudest frame are never speech
    // (breath and room noise in a quiet recording).
    double belowPeakDb = 40.0;
    // Frames added before and after the word.
    int marginFrames = 1;
    // The floor: this fraction of the quietest non-silent frames.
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

} // namespace oreille
