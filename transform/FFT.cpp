#include "transform/FFT.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <vector>

#include "transform/VectorUnits.h"

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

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

// The bit-reversal order is its own inverse, so gathering real[i] from
// src[reversed(i)] places every sample where scattering it would.
void CopyBitReversed(long n, uint8_t bits, const float* src, float* real, float* imag)
{
    const uint16_t* reversal = n == 512 ? EngineReversal() : nullptr;
    for (long i = 0; i < n; ++i)
        real[i] = src[reversal != nullptr ? reversal[i] : ReverseBits(i, bits)];
    std::memset(imag, 0, static_cast<size_t>(n) * sizeof(float));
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
// stage is made once, the first time a transform needs it (under a lock
// that, unlike a once-flag per stage, costs no system call).
constexpr long kLargestSize = 65536;

struct StageTables {
    float wr[kLargestSize];
    float wi[kLargestSize];
};

StageTables stageTables;

std::atomic<uint8_t> stagesMade {0}; // every stage up to this many bits is made
std::mutex stagesLock;

// The tables with every stage of a 2^bits-point transform made.
const StageTables& TablesFor(uint8_t bits)
{
    if (bits <= stagesMade.load(std::memory_order_acquire))
        return stageTables;
    const std::lock_guard<std::mutex> lock(stagesLock);
    const uint8_t made = stagesMade.load(std::memory_order_relaxed);
    for (uint8_t b = static_cast<uint8_t>(made + 1); b <= bits; ++b) {
        const long block = 1L << b;
        StageTwiddles(block, stageTables.wr + block / 2 - 1, stageTables.wi + block / 2 - 1);
    }
    if (bits > made)
        stagesMade.store(bits, std::memory_order_release);
    return stageTables;
}

#define TOVIK_ALWAYS_INLINE inline __attribute__((always_inline))

// One butterfly on the points (low, high) with the factor w.
TOVIK_ALWAYS_INLINE void Butterfly(double wr, double wi, float& lowRe, float& lowIm, float& highRe, float& highIm)
{
    const double r = highRe;
    const double im = highIm;
    const float tr = static_cast<float>(wr * r - wi * im);
    const float ti = static_cast<float>(wi * r + wr * im);
    const double lr = lowRe;
    const double li = lowIm;
    highRe = static_cast<float>(lr - static_cast<double>(tr));
    highIm = static_cast<float>(li - static_cast<double>(ti));
    lowRe = static_cast<float>(lr + static_cast<double>(tr));
    lowIm = static_cast<float>(li + static_cast<double>(ti));
}

// |X|^2 of one bin: the square sum formed in double, rounded to single.
TOVIK_ALWAYS_INLINE float PowerOf(float re, float im)
{
    const double r = re;
    const double i = im;
    return static_cast<float>(r * r + i * i);
}

// `count` butterflies between the lower and the upper half of one block.
// The halves never overlap, which lets the compiler do several butterflies at
// once, each lane with the very same operations.
void ButterflyRun(const float* __restrict wrs, const float* __restrict wis, float* __restrict lowRe,
                  float* __restrict lowIm, float* __restrict highRe, float* __restrict highIm, long count)
{
    for (long m = 0; m < count; ++m)
        Butterfly(wrs[m], wis[m], lowRe[m], lowIm[m], highRe[m], highIm[m]);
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
        Butterfly(wrs[0], wis[0], real[i], imag[i], real[i + 1], imag[i + 1]);
    if (n < 4)
        return;
    for (long i = 0; i < n; i += 4) {
        Butterfly(wrs[1], wis[1], real[i], imag[i], real[i + 2], imag[i + 2]);
        Butterfly(wrs[2], wis[2], real[i + 1], imag[i + 1], real[i + 3], imag[i + 3]);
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

// Frames side by side: kLanes frames go through the transform together, lane
// l of every point holding frame l's value, so every butterfly of every stage
// is one run of kLanes independent butterflies with the same factor (no
// shuffling, whatever the stage). The frame size is at most kLargestSideBySide
// points.
//
// Why every instruction set gives the plain transform's bits: each lane of a
// vector instruction performs the same IEEE 754 operation as the scalar
// instruction it stands for (float -> double, which is exact; double
// multiply, add and subtract, correctly rounded to nearest; double -> float,
// correctly rounded), on the same operands in the same order, as Butterfly
// writes them. The compiler may not reorder them (no fast-math) nor contract
// a multiply and an add into one fused operation (-ffp-contract=off, and the
// AVX2 set below does not even hold the fused instructions). The one liberty
// it takes it takes in the plain code as well: a sum of two floats formed in
// double and rounded to float becomes one float addition, the same float
// (double has more than 2 x 24 + 2 bits, so rounding twice is innocuous).
// A frame's butterflies meet the same values in the same stage order as in
// FFTAudio; other lanes are other frames, and the lanes past the last frame
// are zeros whose results are dropped.
constexpr long kLanes = kFftFramesAtOnce;
constexpr long kLargestSideBySide = 512;

struct LanePoints {
    alignas(64) float re[kLargestSideBySide * kLanes];
    alignas(64) float im[kLargestSideBySide * kLanes];
};

// The frames' samples in bit-reversed order, lane by lane.
TOVIK_ALWAYS_INLINE void LoadLanes(long n, uint8_t bits, const s_wFrame* frames, long count, LanePoints& points)
{
    const uint16_t* reversal = n == 512 ? EngineReversal() : nullptr;
    for (long k = 0; k < n; ++k) {
        const long from = reversal != nullptr ? reversal[k] : ReverseBits(k, bits);
        float* lanes = points.re + k * kLanes;
        for (long l = 0; l < kLanes; ++l)
            lanes[l] = l < count ? frames[l].signal[from] : 0.0f;
    }
    std::memset(points.im, 0, static_cast<size_t>(n * kLanes) * sizeof(float));
}

TOVIK_ALWAYS_INLINE void StoreLanes(long n, const LanePoints& points, const s_wFrame* frames, long count)
{
    for (long l = 0; l < count; ++l) {
        for (long k = 0; k < n; ++k) {
            frames[l].real[k] = points.re[k * kLanes + l];
            frames[l].imag[k] = points.im[k * kLanes + l];
        }
    }
}

// The operations on one point's kLanes lanes, as the compiler makes them
// from the scalar code for the instruction set it compiles for.
struct PlainLanes {
    // The butterflies of points low and high in every lane, with one factor.
    TOVIK_ALWAYS_INLINE static void Butterflies(double wr, double wi, float* __restrict lowRe, float* __restrict lowIm,
                                                float* __restrict highRe, float* __restrict highIm)
    {
        for (long l = 0; l < kLanes; ++l)
            Butterfly(wr, wi, lowRe[l], lowIm[l], highRe[l], highIm[l]);
    }

    // |X|^2 of every lane, in place of the real parts.
    TOVIK_ALWAYS_INLINE static void Powers(float* __restrict re, const float* __restrict im)
    {
        for (long l = 0; l < kLanes; ++l)
            re[l] = PowerOf(re[l], im[l]);
    }
};

// |X[k]|^2 of bins 0..n/2-1 of every lane (in place of the real parts), then
// each frame's row of them.
template <typename Lanes>
TOVIK_ALWAYS_INLINE void StorePowers(long n, LanePoints& points, float* const* powers, long count)
{
    for (long k = 0; k < n / 2; ++k)
        Lanes::Powers(points.re + k * kLanes, points.im + k * kLanes);
    for (long l = 0; l < count; ++l) {
        for (long k = 0; k < n / 2; ++k)
            powers[l][k] = points.re[k * kLanes + l];
    }
}

template <typename Lanes> TOVIK_ALWAYS_INLINE void RunLaneStages(long n, const StageTables& tables, LanePoints& points)
{
    for (long block = 2; block <= n; block *= 2) {
        const long half = block / 2;
        const float* wrs = tables.wr + half - 1;
        const float* wis = tables.wi + half - 1;
        for (long i = 0; i < n; i += block) {
            for (long m = 0; m < half; ++m) {
                const long low = (i + m) * kLanes;
                const long high = low + half * kLanes;
                Lanes::Butterflies(wrs[m], wis[m], points.re + low, points.im + low, points.re + high,
                                   points.im + high);
            }
        }
    }
}

// Up to kLanes frames of n = 2^bits points (2 <= n <= kLargestSideBySide):
// their spectra into the frames' real and imag, or with `powers`, only the
// power spectra into those.
template <typename Lanes = PlainLanes>
TOVIK_ALWAYS_INLINE void TransformSideBySide(long n, uint8_t bits, const StageTables& tables, const s_wFrame* frames,
                                             long count, float* const* powers)
{
    LanePoints points; // 64 KiB on the stack, every value written before it is read
    LoadLanes(n, bits, frames, count, points);
    RunLaneStages<Lanes>(n, tables, points);
    if (powers != nullptr)
        StorePowers<Lanes>(n, points, powers, count);
    else
        StoreLanes(n, points, frames, count);
}

void SideBySideBaseline(long n, uint8_t bits, const StageTables& tables, const s_wFrame* frames, long count,
                        float* const* powers)
{
    TransformSideBySide(n, bits, tables, frames, count, powers);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void SideBySideAvx2(long n, uint8_t bits, const StageTables& tables,
                                                    const s_wFrame* frames, long count, float* const* powers)
{
    TransformSideBySide(n, bits, tables, frames, count, powers);
}

#if defined(__clang__)
#define TOVIK_FFT_AVX512 __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw")))
#else
#define TOVIK_FFT_AVX512 __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,prefer-vector-width=512")))
#endif
TOVIK_FFT_AVX512 void SideBySideAvx512(long n, uint8_t bits, const StageTables& tables, const s_wFrame* frames,
                                       long count, float* const* powers)
{
    TransformSideBySide(n, bits, tables, frames, count, powers);
}
#elif defined(__aarch64__)
// The lanes in Advanced SIMD registers, written out: 4 floats or 2 doubles
// a register. Each lane does Butterfly's and PowerOf's operations on the
// same operands in the same order: FCVTL (single to double, exact), FMUL,
// FADD and FSUB in double (correctly rounded), FCVTN (double to single,
// rounded to nearest: the FPCR's mode, which nothing here changes). Every
// multiply stays apart from the addition after it, as in the plain code:
// the intrinsics are plain operators to the compiler, and -ffp-contract=off
// keeps it from fusing them. Butterfly's sums of two floats formed in
// double and rounded to float are single additions here, the same floats
// (the liberty the compiler takes in the plain code too, see above).
struct NeonLanes {
    // The rotated point t = w * x of two lanes: its real and imaginary parts.
    static float64x2_t RotatedReal(float64x2_t wr, float64x2_t wi, float64x2_t r, float64x2_t im)
    {
        return vsubq_f64(vmulq_f64(wr, r), vmulq_f64(wi, im));
    }
    static float64x2_t RotatedImag(float64x2_t wr, float64x2_t wi, float64x2_t r, float64x2_t im)
    {
        return vaddq_f64(vmulq_f64(wi, r), vmulq_f64(wr, im));
    }

    static void Butterflies(double wr, double wi, float* __restrict lowRe, float* __restrict lowIm,
                            float* __restrict highRe, float* __restrict highIm)
    {
        const float64x2_t wr2 = vdupq_n_f64(wr);
        const float64x2_t wi2 = vdupq_n_f64(wi);
        for (long l = 0; l < kLanes; l += 4) {
            const float32x4_t hr = vld1q_f32(highRe + l);
            const float32x4_t hi = vld1q_f32(highIm + l);
            const float64x2_t rLow = vcvt_f64_f32(vget_low_f32(hr));
            const float64x2_t iLow = vcvt_f64_f32(vget_low_f32(hi));
            const float64x2_t rHigh = vcvt_high_f64_f32(hr);
            const float64x2_t iHigh = vcvt_high_f64_f32(hi);
            const float32x4_t tr =
                vcvt_high_f32_f64(vcvt_f32_f64(RotatedReal(wr2, wi2, rLow, iLow)), RotatedReal(wr2, wi2, rHigh, iHigh));
            const float32x4_t ti =
                vcvt_high_f32_f64(vcvt_f32_f64(RotatedImag(wr2, wi2, rLow, iLow)), RotatedImag(wr2, wi2, rHigh, iHigh));
            const float32x4_t lr = vld1q_f32(lowRe + l);
            const float32x4_t li = vld1q_f32(lowIm + l);
            vst1q_f32(highRe + l, vsubq_f32(lr, tr));
            vst1q_f32(highIm + l, vsubq_f32(li, ti));
            vst1q_f32(lowRe + l, vaddq_f32(lr, tr));
            vst1q_f32(lowIm + l, vaddq_f32(li, ti));
        }
    }

    // r*r + i*i of two lanes in double.
    static float64x2_t SquareSum(float64x2_t r, float64x2_t i) { return vaddq_f64(vmulq_f64(r, r), vmulq_f64(i, i)); }

    static void Powers(float* __restrict re, const float* __restrict im)
    {
        for (long l = 0; l < kLanes; l += 4) {
            const float32x4_t r = vld1q_f32(re + l);
            const float32x4_t i = vld1q_f32(im + l);
            const float64x2_t low = SquareSum(vcvt_f64_f32(vget_low_f32(r)), vcvt_f64_f32(vget_low_f32(i)));
            const float64x2_t high = SquareSum(vcvt_high_f64_f32(r), vcvt_high_f64_f32(i));
            vst1q_f32(re + l, vcvt_high_f32_f64(vcvt_f32_f64(low), high));
        }
    }
};

void SideBySideNeon(long n, uint8_t bits, const StageTables& tables, const s_wFrame* frames, long count,
                    float* const* powers)
{
    TransformSideBySide<NeonLanes>(n, bits, tables, frames, count, powers);
}
#endif

void SideBySide(FftKernel kernel, long n, uint8_t bits, const StageTables& tables, const s_wFrame* frames, long count,
                float* const* powers)
{
    switch (kernel) {
#if defined(__x86_64__)
    case FftKernel::SideBySideAvx512:
        SideBySideAvx512(n, bits, tables, frames, count, powers);
        return;
    case FftKernel::SideBySideAvx2:
        SideBySideAvx2(n, bits, tables, frames, count, powers);
        return;
#elif defined(__aarch64__)
    case FftKernel::SideBySideNeon:
        SideBySideNeon(n, bits, tables, frames, count, powers);
        return;
#endif
    default:
        SideBySideBaseline(n, bits, tables, frames, count, powers);
        return;
    }
}

bool TakesSideBySide(FftKernel kernel, long n)
{
    const uint8_t bits = NumberOfBitsNeeded(n);
    return kernel != FftKernel::Plain && FFT_KernelAvailable(kernel) && n >= 2 && n <= kLargestSideBySide
        && n == (1L << bits);
}

// The frames kLanes at a time (their spectra, or with `powers` their power
// spectra).
void RunSideBySide(FftKernel kernel, const s_wFrame* frames, uint32_t count, long n, float* const* powers)
{
    const uint8_t bits = NumberOfBitsNeeded(n);
    const StageTables& tables = TablesFor(bits);
    for (uint32_t first = 0; first < count; first += kLanes) {
        const long lanes = count - first < kLanes ? static_cast<long>(count - first) : kLanes;
        SideBySide(kernel, n, bits, tables, frames + first, lanes, powers != nullptr ? powers + first : nullptr);
    }
}

} // namespace

bool FFT_KernelAvailable(FftKernel kernel)
{
    switch (kernel) {
    case FftKernel::Plain:
    case FftKernel::SideBySide:
        return true;
    case FftKernel::SideBySideAvx2:
        return Processor_Runs(VectorUnits::Avx2);
    case FftKernel::SideBySideAvx512:
        return Processor_Runs(VectorUnits::Avx512);
    case FftKernel::SideBySideNeon:
        return Processor_Runs(VectorUnits::AdvancedSimd);
    }
    return false;
}

FftKernel FFT_ChosenKernel()
{
    switch (Processor_VectorUnits()) {
    case VectorUnits::Avx512:
        return FftKernel::SideBySideAvx512;
    case VectorUnits::Avx2:
        return FftKernel::SideBySideAvx2;
    case VectorUnits::AdvancedSimd:
        return FftKernel::SideBySideNeon;
    case VectorUnits::Baseline:
        break;
    }
    return FftKernel::SideBySide;
}

void FFTAudioFrames(const s_wFrame* frames, uint32_t count, long n)
{
    FFTAudioFramesWith(FFT_ChosenKernel(), frames, count, n);
}

void FFTAudioFramesWith(FftKernel kernel, const s_wFrame* frames, uint32_t count, long n)
{
    if (TakesSideBySide(kernel, n)) {
        RunSideBySide(kernel, frames, count, n, nullptr);
        return;
    }
    for (uint32_t f = 0; f < count; ++f)
        FFTAudio(n, frames[f].signal, frames[f].real, frames[f].imag);
}

void FFTPowerFrames(const s_wFrame* frames, float* const* powers, uint32_t count, long n)
{
    FFTPowerFramesWith(FFT_ChosenKernel(), frames, powers, count, n);
}

void FFTPowerFramesWith(FftKernel kernel, const s_wFrame* frames, float* const* powers, uint32_t count, long n)
{
    if (TakesSideBySide(kernel, n)) {
        RunSideBySide(kernel, frames, count, n, powers);
        return;
    }
    std::vector<float> real(static_cast<size_t>(n)), imag(static_cast<size_t>(n));
    for (uint32_t f = 0; f < count; ++f) {
        FFTAudio(n, frames[f].signal, real.data(), imag.data());
        for (long k = 0; k < n / 2; ++k)
            powers[f][k] = PowerOf(real[static_cast<size_t>(k)], imag[static_cast<size_t>(k)]);
    }
}

namespace {

// cos(j x pi x c_i) of the cepstrum's 13 x 13 sum, made once with the very
// arguments the sum would form; row j holds the 13 coefficients' factors of
// term j (and zeros up to a row of 16).
constexpr long kCepstrumLanes = 16;

struct CosineTable {
    double values[13][kCepstrumLanes];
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
        for (long j = 0; j < 13; ++j)
            for (long i = 0; i < 13; ++i)
                t.values[j][i] = IdctCosine(13, i, j);
        return t;
    }();
    return table;
}

// The 13 coefficients' sums side by side: each still adds its terms in the
// order j = 0..12, with the same products, so each keeps its bits; the sums
// no longer wait on one another.
void Cepstrum13Of(const float* in, float* out)
{
    const CosineTable& table = Cepstrum13();
    float sums[kCepstrumLanes] = {};
    for (long j = 0; j < 13; ++j) {
        const double x = in[j];
        for (long i = 0; i < kCepstrumLanes; ++i)
            sums[i] = static_cast<float>(table.values[j][i] * x + static_cast<double>(sums[i]));
    }
    for (long i = 0; i < 13; ++i)
        out[i] = static_cast<float>(static_cast<double>(sums[i]) * (2.0 / 13.0));
}

} // namespace

void iDCT(long count, const float* in, float* out)
{
    if (count == 13) {
        Cepstrum13Of(in, out);
        return;
    }
    for (long i = 0; i < count; ++i)
        out[i] = 0.0f;
    for (long i = 0; i < count; ++i) {
        for (long j = 0; j < count; ++j)
            out[i] =
                static_cast<float>(IdctCosine(count, i, j) * static_cast<double>(in[j]) + static_cast<double>(out[i]));
        out[i] = static_cast<float>(static_cast<double>(out[i]) * (2.0 / static_cast<double>(count)));
    }
}
