// Every kernel of Oreille's DTW this processor can run, bit for bit against
// the whole cost matrix of the rule: on pairs of real words (the bundled
// recordings and slices of them), on random rows of any shape and on rows
// with extreme values; and planted wrong variants that the same comparison
// catches.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "room-engine/FrontEnd.h"
#include "room-engine/Matcher.h"
#include "room-engine/Recognition.h"

using namespace oreille;

namespace {

using LocalDistance = float (*)(const float* a, const float* b, std::size_t dimension);

// Builds the expected distance of two words in plain scalar code, by filling both whole DTW
// matrices, and demands the same bits from each kernel. Word pairs come from the bundled
// recordings or from a generator with a fixed seed, so a failing pair turns up again on the next
// run. Mismatches sends each pair, in both orders, through the whole matrix and through the
// comparison under test. The parameterised tests pass it a kernel, and the last test passes it the
// matrix with a planted fault, which has to be noticed.
float RuleDistance(const float* a, const float* b, std::size_t dimension)
{
    float sum = 0.0f;
    for (std::size_t i = 0; i < dimension; ++i) {
        const float d = a[i] - b[i];
        const float square = d * d;
        // The order of additions and the rounding of both square and sum belong to the expected
        // result; rewriting this loop changes the last bits that kernels are held to.
        sum = sum + square;
    }
    return std::sqrt(sum);
}

// Planted faults a vector kernel could make: a fused multiply-add, the sum
// taken in another order.
float FusedDistance(const float* a, const float* b, std::size_t dimension)
{
    float sum = 0.0f;
    for (std::size_t i = 0; i < dimension; ++i) {
        const float d = a[i] - b[i];
        // std::fma rounds once, after the addition, where the rule rounds the square first and
        // then the sum.
        sum = std::fma(d, d, sum);
    }
    return std::sqrt(sum);
}

float BackwardsDistance(const float* a, const float* b, std::size_t dimension)
{
    float sum = 0.0f;
    // The test comes before the decrement, so the body sees dimension - 1 down to 0 and a
    // dimension of 0 runs no step. Float addition is not associative, so this order can end in
    // other last bits.
    for (std::size_t i = dimension; i-- > 0;) {
        const float d = a[i] - b[i];
        const float square = d * d;
        sum = sum + square;
    }
    return std::sqrt(sum);
}

// The DTW with both whole (n+2) x (m+2) matrices, straight from the rule.
// `band` > 0 plants another fault: cells further than that from the
// diagonal left out.
float WholeMatrixWords(const Features& first, const Features& second, LocalDistance distance = RuleDistance,
                       std::size_t band = 0)
{
    const std::size_t n = first.frameCount;
    const std::size_t m = second.frameCount;
    // These pairs get no matrix at all. The length rule allows a factor of exactly two: 10 rows
    // against 20 are compared, 10 against 21 are not.
    if (n == 0 || m == 0 || first.dimension != second.dimension || n > 2 * m || m > 2 * n)
        return kUnreachable;
    // Row i and column j of the words sit at (i + 2, j + 2). The border in front lets the
    // recurrence look one cell back without a test for the edge.
    const std::size_t width = m + 2;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> local((n + 2) * width, 0.0f);
    // Infinity in the border makes a step from outside lose against a real one, and cells that the
    // band leaves out stay just as unreachable.
    std::vector<float> cost((n + 2) * width, kInf);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < m; ++j)
            local[(i + 2) * width + j + 2] = distance(first.Row(i), second.Row(j), first.dimension);
    auto d = [&](std::size_t i, std::size_t j) { return local[i * width + j]; };
    auto g = [&](std::size_t i, std::size_t j) -> float& { return cost[i * width + j]; };
    // The start has no predecessor and counts twice, like a diagonal step.
    g(2, 2) = 2.0f * d(2, 2);
    for (std::size_t i = 2; i < n + 2; ++i) {
        for (std::size_t j = 2; j < m + 2; ++j) {
            // The start cell must be skipped: its three neighbours are infinite and would
            // overwrite it. With a band of 10, cell (14, 4) is still filled and (15, 4) is not.
            if ((i == 2 && j == 2) || (band > 0 && (i > j + band || j > i + band)))
                continue;
            // A diagonal step moves on in both words and weighs 2, the other steps weigh 1, so the
            // weights of each path add up to n + m. For 3 rows against 2: start 2, diagonal 2,
            // down 1, together 5. Rows are filled top to bottom and left to right, so all three
            // neighbours are final here.
            const float diagonal = g(i - 1, j - 1) + 2.0f * d(i, j);
            const float across = g(i, j - 1) + d(i, j);
            const float down = g(i - 1, j) + d(i, j);
            g(i, j) = std::min(diagonal, std::min(across, down));
        }
    }
    const float total = g(n + 1, m + 1);
    // The end stays infinite when squares overflowed on every path, or when the band cuts it off:
    // with 40 and 25 rows it lies 15 cells off the diagonal, outside a band of 10.
    if (!std::isfinite(total))
        return kUnreachable;
    // Dividing by the sum of the path weights makes words of different lengths comparable.
    return total / static_cast<float>(n + m);
}

