#pragma once
// Control of the fake PortAudio the layer tests load in place of the real
// one: it records the calls, and plays the part of the output device, whose
// pulls call the layer's output callback directly.

#include <portaudio.h>

#include <cstdint>

struct FakePortAudioCalls {
    int initialize = 0;
    int terminate = 0;
    int openStream = 0;
    int startStream = 0;
    int abortStream = 0;
    int closeStream = 0;
};

struct FakePortAudioOutput {
    int channelCount = 0;
    PaSampleFormat sampleFormat = 0;
    double sampleRate = 0.0;
};

extern "C" {
// Back to a fresh library: no calls, an output device, every call succeeds.
void FakePortAudio_Reset();
FakePortAudioCalls FakePortAudio_Calls();
void FakePortAudio_SetInitializeResult(PaError result);
void FakePortAudio_SetNoOutputDevice(bool none);
void FakePortAudio_SetOpenResult(PaError result);
// The parameters of the output last opened.
FakePortAudioOutput FakePortAudio_LastOutput();
// The device asks the running output for frameCount frames (interleaved
// 16-bit samples into samples); returns the callback's answer, or -1 when no
// output is running.
int FakePortAudio_Pull(std::int16_t* samples, unsigned long frameCount);
}
