#pragma once
// Analysis frames, Hamming window, Mel filter bank and cepstral coefficients.

#include "engine-shell/WavInput.h"
#include "engine/Records.h"

// Frames of n samples with a hop of n/2: ceil(N / hop) - 1 for N > n/2;
// one zero-padded frame for 1..n/2 samples; none for an empty recording.
uint32_t WavFile_FrameCount(uint32_t sampleCount, unsigned long n);

// Sets frame_count and creates every analysis buffer; false at the first
// allocation that fails (what was created stays for WavFile_DeleteWindows).
bool WavFile_AllocateWindows(unsigned long n, s_wSamples* samples);

// The engine's record of a checked recording: its header's fields and its
// sample count (the analysis tables are left alone).
void WavFile_TakeRecording(const WavRecording& recording, s_wSamples* samples);

// The recording's samples into the windowed frames (sample_count of them
// framed). Samples the recording does not hold read as 0.
void WavFile_MakeWindows(const WavRecording& recording, unsigned long n, s_wSamples* samples);

// Releases every analysis buffer that exists.
void WavFile_DeleteWindows(s_wSamples* samples);

// The 13 Mel filters: edges from the sample rate, Hamming-shaped weights.
void WavFile_MakeFilters(unsigned long n, s_wSamples* samples);

// Spectra, filter bank, log filter energies and the 13 cepstra of each frame.
void WavFile_MFCC(unsigned long n, s_wSamples* samples);
