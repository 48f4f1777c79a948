#pragma once
// The WAV input check: mono 16-bit PCM at 22050 Hz in a RIFF/WAVE container.

#include "engine/Records.h"

constexpr int kWavAccepted = -1;

// Opens path into WAV_FILE, checks the header and finds the data chunk.
// -1: accepted, record filled, WAV_FILE at the first sample; 1: cannot be
// opened; 2: not RIFF/WAVE/fmt, a format tag other than 1 or 7, no data
// chunk, or a file that ends inside the header; 3: not mono/22050 Hz/16 bits.
// Messages go to standard error. A data size larger than the file holds is
// cut to what is there.
int WavFile_CheckFormat(const char* path, s_wSamples* record);
