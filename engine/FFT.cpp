#include "engine/FFT.h"

#include <cmath>
#include <cstdlib>
#include <atomic>
#include <mutex>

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

// The bit-reversed positions of the engine's frame size, made once.
const uint16_t* EngineReversal()
{
    static const struct Table {
        uint16_t index[512];
        Table()
        {
            for (long i = 0; i < 512; ++i)
                index[i] = static_cast<uint16_t>(ReverseBits(i, 9));
        }
    } table;
    return table.index;
}

void CopyBitReversed(long n, uint8_t bits, const float* src, float* real, float* imag)
{
    const uint16_t* reversal = n == 512 ? EngineReversal() : nullptr;
    for (long i = 0; i < n; ++i) {
        const long j = reversal != nullptr ? reversal[i] : ReverseBits(i, bits);
        real[j] = src[i];
        imag[j] = 0.0f;
    }
}

// The step of a stage's rotation: 1 - alpha + i*beta = e^(i*delta), with
// delta = 6.283185 / block; two sines per stage.
struct Rotation {
    float alpha;
    float beta;
};

Rotation StageRotation(long block)
{
    const float delta = static_cast<float>(6.283185 / static_cast<double>(block));
    const float s = static_cast<float>(std::sin(static_cast<double>(delta) / 2.0));
    return {static_cast<float>(2.0 * static_cast<double>(s) * static_cast<double>(s)),
            static_cast<float>(std::sin(static_cast<double>(delta)))};
}

// The rotation factors of one stage, m = 0..half-1, by the recurrence
// w *= cos(delta) + i*sin(delta) from w = 1: they restart at every block, so
// every block of the stage uses the same sequence.
void StageTwiddles(long block, float* wrOut, float* wiOut)
{
    const long half = block / 2;
    const Rotation rotation = StageRotation(block);
    const double alpha = rotation.alpha;
    const double beta = rotation.beta;
    float wr = 1.0f;
    float wi = 0.0f;
    for (long m = 0; m < half; ++m) {
        wrOut[m] = wr;
        wiOut[m] = wi;
        const double owr = wr;
        const double owi = wi;
        const float t = static_cast<float>(alpha * owr + beta * owi);
        wi = static_cast<float>(owi - (alpha * owi - beta * owr));
        wr = static_cast<float>(owr - static_cast<double>(t));
    }
}

// All stages' factors back to back, for every size up to 65536: the stage of
// half-size h starts at h - 1, and a stage's factors do not depend on the
// size of the transform. Static storage, so there is nothing to fail; each
// stage is made once, the first time a transform needs it.
constexpr long kLargestSize = 65536;
constexpr uint8_t kLargestBits = 16;

struct StageTables {
    float wr[kLargestSize];
    float wi[kLargestSize];
    std::once_flag made[kLargestBits + 1];
};

StageTables stageTables;

std::atomic<uint8_t> stagesMade {0}; // every stage up to this many bits is made

// The tables with every stage of a 2^bits-point transform made.
const StageTables& TablesFor(uint8_t bits)
{
    if (bits <= stagesMade.load(std::memory_order_acquire))
        return stageTables;
    for (uint8_t b = 1; b <= bits; ++b) {
        const long block = 1L << b;
        std::call_once(stageTables.made[b], [block] {
            StageTwiddles(block, stageTables.wr + block / 2 - 1, stageTables.wi + block / 2 - 1);
        });
    }
    uint8_t made = stagesMade.load(std::memory_order_relaxed);
    while (made < bits && !stagesMade.compare_exchange_weak(made, bits, std::memory_order_release))
        ;
    return stageTables;
}

// One butterfly: points k and kk = k + half with the factor w.
inline void Butterfly(double wr, double wi, float* real, float* imag, long k, long kk)
{
    const double r = real[kk];
    const double im = imag[kk];
    const float tr = static_cast<float>(wr * r - wi * im);
    const float ti = static_cast<float>(wi * r + wr * im);
    real[kk] = static_cast<float>(static_cast<double>(real[k]) - static_cast<double>(tr));
    imag[kk] = static_cast<float>(static_cast<double>(imag[k]) - static_cast<double>(ti));
    real[k] = static_cast<float>(static_cast<double>(real[k]) + static_cast<double>(tr));
    imag[k] = static_cast<float>(static_cast<double>(imag[k]) + static_cast<double>(ti));
}

