#include "room-engine/Matcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "transform/VectorUnits.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace oreille {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

float RowDistance(const float* a, const float* b, std::size_t dimension)
{
    float sum = 0.0f;
    for (std::size_t i = 0; i < dimension; ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

// The cheapest way into a cell from the cell before it diagonally, across
// and down, its local distance d. A step weighs the sum of its moves
// (diagonal 2, across and down 1), so every path from the first cell to the
// last weighs n + m.
float BestStep(float diagonal, float across, float down, float d)
{
    return std::min(diagonal + 2.0f * d, std::min(across + d, down + d));
}

// What the comparisons work in, kept from pair to pair so that a dictionary
// run asks for memory only while its words grow: a few rows whatever the
// lengths.
struct Workspace {
    std::vector<float> previous, current; // the plain kernel's two rows of costs
    std::vector<float> lanes, steps; // the strips' layouts of the two words
    // The rows the lane layout was made of: a dictionary run compares one
    // word with many, so it is made again only when other rows come (known
    // by their values, never by where they lie).
    std::vector<float> laneRows;
    uint32_t laneDimension = 0;
    std::vector<float> edge; // the cost row between two strips
};

Workspace& ThreadWorkspace()
{
    static thread_local Workspace work;
    return work;
}

// Row by row, two rows of costs: the rule itself, and the kernel of
// processors without AVX2. previous[j + 1] is the cost of cell (i - 1, j);
// previous[0] and current[0] are the border column, unreachable.
// True when no path through this row of costs can end below the limit: every
// path crosses every row, and the costs only grow along it (each step adds
// a distance of at least 0, and rounding keeps that order), so the total is
// at least the row's cheapest cost, and divided alike.
bool BeyondLimit(const float* costs, std::size_t count, float pathWeight, float limit)
{
    float cheapest = kInf;
    for (std::size_t j = 0; j < count; ++j)
        cheapest = std::min(cheapest, costs[j]);
    return cheapest / pathWeight >= limit;
}

float ComparePlain(Workspace& work, const Features& first, const Features& second, float limit)
{
    const std::size_t n = first.frameCount;
    const std::size_t m = second.frameCount;
    work.previous.assign(m + 1, kInf);
    work.current.assign(m + 1, kInf);
    float* previous = work.previous.data();
    float* current = work.current.data();
    previous[0] = 0.0f; // before the first cell: its diagonal step costs 2 d
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < m; ++j)
            current[j + 1] = BestStep(previous[j], current[j], previous[j + 1],
                                      RowDistance(first.Row(i), second.Row(j), first.dimension));
        std::swap(previous, current);
        previous[0] = current[0] = kInf; // the border column from the second row on
        if (BeyondLimit(previous + 1, m, static_cast<float>(n + m), limit))
            return kInf;
    }
    return previous[m];
}

// ---------------------------------------------------------------------------
// The strip kernel.
//
// Cell (i, j) needs (i, j - 1) and (i - 1, j), on the anti-diagonal before
// its own, and (i - 1, j - 1), on the one before that: the cells of one
// anti-diagonal do not depend on each other. The rows are cut into strips
// of 8, one vector lane per row; at step t, lane k works on cell
// (i0 + k, t - k), so one vector holds one anti-diagonal of the strip. The
// cell across is the lane's own result of the step before, the cell down is
// the lane below's result of the step before, and the diagonal one is the
// "down" vector of the step before: all three stay in registers. Only the
// strip's last row goes to memory, as the edge the next strip starts from.
//
// Same bits: every cell does the very single-precision operations of the
// plain kernel in the same order. Its local distance is its own sum, in
// coefficient order, of products of differences (subtraction,
// multiplication and addition each rounded once, never fused: the kernel
// is built without FMA and the plain code with -ffp-contract=off), then the
// square root, correctly rounded in both. 2 d is exact either way. The
// step's std::min(a, b) is "b < a ? b : a", which is what _mm256_min_ps(b, a)
// returns lane by lane, NaN included, so the two minima are taken in the
// plain kernel's order. Lanes before their row's first cell hold the border
// (unreachable); lanes past the words' ends compute values no cell reads.

constexpr std::size_t kStripRows = 8;
// Each local distance is a chain of additions, one per coefficient, that
// must keep its order: the distances of this many steps are formed side by
// side, so that their chains overlap instead of following each other.
constexpr std::size_t kStepsAhead = 8;
// Where the second word's reversed rows start in their layout: the lanes'
// stagger and the steps formed ahead reach this far before it.
constexpr std::size_t kStepPadding = kStripRows + kStepsAhead;

