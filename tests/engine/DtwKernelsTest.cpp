// Every DTW kernel this processor can run, bit for bit against the whole
// cost matrix of the rule: on thousands of pairs of real feature vectors
// (the bundled recordings and slices of them), of random fixed-point
// vectors of any shape, and of vectors that are not fixed-point and must
// take the fallback; and planted wrong variants that the comparison catches.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/Dtw.h"
#include "engine/FeatureFile.h"
#include "engine/Records.h"
#include "tests/support/RunProgram.h"
#include "tests/engine/TestFiles.h"
#include "tests/engine/WholeMatrixDtw.h"

using namespace enginetest;
using namespace testsupport;

namespace {

// A matrix of the given rows, owned by the test.
struct Matrix {
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
    s_wVector vector {};

    Matrix(std::vector<std::vector<float>> rows, uint32_t dimension) : data(std::move(rows)) { Point(dimension); }
    Matrix(const Matrix& other) : data(other.data) { Point(other.vector.dimension); }
    Matrix& operator=(const Matrix&) = delete;

    void Point(uint32_t dimension)
    {
        for (auto& row : data)
            pointers.push_back(row.data());
        vector.rows = pointers.empty() ? nullptr : pointers.data();
        vector.frame_count = static_cast<uint32_t>(data.size());
        vector.dimension = dimension;
    }

