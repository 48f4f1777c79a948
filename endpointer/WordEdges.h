#pragma once
// Where a word begins and ends, from the levels of its frames: the one rule
// the engine's speech span, the hands-free endpointer's utterances and the
// training assistant's takes cut their words by.
//
// The word's loud core is found first; its edges are then looked for outward
// from it, down to a depth under the word's own peak: as deep as the noise
// allows, never deeper than a fixed limit. A fixed step over the floor would
// cut the soft start and tail of a word said softly or in noise; a depth
// under the peak keeps them, and a word is cut alike in a quiet room and in
// a noisy one as far as the noise lets it be heard.

#include <cstddef>
#include <span>

namespace endpointer {

struct WordEdgeSettings {
    // The deepest the edges are looked for under the word's loudest frame.
    double depthBelowPeakDb = 30.0;
    // The edges never come nearer the noise floor than this: what the noise
    // allows.
    double aboveFloorDb = 4.0;
    // The loud core: frames this far above the floor and no deeper under the
    // peak than depthBelowPeakDb.
    double coreAboveFloorDb = 12.0;
    // The edges follow the median level over this many frames each side (at
    // most 7), so that one frame of noise neither ends a word nor lengthens it.
    int smoothingFrames = 1;
};

// Frames [begin, end).
struct FrameSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin >= end; }
    std::size_t size() const { return empty() ? 0 : end - begin; }
    bool operator==(const FrameSpan&) const = default;
};

// The level the edges are looked for down to: depthBelowPeakDb under the
// peak, raised to aboveFloorDb over the floor where the noise is nearer.
double EdgeLevelDb(double peakDb, double floorDb, const WordEdgeSettings& settings = {});

// The loud core of a word: from the first to the last frame that is at the
// core level; empty when no frame is.
FrameSpan LoudCore(std::span<const double> levelsDb, double floorDb, const WordEdgeSettings& settings = {});

// The word around a core: the core widened outward over the frames whose
// smoothed level stays at the edge level of the core's peak. Digital silence
// is never part of the word. An empty core gives an empty span.
FrameSpan WidenToEdges(std::span<const double> levelsDb, double floorDb, FrameSpan core,
                       const WordEdgeSettings& settings = {});

// The word narrowed to the frames whose smoothed level reaches levelDb: its
// ends trimmed inward, never widened; empty when no frame reaches it.
FrameSpan NarrowToLevel(std::span<const double> levelsDb, FrameSpan word, double levelDb,
                        const WordEdgeSettings& settings = {});

// The smoothed level of frame i, as the edges are looked for with it.
double EdgeFrameLevelDb(std::span<const double> levelsDb, std::size_t i, const WordEdgeSettings& settings = {});

// Both steps: the word's frames in levels measured against floorDb.
FrameSpan FindWordEdges(std::span<const double> levelsDb, double floorDb, const WordEdgeSettings& settings = {});

} // namespace endpointer
