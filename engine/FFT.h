#pragma once
// The engine's radix-2 FFT and the inverse cosine transform of the cepstrum.

#include <cstdint>

// Exponent b (0..16) with n == 2^b; 0 when n is no such power.
uint8_t NumberOfBitsNeeded(long n);

// Bits 0..bits-1 of index in reverse order.
long ReverseBits(long index, uint8_t bits);

// Spectrum of src (n real samples) into real/imag, exponent +2*pi*i*k*t/n,
// no scaling. n must be a power of two from 1 to 65536; any other n leaves
// real/imag as the plain copy of src and zeros. Always returns 1.
int FFTAudio(long n, const float* src, float* real, float* imag);

// out[i] = 2/count * sum_j in[j] * cos(pi * j * (i + 1/2) / count).
void iDCT(long count, const float* in, float* out);