// A linear congruential generator that relies on unsigned wrap-around. Its lowest bits repeat
// after very few steps, so Next drops the low eight.
struct Random {
    unsigned state;
    unsigned Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Gives 0 to n - 1; n must not be 0, as it is the divisor.
    unsigned Below(std::size_t n) { return Next() % static_cast<unsigned>(n); }
    // Values run from about -10.03 to 10.03. Dividing by 997 leaves fractions that a float cannot
    // hold exactly, except at multiples of 997, so the sums really have to round.
    float Value() { return (static_cast<float>(Below(20001)) - 10000.0f) / 997.0f; }
};

// Calls value once per element, row after row, so the words depend on the order in which they are
// built. Zero frames give an empty word that still has its dimension.
Features RandomWord(uint32_t frames, uint32_t dimension, const std::function<float()>& value)
{
    Features f;
    f.frameCount = frames;
    f.dimension = dimension;
    f.values.resize(static_cast<std::size_t>(frames) * dimension);
    for (float& v : f.values)
        v = value();
    return f;
}

// Copies the rows from first on; first + count must not exceed the word's frameCount.
Features Slice(const Features& word, std::size_t first, std::size_t count)
{
    Features f;
    f.frameCount = static_cast<uint32_t>(count);
    f.dimension = word.dimension;
    f.values.assign(word.values.begin() + static_cast<long>(first * word.dimension),
                    word.values.begin() + static_cast<long>((first + count) * word.dimension));
    return f;
}

struct Pair {
    Features first;
    Features second;
};

// Every pair of the bundled words' rows (references and tests), and random
// slices of each pair.
std::vector<Pair> RealPairs()
{
    std::vector<Features> words;
    for (const char* word : {"avance", "recule", "gauche", "droite", "stop"}) {
        std::vector<std::string> recordings {std::string(SAMPLES_DIR) + "/references/" + word + ".wav"};
        for (const char* variant : {"-m3", "-slow", "-f2-fast"})
            recordings.push_back(std::string(SAMPLES_DIR) + "/tests/" + word + variant + ".wav");
        for (const std::string& recording : recordings) {
            std::vector<int16_t> samples;
            EXPECT_EQ(ReadRecording(recording.c_str(), samples), kNoError) << recording;
            words.push_back(AnalyseSamples(samples));
        }
    }
    std::vector<Pair> pairs;
    Random random {17};
    // Each word also meets itself, which gives a distance of zero. With 20 recordings this makes
    // 400 whole pairs and 1200 sliced ones.
    for (const Features& a : words) {
        for (const Features& b : words) {
            pairs.push_back({a, b});
            for (int s = 0; s < 3; ++s) {
                // Lengths start at 1, and the start is drawn from what the length leaves over, so
                // a slice ends inside its word: a slice as long as the word can only start at row
                // 0.
                const std::size_t lengthA = 1 + random.Below(a.frameCount);
                const std::size_t lengthB = 1 + random.Below(b.frameCount);
                pairs.push_back({Slice(a, random.Below(a.frameCount - lengthA + 1), lengthA),
                                 Slice(b, random.Below(b.frameCount - lengthB + 1), lengthB)});
            }
        }
    }
    return pairs;
}

