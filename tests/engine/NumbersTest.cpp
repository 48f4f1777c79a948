// The engine's numeric routines against the values its arithmetic rules give.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/Analysis.h"
#include "engine/Dtw.h"
#include "engine/FeatureFile.h"
#include "engine/Functions.h"
#include "engine-shell/FileName.h"
#include "transform/FFT.h"
#include "tests/engine/WholeMatrixDtw.h"

using enginetest::WholeMatrixDtw;

namespace {

// The window is 0.54 - 0.46*cos(2*pi*k/period), divided by the period and not by period - 1. Hence
// the peak falls exactly on index 256 of 512 and index 1 equals index 511; a divisor of 511 would
// break both.
TEST(WindowPonder, PeriodicHammingValuesForPeriod512)
{
    EXPECT_EQ(WindowPonder(0, 512), 0.08f);
    EXPECT_NEAR(WindowPonder(1, 512), 0.0800346f, 1e-7);
    EXPECT_EQ(WindowPonder(1, 512), WindowPonder(511, 512));
    EXPECT_EQ(WindowPonder(128, 512), 0.54f);
    EXPECT_EQ(WindowPonder(256, 512), 1.0f);
}

TEST(WindowPonder, EdgeAndCentreForEveryPeriod)
{
    for (unsigned long b : {2ul, 8ul, 10ul, 90ul, 91ul, 256ul, 512ul, 1024ul}) {
        SCOPED_TRACE(b);
        EXPECT_EQ(WindowPonder(0, b), 0.08f);
        // An odd period has no index at its middle: for 91, b / 2 is 45 and falls just short of
        // the peak, so the centre is checked for even periods only.
        if (b % 2 == 0) {
            EXPECT_EQ(WindowPonder(b / 2, b), 1.0f);
        }
    }
}

TEST(WindowPonder, EightBinFilterShape)
{
    // Index 1 gives 0.54 - 0.46*cos(pi/4) = 0.2147, and index 7 mirrors it. The first mel filter
    // below covers bins 0 to 7 and has these same weights.
    const float expected[8] = {0.08f, 0.214731f, 0.54f, 0.865269f, 1.0f, 0.865269f, 0.54f, 0.214731f};
    for (unsigned long k = 0; k < 8; ++k)
        EXPECT_NEAR(WindowPonder(k, 8), expected[k], 1e-6) << k;
}

TEST(MelScale, KnownValues)
{
    EXPECT_EQ(FrequencyToMel(0.0f), 0.0f);
    EXPECT_EQ(FrequencyToMel(700.0f), 781.18396f);
    EXPECT_EQ(FrequencyToMel(1000.0f), 999.99982f);
    EXPECT_EQ(FrequencyToMel(11025.0f), 3176.3638f);
    EXPECT_EQ(MelToFrequency(0.0f), 0.0f);
    // The exact comparison asks that the trip to mels and back return the same float, not merely a
    // near one.
    EXPECT_EQ(MelToFrequency(FrequencyToMel(11025.0f)), 11025.0f);
}

TEST(MelScale, UsesDoublePrecisionLogarithm)
{
    // The single-precision log10 would give a neighbouring float for some inputs;
    // the rule is the double one rounded once.
    for (float f : {123.0f, 347.0f, 4540.8f, 8887.0f}) {
        const float expected = static_cast<float>(2595.037 * std::log10(1.0 + static_cast<double>(f) / 700.0));
        EXPECT_EQ(FrequencyToMel(f), expected) << f;
    }
}

// Mel edges rounded to two decimals, and the half-open bin range [first, last) that carries
// non-zero weights.
struct FilterRow {
    float melFrom, melTo;
    unsigned first, last;
};

TEST(FilterBank, ThirteenFiltersAt22050Hz)
{
    // The filters are evenly spaced in mels: one step is 3176.36 / 14 = 226.88 and filter i runs
    // from step i to step i + 2, so a filter ends where the one two places on begins. Edges become
    // bins by truncation: 226.88 mel is about 156 Hz, and at 22050 / 512 = 43.07 Hz per bin that
    // is 3.6, hence bin 3.
    const FilterRow table[13] = {
        {0.00f, 453.77f, 0, 8},         {226.88f, 680.65f, 3, 13},      {453.77f, 907.53f, 8, 20},
        {680.65f, 1134.42f, 13, 28},    {907.53f, 1361.30f, 20, 38},    {1134.42f, 1588.18f, 28, 50},
        {1361.30f, 1815.07f, 38, 65},   {1588.18f, 2041.95f, 50, 83},   {1815.07f, 2268.83f, 65, 105},
        {2041.95f, 2495.71f, 83, 132},  {2268.83f, 2722.60f, 105, 165}, {2495.71f, 2949.48f, 132, 206},
        {2722.60f, 3176.36f, 165, 256},
    };
    s_wSamples samples {};
    samples.sample_rate = 22050;
    samples.sample_count = 0;
    // The filters are written and read through samples from here until WavFile_DeleteWindows, so a
    // failed allocation has to end the test at once.
    ASSERT_TRUE(WavFile_AllocateWindows(512, &samples));
    WavFile_MakeFilters(512, &samples);
    for (unsigned i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        const s_wFilter& filter = samples.filters[i];
        // Rounding the table to two decimals costs up to 0.005, which the tolerance covers; the
        // outermost edges are compared exactly after the loop.
        EXPECT_NEAR(filter.mel_start, table[i].melFrom, 0.006);
        EXPECT_NEAR(filter.mel_end, table[i].melTo, 0.006);
        for (unsigned k = 0; k < 256; ++k) {
            // The window is stretched over the filter's own width and counted from its first bin.
            // Filter 1 covers bins 3 to 12, so its period is 10: weight 0.08 at bin 3 and the peak
            // of 1 at bin 8.
            const bool inside = k >= table[i].first && k < table[i].last;
            if (inside)
                EXPECT_EQ(filter.weights[k], WindowPonder(k - table[i].first, table[i].last - table[i].first)) << k;
            else
                EXPECT_EQ(filter.weights[k], 0.0f) << k;
        }
    }
    EXPECT_EQ(samples.filters[0].mel_start, 0.0f);
    EXPECT_EQ(samples.filters[12].mel_end, FrequencyToMel(11025.0f));
    EXPECT_NEAR(samples.filters[0].mel_end, 453.7663f, 1e-4);
    WavFile_DeleteWindows(&samples);
}

TEST(Idct, ImpulseAtZeroIsNotHalved)
{
    // The remaining elements are zero. With out[i] = 2/N * sum of in[j]*cos(pi*j*(i + 0.5)/N),
    // term 0 adds 2/13 = 0.1538462 to each output; a variant that halves this term would give
    // 0.0769.
    float in[13] = {1.0f};
    float out[13];
    iDCT(13, in, out);
    for (float v : out)
        EXPECT_NEAR(v, 0.1538462f, 1e-7);
}

TEST(Idct, ImpulseAtOneFollowsTheCosine)
{
    float in[13] = {0.0f, 1.0f};
    float out[13];
    iDCT(13, in, out);
    EXPECT_NEAR(out[0], 0.152724f, 1e-6);
    // The angle here is pi*6.5/13, a right angle, so the middle output vanishes and the two ends
    // mirror each other with opposite signs.
    EXPECT_NEAR(out[6], 0.0f, 1e-7);
    EXPECT_NEAR(out[12], -0.152724f, 1e-6);
}

TEST(Idct, ConstantInput)
{
    float in[13];
    for (float& v : in)
        v = 1.0f;
    float out[13];
    iDCT(13, in, out);
    EXPECT_NEAR(out[0], 1.348613f, 1e-6);
    EXPECT_NEAR(out[1], -0.342833f, 1e-6);
}

// For output 0 the angles stay between 0 and 12*pi/26, below a right angle, so the cosines are
// positive and the sum remains minus infinity. From output 1 on some cosines are negative, and
// adding infinities of both signs gives NaN.
TEST(Idct, MinusInfinityInputGivesInfiniteFirstAndNanRest)
{
    float in[13];
    for (float& v : in)
        v = -INFINITY;
    float out[13];
    iDCT(13, in, out);
    EXPECT_TRUE(std::isinf(out[0]) && out[0] < 0);
    for (int i = 1; i < 13; ++i)
        EXPECT_TRUE(std::isnan(out[i])) << i;
}

TEST(FftBits, NumberOfBitsNeeded)
{
    // A result of 0 is ambiguous: it is right for size 1, and it also answers sizes that are no
    // power of two, zero, negative or, like 131072, above 65536.
    const struct {
        long n;
        int bits;
    } cases[] = {
        {1, 0}, {2, 1}, {8, 3}, {512, 9}, {65536, 16}, {3, 0}, {0, 0}, {-512, 0}, {131072, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberOfBitsNeeded(c.n), c.bits) << c.n;
}

TEST(FftBits, ReverseBits)
{
    // The low three bits are mirrored: 3 is 011 and becomes 110, which is 6, and 6 goes back to 3.
    const long expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (long i = 0; i < 8; ++i)
        EXPECT_EQ(ReverseBits(i, 3), expected[i]);
    EXPECT_EQ(ReverseBits(0b1011, 2), 0b11); // bits above bits-1 are ignored
    EXPECT_EQ(ReverseBits(12345, 0), 0);
    EXPECT_EQ(ReverseBits(1, 9), 256);
}

TEST(Fft, OneAndTwoPoints)
{
    // The 9.0 placed in the imaginary outputs shows that the transform overwrites them even where
    // the result is zero.
    float one = 0.75f, re1, im1 = 9.0f;
    FFTAudio(1, &one, &re1, &im1);
    EXPECT_EQ(re1, 0.75f);
    EXPECT_EQ(im1, 0.0f);

    const float src[2] = {0.25f, 1.5f};
    float re[2], im[2] = {9.0f, 9.0f};
    EXPECT_EQ(FFTAudio(2, src, re, im), 1);
    EXPECT_EQ(re[0], 1.75f);
    EXPECT_EQ(re[1], -1.25f);
    EXPECT_EQ(im[0], 0.0f);
    EXPECT_EQ(im[1], 0.0f);
}

TEST(Fft, ConstantInputHasOnlyTheZeroBin)
{
    std::vector<float> src(512, 0.125f), re(512), im(512);
    FFTAudio(512, src.data(), re.data(), im.data());
    // The forward transform is not scaled by the size: 512 * 0.125 = 64.
    EXPECT_NEAR(re[0], 64.0f, 1e-4);
    for (int k = 1; k < 512; ++k) {
        EXPECT_NEAR(re[k], 0.0f, 1e-4) << k;
        EXPECT_NEAR(im[k], 0.0f, 1e-4) << k;
    }
}

// Five whole cycles fit the 512 samples, so a real wave splits between bin 5 and its mirror 512 -
// 5 = 507, with 512 / 2 = 256 in each. The sine fixes the sign convention: the opposite exponent
// would put -256 at bin 5 and +256 at bin 507.
TEST(Fft, CosineAndSineBinsWithPositiveExponent)
{
    std::vector<float> cosine(512), sine(512), re(512), im(512);
    for (int t = 0; t < 512; ++t) {
        cosine[t] = static_cast<float>(std::cos(2.0 * M_PI * 5.0 * t / 512.0));
        sine[t] = static_cast<float>(std::sin(2.0 * M_PI * 5.0 * t / 512.0));
    }
    FFTAudio(512, cosine.data(), re.data(), im.data());
    for (int k = 0; k < 512; ++k) {
        const float expected = (k == 5 || k == 507) ? 256.0f : 0.0f;
        EXPECT_NEAR(re[k], expected, 0.01) << k;
        EXPECT_NEAR(im[k], 0.0f, 0.01) << k;
    }
    FFTAudio(512, sine.data(), re.data(), im.data());
    EXPECT_NEAR(im[5], 256.0f, 0.01);
    EXPECT_NEAR(im[507], -256.0f, 0.01);
    for (int k = 0; k < 512; ++k) {
        EXPECT_NEAR(re[k], 0.0f, 0.01) << k;
        if (k != 5 && k != 507) {
            EXPECT_NEAR(im[k], 0.0f, 0.01) << k;
        }
    }
}

TEST(Fft, MatchesTheDirectSumOnNoise)
{
    std::vector<float> src(64), re(64), im(64);
    unsigned state = 12345;
    for (float& v : src) {
        state = state * 1103515245u + 12345u;
        // The values run from -1 to 1 in steps of 0.001, and the fixed seed repeats them on each
        // run.
        v = static_cast<float>((state >> 16) % 2001) / 1000.0f - 1.0f;
    }
    FFTAudio(64, src.data(), re.data(), im.data());
    for (int k = 0; k < 64; ++k) {
        double sr = 0, si = 0;
        for (int t = 0; t < 64; ++t) {
            sr += src[t] * std::cos(2.0 * M_PI * k * t / 64.0);
            si += src[t] * std::sin(2.0 * M_PI * k * t / 64.0);
        }
        EXPECT_NEAR(re[k], sr, 1e-4) << k;
        EXPECT_NEAR(im[k], si, 1e-4) << k;
    }
}

// The transform exactly as its rule reads: bit-reversed copy, then per block
// the rotation restarts at 1 and advances by the recurrence.
void RuleFft(long n, const float* src, float* re, float* im)
{
    // For n = 1 the width is 0, the single sample lands at index 0 and the block loop below does
    // not run.
    const uint8_t bits = NumberOfBitsNeeded(n);
    for (long i = 0; i < n; ++i) {
        re[ReverseBits(i, bits)] = src[i];
        im[ReverseBits(i, bits)] = 0.0f;
    }
    // half takes the old block before block doubles, so it stays equal to block / 2.
    for (long block = 2, half = 1; block <= n; half = block, block *= 2) {
        const float delta = static_cast<float>(6.283185 / static_cast<double>(block));
        const float s = static_cast<float>(std::sin(static_cast<double>(delta) / 2));
        // This equals 1 - cos(delta) but avoids the digits lost when subtracting nearly equal
        // numbers at small angles. For block 4, delta is 1.5708 and alpha and beta are both about
        // 1, so one step turns (1, 0) into (0, 1). The casts to float belong to the rule: dropping
        // one can change the last bits.
        const float alpha = static_cast<float>(2.0 * s * s);
        const float beta = static_cast<float>(std::sin(static_cast<double>(delta)));
        for (long i = 0; i < n; i += block) {
            float wr = 1.0f, wi = 0.0f;
            for (long m = 0; m < half; ++m) {
                const long k = i + m, kk = k + half;
                const float tr =
                    static_cast<float>(static_cast<double>(wr) * re[kk] - static_cast<double>(wi) * im[kk]);
                const float ti =
                    static_cast<float>(static_cast<double>(wi) * re[kk] + static_cast<double>(wr) * im[kk]);
                // The upper element goes first because it needs the old re[k] and im[k]; tr and ti
                // were taken before either half was overwritten.
                re[kk] = static_cast<float>(static_cast<double>(re[k]) - tr);
                im[kk] = static_cast<float>(static_cast<double>(im[k]) - ti);
                re[k] = static_cast<float>(static_cast<double>(re[k]) + tr);
                im[k] = static_cast<float>(static_cast<double>(im[k]) + ti);
                // t keeps the change of wr computed from the old wi. wi is then updated from the
                // old wr, and wr comes last; another order would mix old and new values.
                const float t = static_cast<float>(static_cast<double>(alpha) * wr + static_cast<double>(beta) * wi);
                wi = static_cast<float>(wi - (static_cast<double>(alpha) * wi - static_cast<double>(beta) * wr));
                wr = static_cast<float>(wr - static_cast<double>(t));
            }
        }
    }
}

TEST(Fft, SameBitsAsTheRuleForEverySize)
{
    unsigned state = 99;
    for (long n : {1L, 2L, 4L, 8L, 64L, 512L, 1024L, 4096L}) {
        std::vector<float> src(n), re(n), im(n), ruleRe(n), ruleIm(n);
        for (float& v : src) {
            state = state * 1664525u + 1013904223u;
            v = static_cast<float>(static_cast<int16_t>(state >> 16)) / 65535.0f;
        }
        FFTAudio(n, src.data(), re.data(), im.data());
        RuleFft(n, src.data(), ruleRe.data(), ruleIm.data());
        for (long k = 0; k < n; ++k) {
            // One differing rounding can spread to many bins, so the test stops at the first
            // mismatch.
            ASSERT_EQ(re[k], ruleRe[k]) << "n " << n << " bin " << k;
            ASSERT_EQ(im[k], ruleIm[k]) << "n " << n << " bin " << k;
        }
    }
}

TEST(Idct, OtherCountsFollowTheSameSum)
{
    const float in[4] = {0.5f, -1.0f, 2.0f, 0.25f};
    float out[4];
    iDCT(4, in, out);
    for (int i = 0; i < 4; ++i) {
        double sum = 0;
        for (int j = 0; j < 4; ++j)
            sum += in[j] * std::cos(M_PI * j * (i + 0.5) / 4);
        // The factor 2/N is 1/2 for four values.
        EXPECT_NEAR(out[i], sum / 2, 1e-6) << i;
    }
}

TEST(Fft, SizeOutsideTheContractIsAPlainCopy)
{
    const float src[3] = {1.0f, 2.0f, 3.0f};
    float re[3], im[3];
    // The return value is 1 here just as for two points, so it does not tell a caller that nothing
    // was transformed.
    EXPECT_EQ(FFTAudio(3, src, re, im), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(re[i], src[i]);
        EXPECT_EQ(im[i], 0.0f);
    }
}

// Up to 512 samples make one frame, and each further 256, whole or begun, adds one. For 22050,
// (22050 - 512) / 256 = 84.1 rounds up to 85, plus the first is 86. The largest count guards
// against 32-bit wrap-around.
TEST(FrameCount, HopOfHalfAFrame)
{
    const struct {
        uint32_t samples, frames;
    } cases[] = {
        {0, 0},
        {1, 1},
        {100, 1},
        {256, 1},
        {257, 1},
        {511, 1},
        {512, 1},
        {513, 2},
        {768, 2},
        {769, 3},
        {1024, 3},
        {22050, 86},
        {0xFFFFFFFFu, 16777215u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WavFile_FrameCount(c.samples, 512), c.frames) << c.samples;
}

// Products outside the int16_t range do not saturate by sign: 4.0 * 8192 = 32768 is one too many
// and gives -32768, as do NaN and both infinities. For -4.0 the same value is the exact result.
TEST(FixedPoint, CoefficientTimes8192TruncatedTowardZero)
{
    const struct {
        float c;
        int16_t stored;
    } cases[] = {
        {0.5f, 4096},
        {-0.5f, -4096},
        {0.00006f, 0},
        {-8191.5f / 8192.0f, -8191},
        {32767.5f / 8192.0f, 32767},
        {4.0f, -32768},
        {-4.0f, -32768},
        {-4.0001f, -32768},
        {1000.0f, -32768},
        {INFINITY, -32768},
        {-INFINITY, -32768},
        {NAN, -32768},
        {0.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MFCC_ToFixed(c.c), c.stored) << c.c;
}

// A matrix of the given rows, owned by the test.
struct Matrix {
    std::vector<std::vector<float>> data;
    // These point into the rows of data, and vector.rows points into this array, so a Matrix has
    // to outlive each use of its vector and its rows must not be resized.
    std::vector<float*> pointers;
    s_wVector vector {};

    // The dimension is taken as given, not measured, so it must not exceed the length of the rows.
    Matrix(std::vector<std::vector<float>> rows, uint32_t dimension) : data(std::move(rows))
    {
        for (auto& row : data)
            pointers.push_back(row.data());
        // Taken after the loop, since push_back may move the array.
        vector.rows = pointers.empty() ? nullptr : pointers.data();
        vector.frame_count = static_cast<uint32_t>(data.size());
        vector.dimension = dimension;
    }
};

TEST(Dtw, EuclideanOverTheCommonCoefficients)
{
    const float a[3] = {1.0f, 2.0f, 100.0f};
    const float b[2] = {4.0f, 6.0f};
    // Only the first two coefficients count: sqrt(3*3 + 4*4) = 5, and the 100 is ignored.
    EXPECT_EQ(DTW_DistEuclidian(a, b, 3, 2), 5.0f);
    EXPECT_EQ(DTW_DistEuclidian(a, b, 2, 3), 5.0f);
    EXPECT_EQ(DTW_DistEuclidian(a, b, 0, 2), 0.0f);
}

TEST(Dtw, IdenticalSequencesGiveZero)
{
    Matrix a({{0.1f, 0.2f}, {0.3f, -0.4f}, {1.0f, 2.0f}}, 2);
    Matrix b({{0.1f, 0.2f}, {0.3f, -0.4f}, {1.0f, 2.0f}}, 2);
    EXPECT_EQ(DTW_Compare(&a.vector, &b.vector), 0.0f);
}

TEST(Dtw, OneFrameEachGivesTheirDistance)
{
    Matrix a({{0.0f, 0.0f}}, 2);
    Matrix b({{3.0f, 4.0f}}, 2);
    EXPECT_EQ(DTW_Compare(&a.vector, &b.vector), 5.0f);
}

TEST(Dtw, TwoRowsAgainstOneAndSwapped)
{
    Matrix a({{0.0f}, {2.0f}}, 1);
    Matrix b({{1.0f}}, 1);
    // Both local distances are 1. The opening diagonal step counts its distance twice, the next
    // step once, and the total is divided by the 2 + 1 frames.
    const float expected = static_cast<float>((2.0 * 1.0 + 1.0) / 3.0);
    EXPECT_EQ(DTW_Compare(&a.vector, &b.vector), expected);
    EXPECT_EQ(DTW_Compare(&b.vector, &a.vector), expected);
}

TEST(Dtw, EmptySequences)
{
    Matrix empty({}, 12);
    Matrix four({{0.f}, {0.f}, {0.f}, {0.f}}, 1);
    // With no columns to walk, the border value 100000 is divided by 0 + 4 frames. Two empty
    // sequences give 0 / 0 instead, hence the NaN below.
    EXPECT_EQ(DTW_Compare(&empty.vector, &four.vector), 25000.0f);
    EXPECT_EQ(DTW_Compare(&four.vector, &empty.vector), 25000.0f);
    EXPECT_TRUE(std::isnan(DTW_Compare(&empty.vector, &empty.vector)));
}

TEST(Dtw, DifferentDimensionsUseTheCommonPart)
{
    Matrix a({{1.0f, 1.0f, 50.0f}}, 3);
    Matrix b({{1.0f, 4.0f}}, 2);
    EXPECT_EQ(DTW_Compare(&a.vector, &b.vector), 3.0f);
}

TEST(Dtw, SameBitsAsTheWholeMatrix)
{
    unsigned state = 7;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int16_t>(state >> 16)) / 8192.0f;
    };
    // The sizes cover more rows than columns, fewer and equal, so the exchange that makes the
    // longer sequence the rows is exercised too.
    for (uint32_t rows : {1u, 5u, 17u, 40u}) {
        for (uint32_t cols : {1u, 9u, 40u}) {
            std::vector<std::vector<float>> ra(rows, std::vector<float>(12)), rb(cols, std::vector<float>(12));
            for (auto& row : ra)
                for (float& v : row)
                    v = next();
            for (auto& row : rb)
                for (float& v : row)
                    v = next();
            Matrix a(ra, 12), b(rb, 12);
            EXPECT_EQ(DTW_Compare(&a.vector, &b.vector), WholeMatrixDtw(a.vector, b.vector)) << rows << "x" << cols;
        }
    }
}

TEST(GetFileName, WordOfAPath)
{
    // The word starts after the last separator and ends at the first dot that follows, so
    // "stop.v2.mfc" gives "stop" and the dot in "my.dir" does not count.
    const struct {
        const char* path;
        const char* word;
    } cases[] = {
        {"C:\\words\\go.mfc", "go"},
        {"..\\ref\\stop.v2.mfc", "stop"},
        {"C:\\my.dir\\go.mfc", "go"},
        {"go.mfc", "go"},
        {"ref/go.mfc", "go"}, // '/' separates directories too
        {"/home/robot/my.dir/avance.mfc", "avance"},
        {"./go.mfc", "go"},
        {".hidden", ""}, // the leading dot ends the word
        {"/samples/stop", "stop"}, // no dot: the whole file name
        {"stop", "stop"},
        {"dir/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        char name[256];
        // Filling the buffer leaves no stray zero byte that could hide a missing terminator.
        std::memset(name, 'x', sizeof name);
        GetFileName(c.path, name);
        EXPECT_STREQ(name, c.word) << c.path;
    }
}

TEST(GetFileName, NeverWritesPastTheNameBuffer)
{
    const std::string path = "/d/" + std::string(400, 'a') + ".mfc";
    // One byte more than the 256 the function may fill: 255 characters and the terminator. The
    // last byte is a guard.
    char name[257];
    name[256] = '#';
    GetFileName(path.c_str(), name);
    EXPECT_EQ(std::strlen(name), 255u);
    EXPECT_EQ(name[256], '#');
}

} // namespace
