// Every way of computing the spectra and the power spectra of many frames
// that this processor can run, bit for bit against FFTAudio frame after
// frame: on the windowed frames of every bundled recording, on random frames
// of every size the lanes take, on frames of extreme and non-finite values,
// and for frame counts that fill the lanes partly. FFTAudio itself is checked
// against a transcription of the transform's rule; planted wrong variants
// (products in single precision) show that the comparisons catch a
// difference of one rounding.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine-shell/WavInput.h"
#include "engine/Analysis.h"
#include "engine/Records.h"
#include "transform/FFT.h"

namespace {

// Frames of n points, owned by the test, with their spectra.
struct Frames {
    long n;
    std::vector<std::vector<float>> signal, real, imag;
    std::vector<s_wFrame> records;

    Frames(long size, std::vector<std::vector<float>> signals) : n(size), signal(std::move(signals))
    {
        real.assign(signal.size(), std::vector<float>(static_cast<size_t>(n), 99.0f));
        imag = real;
        for (size_t f = 0; f < signal.size(); ++f)
            records.push_back({signal[f].data(), real[f].data(), imag[f].data()});
    }
    uint32_t count() const { return static_cast<uint32_t>(records.size()); }
};

struct Random {
    unsigned state;
    unsigned Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float Uniform() { return static_cast<float>(Next() % 2000001) / 1000000.0f - 1.0f; }
    // Any sign, any exponent from 2^-60 to 2^60.
    float Wide() { return std::ldexp(Uniform(), static_cast<int>(Next() % 121) - 60); }
};

bool SameBits(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true; // a NaN's payload is not part of the result
    return std::memcmp(&a, &b, sizeof a) == 0;
}

float Power(float re, float im)
{
    return static_cast<float>(double {re} * double {re} + double {im} * double {im});
}

// Points where the kernel's spectra differ from FFTAudio's, frame by frame,
// and bins where its power spectra differ from those of FFTAudio's spectra.
size_t Mismatches(FftKernel kernel, const std::vector<std::vector<float>>& signals, long n,
                  std::string* first = nullptr)
{
    Frames frames(n, signals);
    FFTAudioFramesWith(kernel, frames.records.data(), frames.count(), n);
    std::vector<std::vector<float>> powers(signals.size(), std::vector<float>(static_cast<size_t>(n / 2), 99.0f));
    std::vector<float*> powerRows;
    for (auto& row : powers)
        powerRows.push_back(row.data());
    FFTPowerFramesWith(kernel, frames.records.data(), powerRows.data(), frames.count(), n);
    size_t count = 0;
    auto mismatch = [&](const std::string& what, size_t f, long k) {
        if (count == 0 && first != nullptr)
            *first = what + ", n " + std::to_string(n) + ", frame " + std::to_string(f) + ", bin " + std::to_string(k);
        ++count;
    };
    std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    for (size_t f = 0; f < signals.size(); ++f) {
        FFTAudio(n, signals[f].data(), re.data(), im.data());
        for (long k = 0; k < n; ++k) {
            const auto i = static_cast<size_t>(k);
            if (!SameBits(frames.real[f][i], re[i]) || !SameBits(frames.imag[f][i], im[i]))
                mismatch("spectrum", f, k);
            if (k < n / 2 && !SameBits(powers[f][i], Power(re[i], im[i])))
                mismatch("power", f, k);
        }
    }
    return count;
}

// The windowed frames of every bundled recording, as the analysis makes them.
std::vector<std::vector<float>> RecordingFrames()
{
    std::vector<std::vector<float>> frames;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SAMPLES_DIR)) {
        if (entry.path().extension() != ".wav")
            continue;
        WavRecording recording;
        if (WavFile_CheckFormat(entry.path().c_str(), recording) != -1)
            continue;
        s_wSamples samples {};
        WavFile_TakeRecording(recording, &samples);
        if (WavFile_AllocateWindows(512, &samples)) {
            WavFile_MakeWindows(recording, 512, &samples);
            for (uint32_t f = 0; f < samples.frame_count; ++f)
                frames.emplace_back(samples.frames[f].signal, samples.frames[f].signal + 512);
        }
        WavFile_DeleteWindows(&samples);
    }
    return frames;
}

template <typename Value> std::vector<std::vector<float>> MakeFrames(size_t count, long n, Value value)
{
    std::vector<std::vector<float>> frames(count, std::vector<float>(static_cast<size_t>(n)));
    for (auto& frame : frames)
        for (float& v : frame)
            v = value();
    return frames;
}

const struct {
    FftKernel kernel;
    const char* name;
} kKernels[] = {
    {FftKernel::Plain, "frame after frame"},
    {FftKernel::SideBySide, "side by side, plain instruction set"},
    {FftKernel::SideBySideAvx2, "side by side, AVX2"},
    {FftKernel::SideBySideAvx512, "side by side, AVX-512"},
    {FftKernel::SideBySideNeon, "side by side, Advanced SIMD"},
};

