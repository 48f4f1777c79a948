#pragma once
// The engines' WAV input: the chunk walk and the check of mono 16-bit PCM at
// 22050 Hz in a RIFF/WAVE container (the header as contracts/WavFormat
// reads it), and the checked recording's samples.

#include <cstdint>
#include <vector>

#include "contracts/WavFormat.h"

constexpr int kWavAccepted = -1;

// A checked recording.
struct WavRecording {
    // The format fields as they stand in the file; dataId that of the data
    // chunk found, dataSize its sample units (as sampleCount).
    contracts::WavHeader header {};
    // The sample units of the data: 16-bit samples for tag 1, bytes for tag
    // 7, as declared, cut to what the file holds.
    uint32_t sampleCount = 0;
    // The 16-bit samples from the data chunk's start on: sampleCount of them,
    // fewer where the file ends first.
    std::vector<int16_t> samples;
};

// Opens path, checks the header, finds the data chunk and reads the samples.
// -1: accepted, recording filled; 1: cannot be opened; 2: not
// RIFF/WAVE/fmt, a format tag other than 1 or 7, no data chunk, or a file
// that ends inside the header; 3: not mono/22050 Hz/16 bits. Messages go
// to standard error. The recording is only written on acceptance. The
// samples' storage that cannot be had throws std::bad_alloc.
int WavFile_CheckFormat(const char* path, WavRecording& recording);