    Matrix Slice(size_t first, size_t count) const
    {
        return Matrix(std::vector<std::vector<float>>(data.begin() + static_cast<long>(first),
                                                      data.begin() + static_cast<long>(first + count)),
                      vector.dimension);
    }
};

struct Random {
    unsigned state;
    unsigned Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    unsigned Below(size_t n) { return Next() % static_cast<unsigned>(n); }
    // A fixed-point value, the ends of the range more often than by chance.
    float FixedPoint()
    {
        switch (Below(16)) {
        case 0:
            return -4.0f;
        case 1:
            return 32767.0f / 8192.0f;
        case 2:
            return 0.0f;
        default:
            return static_cast<float>(static_cast<int16_t>(Next())) / 8192.0f;
        }
    }
};

Matrix RandomMatrix(uint32_t frames, uint32_t dimension, const std::function<float()>& value)
{
    std::vector<std::vector<float>> rows(frames, std::vector<float>(dimension));
    for (auto& row : rows)
        for (float& v : row)
            v = value();
    return Matrix(std::move(rows), dimension);
}

// The feature vectors of the bundled recordings, made by the engine (-s)
// and read back as the dictionary reads them.
std::vector<Matrix> RealVectors()
{
    std::vector<Matrix> vectors;
    ScratchDir dir;
    for (const char* word : {"avance", "recule", "gauche", "droite", "stop"}) {
        std::vector<std::string> recordings {std::string(SAMPLES_DIR) + "/references/" + word + ".wav"};
        for (const char* variant : {"-m3", "-slow", "-f2-fast"})
            recordings.push_back(std::string(SAMPLES_DIR) + "/tests/" + word + variant + ".wav");
        for (const std::string& recording : recordings) {
            const std::string features = dir.file("features.mfc");
            EXPECT_EQ(RunProgram(TOVIK_PATH, {recording, features, "-s"}, {}).exitStatus, 255) << recording;
            FILE* file = std::fopen(features.c_str(), "rb");
            s_wVector read {};
            EXPECT_TRUE(DTW_CreateVector(file, &read));
            std::fclose(file);
            std::vector<std::vector<float>> rows;
            for (uint32_t f = 0; f < read.frame_count; ++f)
                rows.emplace_back(read.rows[f], read.rows[f] + read.dimension);
            vectors.emplace_back(std::move(rows), read.dimension);
            DTW_DeleteVector(&read);
        }
    }
    return vectors;
}

struct Pair {
    Matrix first;
    Matrix second;
};

// Every pair of real vectors, and five random slices of each pair.
std::vector<Pair> RealPairs()
{
    const std::vector<Matrix> vectors = RealVectors();
    std::vector<Pair> pairs;
    Random random {11};
    for (const Matrix& a : vectors) {
        for (const Matrix& b : vectors) {
            pairs.push_back({a, b});
            for (int s = 0; s < 5; ++s) {
                const size_t lengthA = 1 + random.Below(a.vector.frame_count);
                const size_t lengthB = 1 + random.Below(b.vector.frame_count);
                pairs.push_back({a.Slice(random.Below(a.vector.frame_count - lengthA + 1), lengthA),
                                 b.Slice(random.Below(b.vector.frame_count - lengthB + 1), lengthB)});
            }
        }
    }
    return pairs;
}

// Random fixed-point pairs of any shape, empty ones included.
std::vector<Pair> RandomPairs()
{
    std::vector<Pair> pairs;
    Random random {5};
    const uint32_t dimensions[] = {0, 1, 2, 3, 7, 12, 12, 12, 13, 16, 33};
    for (int n = 0; n < 2000; ++n) {
        const uint32_t dimA = dimensions[random.Below(11)];
        const uint32_t dimB = random.Below(4) == 0 ? dimensions[random.Below(11)] : dimA;
        const uint32_t framesA = random.Below(4) == 0 ? random.Below(4) : random.Below(131);
        const uint32_t framesB = random.Below(4) == 0 ? random.Below(4) : random.Below(131);
        auto value = [&random] { return random.FixedPoint(); };
        pairs.push_back({RandomMatrix(framesA, dimA, value), RandomMatrix(framesB, dimB, value)});
    }
    return pairs;
}

// Vectors with values a feature file cannot hold (off the 1/8192 grid, out
// of range, tiny, huge, infinite, NaN) in one or both: they must take the
// fallback and still give the rule's bits.
std::vector<Pair> FallbackPairs()
{
    std::vector<Pair> pairs;
    Random random {3};
    const float odd[] = {1.0f / 3.0f,
                         0.1f,
                         4.0f,
                         -4.5f,
                         1e-30f,
                         std::numeric_limits<float>::denorm_min(),
                         1e20f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         std::nextafter(0.5f, 1.0f)};
    for (int n = 0; n < 600; ++n) {
        const uint32_t dim = n % 3 == 0 ? 12 : 1 + random.Below(16);
        const unsigned rate = n % 2 == 0 ? 2 : 40; // one odd value in `rate`, or in every row or so
        auto value = [&] {
            if (random.Below(rate) == 0)
                return odd[random.Below(n % 5 == 0 ? 10 : 7)]; // mostly finite odd values
            return random.Below(2) == 0 ? random.FixedPoint() : static_cast<float>(random.Below(1000)) / 999.0f;
        };
        auto fixed = [&random] { return random.FixedPoint(); };
        Matrix a = RandomMatrix(1 + random.Below(90), dim, value);
        Matrix b = RandomMatrix(1 + random.Below(90), dim, n % 4 == 0 ? std::function<float()>(fixed) : value);
        pairs.push_back({a, b});
    }
    return pairs;
}

bool SameBits(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true; // a NaN's payload is not part of the result
    return std::memcmp(&a, &b, sizeof a) == 0;
}

using Comparison = std::function<float(const s_wVector&, const s_wVector&)>;

// Pairs (both orders) where `comparison` differs from the whole matrix.
size_t Mismatches(const std::vector<Pair>& pairs, const Comparison& comparison, std::string* firstMismatch = nullptr)
{
    size_t count = 0;
    for (const Pair& p : pairs) {
        for (bool swapped : {false, true}) {
            const s_wVector& a = swapped ? p.second.vector : p.first.vector;
            const s_wVector& b = swapped ? p.first.vector : p.second.vector;
            const float expected = WholeMatrixDtw(a, b);
            const float got = comparison(a, b);
            if (!SameBits(got, expected)) {
                if (count == 0 && firstMismatch != nullptr)
                    *firstMismatch = std::to_string(a.frame_count) + "x" + std::to_string(b.frame_count) + ": "
                        + std::to_string(got) + " instead of " + std::to_string(expected);
                ++count;
            }
        }
    }
    return count;
}

const struct {
    DtwKernel kernel;
    const char* name;
} kKernels[] = {
    {DtwKernel::Plain, "plain"},
    {DtwKernel::DiagonalAvx2, "strips by anti-diagonals, AVX2"},
    {DtwKernel::DiagonalAvx512, "strips by anti-diagonals, AVX-512"},
    {DtwKernel::DiagonalNeon, "strips by anti-diagonals, Advanced SIMD"},
};

// The pairs are made once per test program, by the first test that runs
// (not by a skipped one: under emulation they take a while).
class DtwKernels : public testing::Test {
protected:
    void SetUp() override
    {
        if (real_ != nullptr)
            return;
        real_ = new std::vector<Pair>(RealPairs());
        random_ = new std::vector<Pair>(RandomPairs());
        fallback_ = new std::vector<Pair>(FallbackPairs());
    }
    static void TearDownTestSuite()
    {
        delete real_;
        delete random_;
        delete fallback_;
        real_ = random_ = fallback_ = nullptr;
    }