// First word's coefficients, coefficient-major: row i's coefficient c at
// lanes[c * stride + i]; padded with zeros to whole strips.
void LayOutLanes(const Features& word, std::size_t stride, std::vector<float>& lanes)
{
    lanes.assign(word.dimension * stride, 0.0f);
    for (std::size_t i = 0; i < word.frameCount; ++i)
        for (std::size_t c = 0; c < word.dimension; ++c)
            lanes[c * stride + i] = word.Row(i)[c];
}

// Second word's coefficients, coefficient-major and reversed: row j at
// position kStepPadding + (m - 1 - j), so that at step t the lanes' rows
// t - k lie side by side from kStepPadding + m - 1 - t on. Zeros around.
void LayOutSteps(const Features& word, std::size_t stride, std::vector<float>& steps)
{
    const std::size_t m = word.frameCount;
    steps.assign(word.dimension * stride, 0.0f);
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t c = 0; c < word.dimension; ++c)
            steps[c * stride + kStepPadding + (m - 1 - j)] = word.Row(j)[c];
}

// One strip of the kernel's lanes, rows i0 onwards, across the whole second
// word. edge[j + 1] holds the cost of cell (i0 - 1, j) and edge[0] the corner
// before it; the strip leaves its own last row there. Returns the cost of
// the last cell when the strip holds the first word's last row.
using StripPassFunction = float (*)(const float* lanes, std::size_t laneStride, const float* steps,
                                    std::size_t stepStride, std::size_t dimension, std::size_t n, std::size_t m,
                                    std::size_t i0, float* edge);

// The strips of `rows` rows one after the other, each pass the kernel's.
float CompareStrips(Workspace& work, const Features& first, const Features& second, float limit, std::size_t rows,
                    StripPassFunction pass)
{
    const std::size_t n = first.frameCount;
    const std::size_t m = second.frameCount;
    const std::size_t laneStride = (n + kStripRows - 1) / kStripRows * kStripRows;
    const std::size_t stepStride = kStepPadding + m + kStripRows;
    const bool sameRows = work.laneDimension == first.dimension && work.laneRows.size() == first.values.size()
        && (first.values.empty()
            || std::memcmp(work.laneRows.data(), first.values.data(), first.values.size() * sizeof(float)) == 0);
    if (!sameRows) {
        LayOutLanes(first, laneStride, work.lanes);
        work.laneRows = first.values;
        work.laneDimension = first.dimension;
    }
    LayOutSteps(second, stepStride, work.steps);
    // The edge reaches past the word's end by the lanes' stagger.
    work.edge.assign(m + kStripRows + 1, kInf);
    work.edge[0] = 0.0f; // before the first cell: its diagonal step costs 2 d
    float total = kInf;
    for (std::size_t i0 = 0; i0 < n; i0 += rows) {
        total = pass(work.lanes.data(), laneStride, work.steps.data(), stepStride, first.dimension, n, m, i0,
                     work.edge.data());
        work.edge[0] = kInf; // the border column
        if (i0 + rows < n && BeyondLimit(work.edge.data() + 1, m, static_cast<float>(n + m), limit))
            return kInf;
    }
    return total;
}

#if defined(__x86_64__)
#define OREILLE_AVX2 __attribute__((target("avx2")))

// v moved up one lane, lane 0 from `first`.
OREILLE_AVX2 inline __m256 ShiftIn(__m256 v, float first)
{
    const __m256 rotated = _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6));
    return _mm256_blend_ps(rotated, _mm256_set1_ps(first), 0x01);
}

// Lane 7 to *to.
OREILLE_AVX2 inline void StoreLastLane(__m256 v, float* to)
{
    const __m128 high = _mm256_extractf128_ps(v, 1);
    _mm_store_ss(to, _mm_shuffle_ps(high, high, 0xFF));
}

OREILLE_AVX2 inline float LaneOf(__m256 v, std::size_t k)
{
    alignas(32) float values[kStripRows];
    _mm256_store_ps(values, v);
    return values[k];
}

