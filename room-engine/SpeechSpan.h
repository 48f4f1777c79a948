#pragma once
// Oreille's word in a whole recording: which frames are speech, found from
// the frames' energies (endpointer/SpeechFrames.h) against the recording's
// own noise floor; the word's edges by the word-edge rule
// (endpointer/WordEdges.h).

#include <cstddef>
#include <vector>

#include "endpointer/SpeechFrames.h"
#include "endpointer/WordEdges.h"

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
    // Where the word begins and ends: its core from the onset level, its
    // edges down to a depth under its peak.
    // 33 dB under the peak: measured best on the recorded speakers (30 and
    // 35 right less often, docs/recognition.md).
    endpointer::WordEdgeSettings edges {.depthBelowPeakDb = 33.0};
    // Both words of a comparison cut to the shallower of their depths (and
    // this slack), so that a clean reference keeps no more of its soft ends
    // than a noisy recording could. Off: measured on the development
    // speakers with the cohort decision, it took more foreign words for
    // every speaker (docs/recognition.md). A setting of the comparison, not
    // of the references.
    bool sameDepthBothSides = false;
    double sameDepthSlackDb = 4.0;
};

// The noise floor of a whole recording: the floorQuantile of the energies
// of its non-silent frames, and in a recording with digital silence no
// higher than belowPeakDb under its loudest frame; kDigitalSilenceDb when
// every frame is digital silence.
double OfflineNoiseFloorDb(const std::vector<double>& energiesDb, const SpeechSettings& settings = {});

// The first and one past the last frame of the spoken word in a whole
// recording, margins included; begin == end when no frame is speech. The
// word's core runs from its first to its last frame at the onset level; its
// edges follow the word-edge rule (settings.edges, its core level the
// onset's).
// Frames between begin and end may still be digital silence.
struct SpeechSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin >= end; }
};
SpeechSpan FindSpeechSpan(const std::vector<double>& energiesDb, const SpeechSettings& settings = {});

// How deep under its loudest frame the word of a span was looked for: the
// peak less the louder of the frames just past the span (the edges stopped
// above them), at most the edges' depth; the edges' depth when the span
// reaches the recording's ends or digital silence.
double ReachedDepthDb(const std::vector<double>& energiesDb, SpeechSpan span, const SpeechSettings& settings = {});

// The span with its word cut to depthDb under its peak (never widened), the
// margins kept around it; the span itself when nothing would be left.
SpeechSpan CutToDepth(const std::vector<double>& energiesDb, SpeechSpan span, double depthDb,
                      const SpeechSettings& settings = {});

// The speech/non-speech decision of each frame of a whole recording: the
// frames over the release level in stretches that reach the onset, and the
// word's span; the frames the noise is not measured in.
std::vector<bool> SpeechFrameMask(const std::vector<double>& energiesDb, const SpeechSettings& settings = {});

} // namespace oreille