    static std::vector<Pair>* real_;
    static std::vector<Pair>* random_;
    static std::vector<Pair>* fallback_;
};

std::vector<Pair>* DtwKernels::real_ = nullptr;
std::vector<Pair>* DtwKernels::random_ = nullptr;
std::vector<Pair>* DtwKernels::fallback_ = nullptr;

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
class EveryDtwKernel : public DtwKernels, public testing::WithParamInterface<size_t> {
protected:
    void SetUp() override
    {
        if (!DTW_KernelAvailable(kKernels[GetParam()].kernel))
            GTEST_SKIP() << "kernel " << kKernels[GetParam()].name << ": not on this processor";
        DtwKernels::SetUp();
    }
};

TEST_P(EveryDtwKernel, GivesTheWholeMatrixBits)
{
    const auto& k = kKernels[GetParam()];
    ASSERT_GE(real_->size(), 2000u);
    const Comparison comparison = [&k](const s_wVector& a, const s_wVector& b) {
        return DTW_CompareWith(k.kernel, &a, &b);
    };
    for (const auto& [set, pairs] : {std::pair {"real", real_}, {"random", random_}, {"fallback", fallback_}}) {
        std::string first;
        EXPECT_EQ(Mismatches(*pairs, comparison, &first), 0u) << k.name << ", " << set << " pairs: " << first;
    }
    std::printf("kernel %s: %zu pairs, both orders, same bits\n", k.name,
                real_->size() + random_->size() + fallback_->size());
}

INSTANTIATE_TEST_SUITE_P(DtwKernels, EveryDtwKernel, testing::Range<size_t>(0, std::size(kKernels)), KernelTestName);

// The engine's own entry point is the chosen kernel, which this processor
// runs: the widest it has (on 64-bit Arm always Advanced SIMD).
TEST_F(DtwKernels, TheChosenKernelRunsHereAndIsTheEnginesOwn)
{
    EXPECT_TRUE(DTW_KernelAvailable(DTW_ChosenKernel()));
#if defined(__aarch64__)
    EXPECT_EQ(DTW_ChosenKernel(), DtwKernel::DiagonalNeon);
#endif
    EXPECT_EQ(Mismatches(*real_, [](const s_wVector& a, const s_wVector& b) { return DTW_Compare(&a, &b); }), 0u);
}

// The fixed-point distance: one fused multiply-add per coefficient in single
// precision, the root in single precision.
float FusedDistance(const float* a, const float* b, unsigned long dim_a, unsigned long dim_b)
{
    float sum = 0.0f;
    for (unsigned long i = 0; i < dim_a && i < dim_b; ++i) {
        const float difference = a[i] - b[i];
        sum = std::fma(difference, difference, sum);
    }
    return std::sqrt(sum);
}

// A plausible slip: the square rounded to single before it is added (a
// separate single-precision multiply and add, in place of the fused one).
float RoundedSquareDistance(const float* a, const float* b, unsigned long dim_a, unsigned long dim_b)
{
    float sum = 0.0f;
    for (unsigned long i = 0; i < dim_a && i < dim_b; ++i) {
        const float difference = a[i] - b[i];
        const float square = difference * difference;
        sum = sum + square;
    }
    return std::sqrt(sum);
}

Comparison WithDistance(LocalDistance distance)
{
    return [distance](const s_wVector& a, const s_wVector& b) { return WholeMatrixDtw(a, b, distance); };
}

// The fused distance agrees with the rule on every fixed-point pair, as the
// proof says, and not on the others: the fallback pairs do need the fallback.
TEST_F(DtwKernels, FusedDistanceHoldsExactlyWhereTheValuesAreFixedPoint)
{
    EXPECT_EQ(Mismatches(*real_, WithDistance(FusedDistance)), 0u);
    EXPECT_EQ(Mismatches(*random_, WithDistance(FusedDistance)), 0u);
    EXPECT_GT(Mismatches(*fallback_, WithDistance(FusedDistance)), 0u);
}

TEST_F(DtwKernels, APlantedWrongVariantIsCaught)
{
    EXPECT_GT(Mismatches(*real_, WithDistance(RoundedSquareDistance)), 0u);
    EXPECT_GT(Mismatches(*random_, WithDistance(RoundedSquareDistance)), 0u);
}

// The wide kernels keep the layout of the caller's first sequence while the
// same values come again (one recording against every entry). The reader
// reuses its blocks, so the same rows may hold other values next time: a
// first sequence changed in place, in one value, in its length or in its
// dimension, or swapped with the second, must never be taken for the one
// before.
TEST_F(DtwKernels, AFirstSequenceChangedInPlaceIsNeverTakenForTheOneBefore)
{
    Random random {17};
    auto value = [&random] { return random.FixedPoint(); };
    Matrix recording = RandomMatrix(49, 12, value);
    const Matrix entry = RandomMatrix(73, 12, value);
    const Matrix shortEntry = RandomMatrix(20, 12, value); // the recording along the other role
    for (const auto& k : kKernels) {
        if (!DTW_KernelAvailable(k.kernel))
            continue;
        SCOPED_TRACE(k.name);
        auto check = [&](const Matrix& first, const Matrix& second, const char* what) {
            EXPECT_TRUE(SameBits(DTW_CompareWith(k.kernel, &first.vector, &second.vector),
                                 WholeMatrixDtw(first.vector, second.vector)))
                << what;
        };
        // A dictionary run: the same recording against many entries, of both
        // shapes, then against itself.
        for (int n = 0; n < 3; ++n) {
            check(recording, entry, "entry");
            check(recording, shortEntry, "short entry");
        }
        check(recording, recording, "itself");
        // One value changed where it lies, the rows' addresses unchanged.
        recording.data[30][7] = recording.data[30][7] == 0.0f ? 0.5f : 0.0f;
        check(recording, entry, "one value changed in place");
        check(recording, shortEntry, "one value changed in place, other role");
        // Fewer frames and fewer coefficients over the same rows.
        recording.vector.frame_count = 48;
        check(recording, entry, "one frame fewer");
        recording.vector.dimension = 11;
        check(recording, entry, "one coefficient fewer");
        recording.vector.frame_count = 49;
        recording.vector.dimension = 12;
        // The entry as the first sequence and back.
        check(entry, recording, "swapped");
        check(recording, entry, "back");
        // A value a feature file cannot hold: the fallback, then fixed point again.
        const float before = recording.data[3][2];
        recording.data[3][2] = 0.1f;
        check(recording, entry, "not fixed-point");
        recording.data[3][2] = before;
        check(recording, entry, "fixed-point again");
    }
}

TEST(DtwKernelEdges, EmptyAndOneFrameSequencesInEveryKernel)
{
    Matrix empty({}, 12);
    Matrix one({{0.5f, 0.25f}}, 2);
    Matrix other({{-0.5f, 0.25f}}, 2);
    Matrix four({{0.f}, {0.f}, {0.f}, {0.f}}, 1);
    for (const auto& k : kKernels) {
        if (!DTW_KernelAvailable(k.kernel))
            continue;
        SCOPED_TRACE(k.name);
        EXPECT_EQ(DTW_CompareWith(k.kernel, &empty.vector, &four.vector), 25000.0f);
        EXPECT_EQ(DTW_CompareWith(k.kernel, &four.vector, &empty.vector), 25000.0f);
        EXPECT_TRUE(std::isnan(DTW_CompareWith(k.kernel, &empty.vector, &empty.vector)));
        EXPECT_EQ(DTW_CompareWith(k.kernel, &one.vector, &other.vector), 1.0f);
    }
}

} // namespace