// The local distances of kStepsAhead steps from the one whose lanes' rows
// start at `column`: step k's lane l at column[c * stepStride - k + l].
OREILLE_AVX2 inline void StepDistances(const float* lanes, std::size_t laneStride, const float* column,
                                       std::size_t stepStride, std::size_t dimension, __m256 (&distances)[kStepsAhead])
{
    __m256 sums[kStepsAhead];
    for (std::size_t k = 0; k < kStepsAhead; ++k)
        sums[k] = _mm256_setzero_ps();
    for (std::size_t c = 0; c < dimension; ++c) {
        const __m256 coefficient = _mm256_loadu_ps(lanes + c * laneStride);
        const float* line = column + c * stepStride;
        for (std::size_t k = 0; k < kStepsAhead; ++k) {
            const __m256 difference = _mm256_sub_ps(coefficient, _mm256_loadu_ps(line - k));
            sums[k] = _mm256_add_ps(sums[k], _mm256_mul_ps(difference, difference));
        }
    }
    for (std::size_t k = 0; k < kStepsAhead; ++k)
        distances[k] = _mm256_sqrt_ps(sums[k]);
}

// One strip of 8 rows (a StripPassFunction).
OREILLE_AVX2 float StripPassAvx2(const float* lanes, std::size_t laneStride, const float* steps, std::size_t stepStride,
                                 std::size_t dimension, std::size_t n, std::size_t m, std::size_t i0, float* edge)
{
    const __m256 unreachable = _mm256_set1_ps(kInf);
    const bool last = i0 + kStripRows >= n;
    const std::size_t lastLane = last ? n - 1 - i0 : kStripRows - 1;
    const std::size_t stepCount = m + lastLane; // the last lane reaches its last cell
    __m256 across = unreachable; // each lane's cell of the step before
    __m256 corner = _mm256_set1_ps(edge[0]); // lane 0: the corner; the others unused at step 0
    float total = kInf;
    __m256 distances[kStepsAhead];
    for (std::size_t t = 0; t < stepCount; ++t) {
        const std::size_t ahead = t % kStepsAhead;
        if (ahead == 0)
            StepDistances(lanes + i0, laneStride, steps + kStepPadding + m - 1 - t, stepStride, dimension, distances);
        const __m256 d = distances[ahead];
        const __m256 down = ShiftIn(across, edge[t + 1]);
        const __m256 straight = _mm256_min_ps(_mm256_add_ps(down, d), _mm256_add_ps(across, d));
        __m256 value = _mm256_min_ps(straight, _mm256_add_ps(corner, _mm256_mul_ps(_mm256_set1_ps(2.0f), d)));
        if (t < kStripRows - 1) { // lanes whose row has not started hold the border
            const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            const __m256 started =
                _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(t) + 1), index));
            value = _mm256_blendv_ps(unreachable, value, started);
        }
        corner = down;
        across = value;
        if (t >= kStripRows - 1 && t - (kStripRows - 1) < m) // the last row, for the next strip
            StoreLastLane(value, edge + t - (kStripRows - 1) + 1);
        if (last && t == m - 1 + lastLane)
            total = LaneOf(value, lastLane);
    }
    return total;
}

#endif

#if defined(__aarch64__)
// The same strips with Advanced SIMD, part of every AArch64 processor: 4
// rows a strip. The same IEEE single-precision operations in the same
// order (vsubq, vmulq, vaddq and vsqrtq round like the scalar ones, and
// nothing is fused: the intrinsics are explicit and the build has
// -ffp-contract=off); std::min(a, b) is written out as "b < a ? b : a".
constexpr std::size_t kNeonRows = 4;

inline float32x4_t MinAsStd(float32x4_t a, float32x4_t b)
{
    return vbslq_f32(vcltq_f32(b, a), b, a);
}

inline void NeonStepDistances(const float* lanes, std::size_t laneStride, const float* column, std::size_t stepStride,
                              std::size_t dimension, float32x4_t (&distances)[kStepsAhead])
{
    float32x4_t sums[kStepsAhead];
    for (std::size_t k = 0; k < kStepsAhead; ++k)
        sums[k] = vdupq_n_f32(0.0f);
    for (std::size_t c = 0; c < dimension; ++c) {
        const float32x4_t coefficient = vld1q_f32(lanes + c * laneStride);
        const float* line = column + c * stepStride;
        for (std::size_t k = 0; k < kStepsAhead; ++k) {
            const float32x4_t difference = vsubq_f32(coefficient, vld1q_f32(line - k));
            sums[k] = vaddq_f32(sums[k], vmulq_f32(difference, difference));
        }
    }
    for (std::size_t k = 0; k < kStepsAhead; ++k)
        distances[k] = vsqrtq_f32(sums[k]);
}

