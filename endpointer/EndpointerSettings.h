// The endpointer's parameters: the one place they are set. They were chosen
// on recordings of spoken commands with pauses over a quiet noise floor, soft
// music and babble, coughs and clicks (docs/panel.md, "Hands-free").
#pragma once

#include "contracts/WavFormat.h"
#include "endpointer/WordEdges.h"

namespace endpointer {

struct Settings {
    // Sound: 16-bit mono at this rate; levels are measured per frame.
    int sampleRate = static_cast<int>(contracts::kWavSampleRate);
    int frameSamples = 256;

    // A frame is loud when its level is at least this far above the noise floor.
    double marginDb = 15.0;
    // An utterance starts after this long of loud frames in a row; anything
    // shorter (a click) is ignored.
    int startMs = 60;
    // It ends after this long of frames below the margin (the pauses inside
    // a word are shorter).
    int hangoverMs = 180;
    // Where the word begins and ends inside an utterance: the loud frames
    // are its core, and its edges are looked for outward from them down to
    // a depth under the word's peak (endpointer/WordEdges.h), as far back as
    // edgeSearchMs before the first loud frame and as far on as the hangover,
    // so that a soft start or tail stays with the word.
    WordEdgeSettings edges {};
    int edgeSearchMs = 250;
    // Sound kept before the word's first frame and after its last one.
    int preRollMs = 60;
    int postRollMs = 60;
    // A sound that goes on longer than this is background, not a command: it
    // is dropped and the noise floor is taken from it (a word under way at
    // its end that stands out over that floor goes on).
    int maxLengthMs = 2500;

    // The noise floor follows a quieter frame at once and rises by at most
    // this many decibels a second; frames of an utterance leave it alone.
    double floorRiseDbPerSecond = 8.0;
    // No floor is quieter than this: digital silence is not a noise floor.
    double lowestFloorDb = -70.0;
    // A floor taken from a dropped background sound: this share of its
    // frames are quieter.
    double backgroundPercentile = 0.2;

    // A background that rises and stays (babble, a fan switched on) is
    // learned from the last floorWindowMs of frames, words included: once
    // all but floorWindowShare of them stand more than floorStepDb over the
    // floor, the floor takes their level at that share at once. A word
    // shorter than the window leaves enough of the room in it to be no
    // background; steps of the room smaller than floorStepDb are followed
    // by the slow rise alone.
    int floorWindowMs = 2000;
    double floorWindowShare = 0.1;
    double floorStepDb = 6.0;
};

// The settings the panel and the training assistant use.
inline constexpr Settings kSettings {};

} // namespace endpointer