// The kernel's name in letters and digits, for the test's name.
std::string KernelTestName(const testing::TestParamInfo<size_t>& kernel)
{
    std::string name;
    for (const char* c = kKernels[kernel.param].name; *c != 0; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

// One kernel of the table; skipped where this processor cannot run it.
class EveryFftKernel : public testing::TestWithParam<size_t> { };

TEST_P(EveryFftKernel, GivesFFTAudiosBitsOnRecordedFrames)
{
    const auto& k = kKernels[GetParam()];
    if (!FFT_KernelAvailable(k.kernel))
        GTEST_SKIP() << "kernel " << k.name << ": not on this processor";
    const auto recorded = RecordingFrames();
    ASSERT_GE(recorded.size(), 500u);
    std::string first;
    EXPECT_EQ(Mismatches(k.kernel, recorded, 512, &first), 0u) << k.name << ": " << first;
    std::printf("kernel %s: %zu recorded frames, same bits\n", k.name, recorded.size());
}

INSTANTIATE_TEST_SUITE_P(FftKernels, EveryFftKernel, testing::Range<size_t>(0, std::size(kKernels)), KernelTestName);

// The transform takes a side-by-side kernel wherever it runs: the widest
// this processor has (on 64-bit Arm always Advanced SIMD).
TEST(FftKernels, TheChosenKernelRunsHereAndTakesFramesSideBySide)
{
    EXPECT_TRUE(FFT_KernelAvailable(FFT_ChosenKernel()));
    EXPECT_NE(FFT_ChosenKernel(), FftKernel::Plain);
#if defined(__aarch64__)
    EXPECT_EQ(FFT_ChosenKernel(), FftKernel::SideBySideNeon);
#endif
}

// Every size, frame counts that fill the lanes partly, once or more, and
// values of any magnitude.
TEST(FftKernels, EveryKernelHereGivesFFTAudiosBitsOnRandomFrames)
{
    Random random {7};
    for (const auto& k : kKernels) {
        if (!FFT_KernelAvailable(k.kernel))
            continue;
        for (long n = 1; n <= 1024; n *= 2) {
            for (size_t count : {1u, 5u, 16u, 17u, 40u}) {
                std::string first;
                const auto uniform = MakeFrames(count, n, [&random] { return random.Uniform(); });
                const auto wide = MakeFrames(count, n, [&random] { return random.Wide(); });
                EXPECT_EQ(Mismatches(k.kernel, uniform, n, &first), 0u) << k.name << ", uniform: " << first;
                EXPECT_EQ(Mismatches(k.kernel, wide, n, &first), 0u) << k.name << ", wide: " << first;
            }
        }
    }
}

// Values where a different operation or order would show at once: zeros of
// both signs, subnormals, the largest floats (whose sums overflow), an
// infinity and a NaN in some frames only (the other lanes must not notice).
TEST(FftKernels, EveryKernelHereGivesFFTAudiosBitsOnExtremeValues)
{
    const float specials[] = {0.0f,
                              -0.0f,
                              std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min() * 3.0f,
                              std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(),
                              1.0f,
                              -1.0f,
                              1e-30f};
    Random random {11};
    auto frames = MakeFrames(
        20, 512, [&random, &specials] { return specials[random.Next() % (sizeof specials / sizeof specials[0])]; });
    frames[3][100] = std::numeric_limits<float>::infinity();
    frames[9][7] = -std::numeric_limits<float>::infinity();
    frames[12][0] = std::numeric_limits<float>::quiet_NaN();
    frames.push_back(std::vector<float>(512, 0.0f));
    frames.push_back(std::vector<float>(512, -0.0f));
    for (const auto& k : kKernels) {
        if (!FFT_KernelAvailable(k.kernel))
            continue;
        std::string first;
        EXPECT_EQ(Mismatches(k.kernel, frames, 512, &first), 0u) << k.name << ": " << first;
    }
}

TEST(FftKernels, NoFramesLeavesEverythingAlone)
{
    // A frame beside the zero asked for: neither its spectrum nor its power
    // may be touched, and no pointer is followed (null for the transform).
    const std::vector<float> signal(512, 0.25f);
    std::vector<float> real(512, 7.0f), imag(512, -7.0f), power(256, 3.0f);
    const s_wFrame frame {const_cast<float*>(signal.data()), real.data(), imag.data()};
    float* powers[] = {power.data()};
    for (const auto& k : kKernels) {
        FFTAudioFramesWith(k.kernel, nullptr, 0, 512);
        FFTAudioFramesWith(k.kernel, &frame, 0, 512);
        FFTPowerFramesWith(k.kernel, &frame, powers, 0, 512);
        EXPECT_EQ(real, std::vector<float>(512, 7.0f)) << k.name;
        EXPECT_EQ(imag, std::vector<float>(512, -7.0f)) << k.name;
        EXPECT_EQ(power, std::vector<float>(256, 3.0f)) << k.name;
        EXPECT_EQ(signal, std::vector<float>(512, 0.25f)) << k.name;
    }
}

// The transform's rule, written out once more: bit-reversed copy, then per
// stage of block size b the rotation step from delta = 6.283185 / b and the
// factors by the recurrence from 1, restarted at every block; every product
// and sum formed in double and rounded to single where it is stored. With
// `singleProducts`, the rotated point's products are formed in single
// precision, a slip that changes one rounding.
void RuleTransform(long n, const float* src, float* re, float* im, bool singleProducts)
{
    const uint8_t bits = NumberOfBitsNeeded(n);
    for (long i = 0; i < n; ++i) {
        re[ReverseBits(i, bits)] = src[i];
        im[i] = 0.0f;
    }
    for (long block = 2; block <= n; block *= 2) {
        const float delta = static_cast<float>(6.283185 / static_cast<double>(block));
        const float s = static_cast<float>(std::sin(static_cast<double>(delta) / 2.0));
        const double alpha = static_cast<float>(2.0 * static_cast<double>(s) * static_cast<double>(s));
        const double beta = static_cast<float>(std::sin(static_cast<double>(delta)));
        for (long i = 0; i < n; i += block) {
            float wr = 1.0f, wi = 0.0f;
            for (long m = 0; m < block / 2; ++m) {
                const long k = i + m, kk = k + block / 2;
                const double r = re[kk], q = im[kk];
                const float tr =
                    singleProducts ? wr * re[kk] - wi * im[kk] : static_cast<float>(double {wr} * r - double {wi} * q);
                const float ti = static_cast<float>(double {wi} * r + double {wr} * q);
                re[kk] = static_cast<float>(double {re[k]} - double {tr});
                im[kk] = static_cast<float>(double {im[k]} - double {ti});
                re[k] = static_cast<float>(double {re[k]} + double {tr});
                im[k] = static_cast<float>(double {im[k]} + double {ti});
                const double owr = wr, owi = wi;
                const float t = static_cast<float>(alpha * owr + beta * owi);
                wi = static_cast<float>(owi - (alpha * owi - beta * owr));
                wr = static_cast<float>(owr - double {t});
            }
        }
    }
}

// Bins where RuleTransform differs from FFTAudio over the frames.
size_t RuleMismatches(const std::vector<std::vector<float>>& frames, long n, bool singleProducts)
{
    size_t count = 0;
    std::vector<float> re(static_cast<size_t>(n)), im(re), ruleRe(re), ruleIm(re);
    for (const auto& frame : frames) {
        FFTAudio(n, frame.data(), re.data(), im.data());
        RuleTransform(n, frame.data(), ruleRe.data(), ruleIm.data(), singleProducts);
        for (size_t i = 0; i < re.size(); ++i)
            count += !SameBits(re[i], ruleRe[i]) || !SameBits(im[i], ruleIm[i]);
    }
    return count;
}

TEST(FftKernels, FFTAudioFollowsTheRuleAndAPlantedSinglePrecisionVariantIsCaught)
{
    const auto recorded = RecordingFrames();
    Random random {3};
    const auto wide = MakeFrames(50, 512, [&random] { return random.Wide(); });
    EXPECT_EQ(RuleMismatches(recorded, 512, false), 0u);
    EXPECT_EQ(RuleMismatches(wide, 512, false), 0u);
    EXPECT_GT(RuleMismatches(recorded, 512, true), 0u);
    EXPECT_GT(RuleMismatches(wide, 512, true), 0u);
}

TEST(FftKernels, APlantedSinglePrecisionPowerIsCaught)
{
    const auto recorded = RecordingFrames();
    std::vector<float> powers(256), re(512), im(512);
    size_t wrong = 0, differ = 0;
    for (const auto& frame : recorded) {
        const s_wFrame record {const_cast<float*>(frame.data()), nullptr, nullptr};
        float* row = powers.data();
        FFTPowerFrames(&record, &row, 1, 512);
        FFTAudio(512, frame.data(), re.data(), im.data());
        for (size_t k = 0; k < 256; ++k) {
            wrong += !SameBits(powers[k], Power(re[k], im[k]));
            differ += !SameBits(powers[k], re[k] * re[k] + im[k] * im[k]);
        }
    }
    EXPECT_EQ(wrong, 0u); // the engine's own entry point, with the kernel chosen here
    EXPECT_GT(differ, 0u);
}

} // namespace
