#include "FFT.h"

#include <cmath>

uint8_t NumberOfBitsNeeded(long n)
{
    for (uint8_t bits = 0; bits <= 16; ++bits) {
        if (n == (1L << bits))
            return bits;
    }
    return 0;
}

long ReverseBits(long index, uint8_t bits)
{
    long result = 0;
    for (uint8_t i = 0; i < bits; ++i) {
        result = result * 2 + (index % 2);
        index /= 2;
    }
    return result;
}

namespace {

void CopyBitReversed(long n, uint8_t bits, const float* src, float* real, float* imag)
{
    for (long i = 0; i < n; ++i) {
        const long j = ReverseBits(i, bits);
        real[j] = src[i];
        imag[j] = 0.0f;
    }
}

// One stage of butterflies over blocks of `block` points; the rotation
// factors come from the recurrence w *= cos(delta) + i*sin(delta).
void RunStage(long n, long block, float* real, float* imag)
{
    const long half = block / 2;
    const float delta = static_cast<float>(6.283185 / static_cast<double>(block));
    const float s = static_cast<float>(std::sin(static_cast<double>(delta) / 2.0));
    const float alpha = static_cast<float>(2.0 * static_cast<double>(s) * static_cast<double>(s));
    const float beta = static_cast<float>(std::sin(static_cast<double>(delta)));
    const double a = alpha;
    const double b = beta;
    for (long i = 0; i < n; i += block) {
        float wr = 1.0f;
        float wi = 0.0f;
        for (long m = 0; m < half; ++m) {
            const long k = i + m;
            const long kk = k + half;
            const double r = real[kk];
            const double im = imag[kk];
            const float tr = static_cast<float>(static_cast<double>(wr) * r - static_cast<double>(wi) * im);
            const float ti = static_cast<float>(static_cast<double>(wi) * r + static_cast<double>(wr) * im);
            real[kk] = static_cast<float>(static_cast<double>(real[k]) - static_cast<double>(tr));
            imag[kk] = static_cast<float>(static_cast<double>(imag[k]) - static_cast<double>(ti));
            real[k] = static_cast<float>(static_cast<double>(real[k]) + static_cast<double>(tr));
            imag[k] = static_cast<float>(static_cast<double>(imag[k]) + static_cast<double>(ti));
            const double owr = wr;
            const double owi = wi;
            const float t = static_cast<float>(a * owr + b * owi);
            wi = static_cast<float>(owi - (a * owi - b * owr));
            wr = static_cast<float>(owr - static_cast<double>(t));
        }
    }
}

}  // namespace

int FFTAudio(long n, const float* src, float* real, float* imag)
{
    const uint8_t bits = NumberOfBitsNeeded(n);
    if (n < 1 || n != (1L << bits)) {
        // Outside the contract: a plain copy, no stage on a size that is no power of two.
        for (long i = 0; i < n; ++i) {
            real[i] = src[i];
            imag[i] = 0.0f;
        }
        return 1;
    }
    CopyBitReversed(n, bits, src, real, imag);
    for (long block = 2; block <= n; block *= 2)
        RunStage(n, block, real, imag);
    return 1;
}

void iDCT(long count, const float* in, float* out)
{
    const float nf = static_cast<float>(count);
    for (long i = 0; i < count; ++i)
        out[i] = 0.0f;
    for (long i = 0; i < count; ++i) {
        const float c = static_cast<float>((static_cast<double>(i) + 0.5) / static_cast<double>(nf));
        for (long j = 0; j < count; ++j) {
            const double argument = static_cast<double>(j) * 3.141592653589793 * static_cast<double>(c);
            out[i] = static_cast<float>(std::cos(argument) * static_cast<double>(in[j]) + static_cast<double>(out[i]));
        }
        out[i] = static_cast<float>(static_cast<double>(out[i]) * (2.0 / static_cast<double>(count)));
    }
}