// One strip of 4 rows (a StripPassFunction).
float StripPassNeon(const float* lanes, std::size_t laneStride, const float* steps, std::size_t stepStride,
                    std::size_t dimension, std::size_t n, std::size_t m, std::size_t i0, float* edge)
{
    const float32x4_t unreachable = vdupq_n_f32(kInf);
    const float32x4_t two = vdupq_n_f32(2.0f);
    const uint32_t laneIndex[kNeonRows] = {0, 1, 2, 3};
    const uint32x4_t index = vld1q_u32(laneIndex);
    const bool last = i0 + kNeonRows >= n;
    const std::size_t lastLane = last ? n - 1 - i0 : kNeonRows - 1;
    const std::size_t stepCount = m + lastLane;
    float32x4_t across = unreachable;
    float32x4_t corner = vdupq_n_f32(edge[0]);
    float total = kInf;
    float32x4_t distances[kStepsAhead];
    for (std::size_t t = 0; t < stepCount; ++t) {
        const std::size_t ahead = t % kStepsAhead;
        if (ahead == 0)
            NeonStepDistances(lanes + i0, laneStride, steps + kStepPadding + m - 1 - t, stepStride, dimension,
                              distances);
        const float32x4_t d = distances[ahead];
        const float32x4_t down = vextq_f32(vdupq_n_f32(edge[t + 1]), across, 3);
        const float32x4_t straight = MinAsStd(vaddq_f32(across, d), vaddq_f32(down, d));
        float32x4_t value = MinAsStd(vaddq_f32(corner, vmulq_f32(two, d)), straight);
        if (t < kNeonRows - 1)
            value = vbslq_f32(vcltq_u32(index, vdupq_n_u32(static_cast<uint32_t>(t) + 1)), value, unreachable);
        corner = down;
        across = value;
        if (t >= kNeonRows - 1 && t - (kNeonRows - 1) < m)
            edge[t - (kNeonRows - 1) + 1] = vgetq_lane_f32(value, 3);
        if (last && t == m - 1 + lastLane) {
            float values[kNeonRows];
            vst1q_f32(values, value);
            total = values[lastLane];
        }
    }
    return total;
}
#endif

// The total cost of the last cell, or infinity once it cannot end below the
// limit (on the distance).
float Total(WordKernel kernel, const Features& first, const Features& second, float limit)
{
    Workspace& work = ThreadWorkspace();
#if defined(__x86_64__)
    if (kernel == WordKernel::StripsAvx2)
        return CompareStrips(work, first, second, limit, kStripRows, StripPassAvx2);
#endif
#if defined(__aarch64__)
    if (kernel == WordKernel::StripsNeon)
        return CompareStrips(work, first, second, limit, kNeonRows, StripPassNeon);
#endif
    (void)kernel;
    return ComparePlain(work, first, second, limit);
}

} // namespace

bool WordKernelAvailable(WordKernel kernel)
{
    switch (kernel) {
    case WordKernel::Plain:
        return true;
    case WordKernel::StripsAvx2:
#if defined(__x86_64__)
        return Processor_Runs(VectorUnits::Avx2);
#else
        return false;
#endif
    case WordKernel::StripsNeon:
#if defined(__aarch64__)
        return true;
#else
        return false;
#endif
    }
    return false;
}

WordKernel ChosenWordKernel()
{
    static const WordKernel chosen = WordKernelAvailable(WordKernel::StripsAvx2) ? WordKernel::StripsAvx2
        : WordKernelAvailable(WordKernel::StripsNeon)                            ? WordKernel::StripsNeon
                                                                                 : WordKernel::Plain;
    return chosen;
}

float CompareWordsWith(WordKernel kernel, const Features& first, const Features& second)
{
    return CompareWordsBelow(kernel, first, second, kInf);
}

float CompareWordsBelow(WordKernel kernel, const Features& first, const Features& second, float limit)
{
    const std::size_t n = first.frameCount;
    const std::size_t m = second.frameCount;
    if (n == 0 || m == 0 || first.dimension != second.dimension)
        return kUnreachable;
    if (n > 2 * m || m > 2 * n)
        return kUnreachable;
    const float total = Total(WordKernelAvailable(kernel) ? kernel : WordKernel::Plain, first, second, limit);
    if (!std::isfinite(total))
        return kUnreachable;
    return total / static_cast<float>(n + m);
}