// Random rows of any shape: lengths around the strips' 8 rows and beyond,
// dimensions from 1 to past the front end's 26, other dimensions on the two
// sides, empty words.
std::vector<Pair> RandomPairs()
{
    std::vector<Pair> pairs;
    Random random {5};
    const uint32_t dimensions[] = {1, 2, 3, 7, 8, 9, 16, 26, 26, 26, 33};
    for (int n = 0; n < 1500; ++n) {
        // The 11 is the length of the array above and must follow it. 26 stands there three times
        // and is therefore drawn more often.
        const uint32_t dimension = dimensions[random.Below(11)];
        const uint32_t other = random.Below(20) == 0 ? dimensions[random.Below(11)] : dimension;
        const uint32_t framesA = random.Below(4) == 0 ? random.Below(10) : random.Below(90);
        // One time in three the second word is at most 4 rows longer. From 4 rows on such a pair
        // passes the length rule, while two independent lengths often end as unreachable without
        // testing the recurrence.
        const uint32_t framesB = random.Below(3) == 0 ? framesA + random.Below(5) : random.Below(90);
        auto value = [&random] { return random.Value(); };
        // Braces evaluate from left to right, so the first word draws its values before the
        // second, whatever the compiler.
        pairs.push_back({RandomWord(framesA, dimension, value), RandomWord(framesB, other, value)});
    }
    return pairs;
}

// Rows with values no front end makes but a reference file may hold: tiny,
// subnormal, huge (the squares overflow to infinity), zeros of both signs.
std::vector<Pair> ExtremePairs()
{
    std::vector<Pair> pairs;
    Random random {3};
    const float odd[] = {0.0f, -0.0f, 1e-30f, std::numeric_limits<float>::denorm_min(), 1e20f, -3e38f, 3e38f};
    for (int n = 0; n < 400; ++n) {
        // About one value in three is extreme. 3e38 minus -3e38 already overflows before squaring,
        // and 1e-30 squared vanishes to zero.
        auto value = [&] { return random.Below(3) == 0 ? odd[random.Below(7)] : random.Value(); };
        const uint32_t dimension = 1 + random.Below(30);
        pairs.push_back(
            {RandomWord(1 + random.Below(40), dimension, value), RandomWord(1 + random.Below(40), dimension, value)});
    }
    return pairs;
}

// Stricter than ==, as it tells 0.0f from -0.0f, and it also accepts a NaN with identical bits.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

using Comparison = std::function<float(const Features&, const Features&)>;

// Pairs (both orders) where `comparison` differs from the whole matrix.
std::size_t Mismatches(const std::vector<Pair>& pairs, const Comparison& comparison,
                       std::string* firstMismatch = nullptr)
{
    std::size_t mismatches = 0;
    for (const Pair& p : pairs) {
        for (const auto& [a, b] : {std::pair(&p.first, &p.second), std::pair(&p.second, &p.first)}) {
            const float expected = WholeMatrixWords(*a, *b);
            const float got = comparison(*a, *b);
            if (SameBits(expected, got))
                continue;
            // The increment stands left of && so that each mismatch counts even without a string
            // to fill. std::to_string prints six decimals, so the two numbers in the message can
            // look alike although their bits differ.
            if (mismatches++ == 0 && firstMismatch != nullptr)
                *firstMismatch = std::to_string(a->frameCount) + " x " + std::to_string(b->frameCount) + " rows of "
                    + std::to_string(a->dimension) + ": " + std::to_string(got) + " instead of "
                    + std::to_string(expected);
        }
    }
    return mismatches;
}

const WordKernel kKernels[] = {WordKernel::Plain, WordKernel::StripsAvx2, WordKernel::StripsNeon};

// GoogleTest takes these as test name suffixes, so they must be unique and hold only letters,
// digits and underscores. A new kernel needs a case here and an entry in kKernels.
const char* Name(WordKernel kernel)
{
    switch (kernel) {
    case WordKernel::Plain:
        return "Plain";
    case WordKernel::StripsAvx2:
        return "StripsAvx2";
    case WordKernel::StripsNeon:
        return "StripsNeon";
    }
    return "Unknown";
}

class WordKernels : public testing::TestWithParam<WordKernel> {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the kernel is not called on a
        // processor without its instructions.
        if (!WordKernelAvailable(GetParam()))
            GTEST_SKIP() << Name(GetParam()) << ": this processor cannot run it";
    }
    Comparison Kernel() const
    {
        const WordKernel kernel = GetParam();
        return [kernel](const Features& a, const Features& b) { return CompareWordsWith(kernel, a, b); };
    }
};