// `count` butterflies between the lower and the upper half of one block.
// The halves never overlap, which lets the compiler do several butterflies at
// once, each lane with the very same operations.
void ButterflyRun(const float* __restrict wrs, const float* __restrict wis, float* __restrict lowRe,
                  float* __restrict lowIm, float* __restrict highRe, float* __restrict highIm, long count)
{
    for (long m = 0; m < count; ++m) {
        const double wr = wrs[m];
        const double wi = wis[m];
        const double r = highRe[m];
        const double im = highIm[m];
        const float tr = static_cast<float>(wr * r - wi * im);
        const float ti = static_cast<float>(wi * r + wr * im);
        const double lr = lowRe[m];
        const double li = lowIm[m];
        highRe[m] = static_cast<float>(lr - static_cast<double>(tr));
        highIm[m] = static_cast<float>(li - static_cast<double>(ti));
        lowRe[m] = static_cast<float>(lr + static_cast<double>(tr));
        lowIm[m] = static_cast<float>(li + static_cast<double>(ti));
    }
}

// One stage of butterflies over blocks of `block` points, factors from a table.
void RunStage(long n, long block, const float* wrs, const float* wis, float* real, float* imag)
{
    const long half = block / 2;
    for (long i = 0; i < n; i += block)
        ButterflyRun(wrs, wis, real + i, imag + i, real + i + half, imag + i + half, half);
}

// The first two stages, whose blocks hold one and two butterflies, as flat
// loops over the blocks: the same butterflies with the same factors (from the
// table: stage 1 at 0, stage 2 at 1..2), without a loop per block.
void RunFirstStages(long n, const float* wrs, const float* wis, float* real, float* imag)
{
    for (long i = 0; i < n; i += 2)
        Butterfly(wrs[0], wis[0], real, imag, i, i + 1);
    if (n < 4)
        return;
    for (long i = 0; i < n; i += 4) {
        Butterfly(wrs[1], wis[1], real, imag, i, i + 2);
        Butterfly(wrs[2], wis[2], real, imag, i + 1, i + 3);
    }
}

} // namespace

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
    if (n < 2)
        return 1;
    const StageTables& tables = TablesFor(bits);
    RunFirstStages(n, tables.wr, tables.wi, real, imag);
    for (long block = 8; block <= n; block *= 2)
        RunStage(n, block, tables.wr + block / 2 - 1, tables.wi + block / 2 - 1, real, imag);
    return 1;
}

namespace {

// cos(j x pi x c_i) of the cepstrum's 13 x 13 sum, made once with the very
// arguments the sum would form.
struct CosineTable {
    double values[13][13];
};

double IdctCosine(long count, long i, long j)
{
    const float nf = static_cast<float>(count);
    const float c = static_cast<float>((static_cast<double>(i) + 0.5) / static_cast<double>(nf));
    return std::cos(static_cast<double>(j) * 3.141592653589793 * static_cast<double>(c));
}

const CosineTable& Cepstrum13()
{
    static const CosineTable table = [] {
        CosineTable t {};
        for (long i = 0; i < 13; ++i)
            for (long j = 0; j < 13; ++j)
                t.values[i][j] = IdctCosine(13, i, j);
        return t;
    }();
    return table;
}

} // namespace

void iDCT(long count, const float* in, float* out)
{
    const CosineTable* table = count == 13 ? &Cepstrum13() : nullptr;
    for (long i = 0; i < count; ++i)
        out[i] = 0.0f;
    for (long i = 0; i < count; ++i) {
        for (long j = 0; j < count; ++j) {
            const double cosine = table != nullptr ? table->values[i][j] : IdctCosine(count, i, j);
            out[i] = static_cast<float>(cosine * static_cast<double>(in[j]) + static_cast<double>(out[i]));
        }
        out[i] = static_cast<float>(static_cast<double>(out[i]) * (2.0 / static_cast<double>(count)));
    }
}