float CompareWords(const Features& first, const Features& second)
{
    return CompareWordsWith(ChosenWordKernel(), first, second);
}
namespace {

// A running mean of the distances within reach.
struct MeanWithinReach {
    double sum = 0.0;
    std::size_t count = 0;

    void Add(float distance)
    {
        if (distance < kUnreachable) {
            sum += distance;
            ++count;
        }
    }
    float Mean() const { return count > 0 ? static_cast<float>(sum / static_cast<double>(count)) : kUnreachable; }
};

// The best template's distances to the other references.
struct Neighbours {
    float nearest = kUnreachable; // to the nearest reference of another word
    float cohort = kUnreachable; // the mean over the other words within reach, each by its nearest reference
    float spread = kUnreachable; // the mean to the word's other takes within reach
};

// Every comparison is made whole: the means need each distance. A template
// listed again (the same rows) is compared, and counted, once; each other
// word counts once in the cohort, however many takes it has.
Neighbours MeasureNeighbours(const std::vector<EntryDistance>& entries, const std::vector<const Features*>& templates,
                             const Verdict& verdict)
{
    const Features* best = templates[verdict.entry];
    std::set<const Features*> compared = {best};
    std::map<std::string, float> nearestOfWord; // summed in the words' order, so that the mean has one value
    MeanWithinReach spread;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!compared.insert(templates[i]).second)
            continue;
        const float distance = CompareWords(*best, *templates[i]);
        if (entries[i].word == verdict.word) {
            spread.Add(distance);
            continue;
        }
        auto [it, fresh] = nearestOfWord.try_emplace(entries[i].word, distance);
        if (!fresh)
            it->second = std::min(it->second, distance);
    }
    // A word whose every other word is out of reach (more than twice as long
    // or as short as it, as a short "stop" among long commands) would have
    // no limit but the cap, and any short sound would be taken for it: its
    // neighbours are then measured with each other word stretched to its
    // length.
    const bool noneWithinReach = std::none_of(nearestOfWord.begin(), nearestOfWord.end(),
                                              [](const auto& word) { return word.second < kUnreachable; });
    if (noneWithinReach && best->frameCount > 0) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto it = nearestOfWord.find(entries[i].word);
            if (it == nearestOfWord.end() || templates[i] == best || templates[i]->frameCount == 0)
                continue;
            const float distance = CompareWords(*best, Stretched(*templates[i], best->frameCount));
            it->second = it->second < kUnreachable ? std::min(it->second, distance) : distance;
        }
    }
    Neighbours neighbours;
    MeanWithinReach cohort;
    for (const auto& [word, distance] : nearestOfWord) {
        neighbours.nearest = std::min(neighbours.nearest, distance);
        cohort.Add(distance);
    }
    neighbours.cohort = cohort.Mean();
    neighbours.spread = spread.Mean();
    return neighbours;
}

} // namespace

Features Stretched(const Features& word, uint32_t frames)
{
    Features stretched;
    stretched.dimension = word.dimension;
    stretched.frameCount = word.frameCount > 0 ? frames : 0;
    stretched.values.reserve(static_cast<std::size_t>(stretched.frameCount) * word.dimension);
    for (uint32_t i = 0; i < stretched.frameCount; ++i) {
        const std::size_t from = (2 * static_cast<std::size_t>(i) + 1) * word.frameCount / (2 * std::size_t {frames});
        stretched.values.insert(stretched.values.end(), word.Row(from), word.Row(from) + word.dimension);
    }
    return stretched;
}

const DecisionSettings& DecisionAtStrictness(int strictness)
{
    // Tuned on the real speakers of the accuracy benchmark (bench/accuracy,
    // docs/recognition.md): the default is the loosest setting whose wrong
    // answers stay within 2 % and foreign words accepted within 8 % for each
    // speaker. Each column only tightens from one level to the next; the
    // default's ratio is the engine's row in the profile table.
    // The spread of a word's takes limits only the two strictest levels:
    // takes said in one sitting lie far closer together than the same word
    // said later over noise, so up to the default it would refuse commands
    // clearly nearest their word (a voice over babble, takes 1.5 apart and
    // the recording at 4.9 from them, every other word beyond 8).
    // clang-format off
    static const DecisionSettings kLevels[] = {
        {.relativeRatio = 0.95f,
         .absoluteCap = 20.0f,
         .vocabularyRatio = 1.80f,
         .cohortRatio = 0.95f},
        {.relativeRatio = 0.88f,
         .absoluteCap = 20.0f,
         .vocabularyRatio = 1.55f,
         .cohortRatio = 0.86f},
        {.relativeRatio = static_cast<float>(contracts::EngineProfileNamed("Oreille").similarLimit),
         .absoluteCap = 20.0f,
         .vocabularyRatio = 1.30f,
         .cohortRatio = 0.76f},
        {.relativeRatio = 0.75f,
         .absoluteCap = 20.0f,
         .vocabularyRatio = 1.05f,
         .cohortRatio = 0.70f,
         .spreadRatio = 1.9f},
        {.relativeRatio = 0.70f,
         .absoluteCap = 20.0f,
         .vocabularyRatio = 0.90f,
         .cohortRatio = 0.62f,
         .spreadRatio = 1.6f},
    };
    // clang-format on
    return kLevels[std::clamp(strictness, contracts::kMinStrictness, contracts::kMaxStrictness)
                   - contracts::kMinStrictness];
}

