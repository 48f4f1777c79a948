#pragma once
// The engines' radix-2 FFT and the inverse cosine transform of the cepstrum.

#include <cstdint>

#include "transform/Frame.h"

// Exponent b (0..16) with n == 2^b; 0 when n is no such power.
uint8_t NumberOfBitsNeeded(long n);

// Bits 0..bits-1 of index in reverse order.
long ReverseBits(long index, uint8_t bits);

// Spectrum of src (n real samples) into real/imag, exponent +2*pi*i*k*t/n,
// no scaling. n must be a power of two from 1 to 65536; any other n leaves
// real/imag as the plain copy of src and zeros. Always returns 1.
int FFTAudio(long n, const float* src, float* real, float* imag);

// The ways the spectra of many frames can be computed, all with FFTAudio's
// bits (the reasoning stands in FFT.cpp): frame after frame, or 16 frames
// side by side in vector lanes, with the plain instruction set (as the
// compiler vectorises it), AVX2 or AVX-512 on x86-64, or Advanced SIMD
// written out on 64-bit Arm.
enum class FftKernel { Plain, SideBySide, SideBySideAvx2, SideBySideAvx512, SideBySideNeon };

// How many frames the side-by-side kernels take at once.
constexpr uint32_t kFftFramesAtOnce = 16;

// True when this processor can run the kernel.
bool FFT_KernelAvailable(FftKernel kernel);

// The kernel FFTAudioFrames uses here: the widest the processor offers.
FftKernel FFT_ChosenKernel();

// FFTAudio(n, signal, real, imag) of each of the count frames.
void FFTAudioFrames(const s_wFrame* frames, uint32_t count, long n);

// FFTAudioFrames with the given kernel (frame after frame when this
// processor cannot run it).
void FFTAudioFramesWith(FftKernel kernel, const s_wFrame* frames, uint32_t count, long n);

// The power spectra of the count frames' signals: |X[k]|^2 of bins k =
// 0..n/2-1 of FFTAudio's spectrum, the square sum formed in double and
// rounded to single, into powers[f] (n/2 values each). The frames' real and
// imag are neither read nor written.
void FFTPowerFrames(const s_wFrame* frames, float* const* powers, uint32_t count, long n);

// FFTPowerFrames with the given kernel.
void FFTPowerFramesWith(FftKernel kernel, const s_wFrame* frames, float* const* powers, uint32_t count, long n);

// out[i] = 2/count * sum_j in[j] * cos(pi * j * (i + 1/2) / count).
void iDCT(long count, const float* in, float* out);