TEST_P(WordKernels, SameBitsAsTheWholeMatrixOnRealWords)
{
    const std::vector<Pair> pairs = RealPairs();
    std::string first;
    // The message is streamed only on failure, after Mismatches has filled the string.
    EXPECT_EQ(Mismatches(pairs, Kernel(), &first), 0u) << first;
}

TEST_P(WordKernels, SameBitsOnRandomAndExtremeRows)
{
    std::string first;
    EXPECT_EQ(Mismatches(RandomPairs(), Kernel(), &first), 0u) << first;
    EXPECT_EQ(Mismatches(ExtremePairs(), Kernel(), &first), 0u) << first;
}

TEST_P(WordKernels, StorageReusedFromALongPairToAShortOne)
{
    // The kept storage of a long pair must not leak into the next.
    Random random {9};
    auto value = [&random] { return random.Value(); };
    const Features longA = RandomWord(300, 26, value), longB = RandomWord(250, 26, value);
    const Features shortA = RandomWord(9, 26, value), shortB = RandomWord(7, 26, value);
    const Comparison kernel = Kernel();
    // The order matters: the short pair must follow a long one, and the last call grows the
    // storage again with rows and columns swapped. Both shapes pass the length rule (300 <= 500, 9
    // <= 14), so they reach the matrix.
    EXPECT_TRUE(SameBits(kernel(longA, longB), WholeMatrixWords(longA, longB)));
    EXPECT_TRUE(SameBits(kernel(shortA, shortB), WholeMatrixWords(shortA, shortB)));
    EXPECT_TRUE(SameBits(kernel(longB, longA), WholeMatrixWords(longB, longA)));
}

TEST_P(WordKernels, GivenUpOnlyWhereTheDistanceCannotEndBelowTheLimit)
{
    // Limits about the distance, just below, at and just above it: below the
    // limit the very distance, else a value at or beyond the limit.
    const WordKernel kernel = GetParam();
    std::size_t givenUp = 0, kept = 0;
    for (const std::vector<Pair>& pairs : {RealPairs(), RandomPairs()}) {
        for (const Pair& p : pairs) {
            const float exact = WholeMatrixWords(p.first, p.second);
            // For a word against itself the distance is 0, and four of these five limits are 0 as
            // well; only the step towards kUnreachable can then lie above it.
            for (const float limit : {exact * 0.5f, std::nextafter(exact, 0.0f), exact,
                                      std::nextafter(exact, kUnreachable), exact * 2.0f}) {
                const float got = CompareWordsBelow(kernel, p.first, p.second, limit);
                if (exact < limit) {
                    ASSERT_TRUE(SameBits(got, exact)) << got << " instead of " << exact << " below " << limit;
                    ++kept;
                } else {
                    ASSERT_GE(got, limit) << exact;
                    // A kernel may also finish and return the exact distance here, so only a
                    // different value counts as given up.
                    givenUp += got != exact;
                }
            }
        }
    }
    // Without this count a kernel that ignores the limit and computes everything would pass too.
    EXPECT_GT(givenUp, 0u);
    EXPECT_GT(kept, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, WordKernels, testing::ValuesIn(kKernels),
                         [](const testing::TestParamInfo<WordKernel>& kernel) {
                             return std::string(Name(kernel.param));
                         });

// Runs no kernel: it shows that the pairs are sharp enough for the bit comparison to mean
// something. One mismatch in either set is enough for each fault.
TEST(WordKernels, TheComparisonCatchesPlantedWrongVariants)
{
    const std::vector<Pair> pairs = RealPairs();
    const std::vector<Pair> random = RandomPairs();
    struct Planted {
        const char* what;
        Comparison comparison;
    };
    const Planted planted[] = {
        {"a fused multiply-add",
         [](const Features& a, const Features& b) { return WholeMatrixWords(a, b, FusedDistance); }},
        {"the sum backwards",
         [](const Features& a, const Features& b) { return WholeMatrixWords(a, b, BackwardsDistance); }},
        {"a band of 10 cells",
         [](const Features& a, const Features& b) { return WholeMatrixWords(a, b, RuleDistance, 10); }},
    };
    for (const Planted& p : planted)
        EXPECT_GT(Mismatches(pairs, p.comparison) + Mismatches(random, p.comparison), 0u) << p.what;
}

} // namespace