const DecisionSettings& DefaultDecision()
{
    return DecisionAtStrictness(contracts::kDefaultStrictness);
}

Verdict Decide(const std::vector<EntryDistance>& entries, const DecisionSettings& settings)
{
    // Best distance of each word, and the order in which words first won.
    std::map<std::string, float> best;
    Verdict verdict;
    for (const EntryDistance& e : entries) {
        if (!(e.distance < kUnreachable))
            continue;
        auto [it, inserted] = best.try_emplace(e.word, e.distance);
        if (!inserted && e.distance < it->second)
            it->second = e.distance;
        if (e.distance < verdict.distance) {
            verdict.distance = e.distance;
            verdict.word = e.word;
            verdict.entry = static_cast<std::size_t>(&e - entries.data());
        }
    }
    if (verdict.word.empty() && verdict.distance >= kUnreachable)
        return verdict;
    for (const auto& [word, distance] : best)
        if (word != verdict.word && distance < verdict.otherDistance) {
            verdict.otherDistance = distance;
            verdict.otherWord = word;
        }
    const bool withinCap = verdict.distance <= settings.absoluteCap;
    const bool clearlyCloser =
        verdict.otherDistance >= kUnreachable || verdict.distance <= settings.relativeRatio * verdict.otherDistance;
    verdict.recognised = withinCap && clearlyCloser;
    verdict.tooFar = !withinCap;
    verdict.threshold = settings.absoluteCap;
    if (verdict.otherDistance < kUnreachable)
        verdict.threshold = std::min(verdict.threshold, settings.relativeRatio * verdict.otherDistance);
    return verdict;
}

Verdict DecideInVocabulary(const std::vector<EntryDistance>& entries, const std::vector<const Features*>& templates,
                           const DecisionSettings& settings)
{
    Verdict verdict = Decide(entries, settings);
    if (verdict.word.empty() || templates.size() != entries.size())
        return verdict;
    const Neighbours neighbours = MeasureNeighbours(entries, templates, verdict);
    verdict.vocabularyDistance = neighbours.nearest;
    verdict.cohortDistance = neighbours.cohort;
    verdict.spreadDistance = neighbours.spread;
    // Each limit lowers the threshold; a limit of something not measured
    // (kUnreachable) never refuses. Refused exactly when the distance is
    // beyond the lowest one, so the threshold stays true.
    auto beyond = [&verdict](float ratio, float measured) {
        if (!(measured < kUnreachable))
            return false;
        verdict.threshold = std::min(verdict.threshold, ratio * measured);
        return verdict.distance > ratio * measured;
    };
    const bool beyondScale = beyond(settings.vocabularyRatio, neighbours.nearest);
    const bool beyondCohort = beyond(settings.cohortRatio, neighbours.cohort);
    const bool beyondSpread = beyond(settings.spreadRatio, neighbours.spread);
    if (verdict.recognised && (beyondScale || beyondCohort || beyondSpread)) {
        verdict.recognised = false;
        verdict.tooFar = true;
        verdict.beyondCohort = !beyondScale && beyondCohort;
        verdict.beyondSpread = !beyondScale && !beyondCohort;
    }
    return verdict;
}

Verdict DecideInVocabulary(const std::vector<EntryDistance>& entries, const std::vector<Features>& templates,
                           const DecisionSettings& settings)
{
    std::vector<const Features*> pointers;
    for (const Features& f : templates)
        pointers.push_back(&f);
    return DecideInVocabulary(entries, pointers, settings);
}

} // namespace oreille
