#include "engine/Dtw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "transform/VectorUnits.h"

#if defined(__x86_64__)
// GCC 12 warns inside its own AVX-512 conversion intrinsics, whose
// "undefined" source operand is never read (a known false alarm).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

// The wavefront kernels exist for the vector units of x86-64 (AVX2, AVX-512)
// and of 64-bit Arm (Advanced SIMD); elsewhere the plain kernel is the only one.
#if defined(__x86_64__) || defined(__aarch64__)
#define TOVIK_WAVEFRONT_KERNELS 1
#endif

float DTW_DistEuclidian(const float* a, const float* b, unsigned long dim_a, unsigned long dim_b)
{
    float sum = 0.0f;
    for (unsigned long i = 0; i < dim_a && i < dim_b; ++i) {
        const double difference = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum = static_cast<float>(difference * difference + static_cast<double>(sum));
    }
    return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

namespace {

constexpr float kUnreachable = 100000.0f;

// The cheapest of the three steps into one cell, rounded as it is stored.
float BestStep(float up, float diagonal, float left, float d)
{
    const double vertical = static_cast<double>(up) + static_cast<double>(d);
    const double twice = static_cast<double>(diagonal) + static_cast<double>(d) + static_cast<double>(d);
    const double horizontal = static_cast<double>(left) + static_cast<double>(d);
    const bool diagonalWins = !(twice > vertical); // a tie goes to the diagonal
    const double best = diagonalWins ? twice : vertical;
    if (!(best < horizontal)) // a tie goes to the horizontal
        return static_cast<float>(horizontal);
    if (diagonalWins) {
        const float once = static_cast<float>(static_cast<double>(diagonal) + static_cast<double>(d));
        return static_cast<float>(static_cast<double>(once) + static_cast<double>(d));
    }
    return static_cast<float>(vertical);
}

} // namespace

namespace {

// The column sequence with its coefficients transposed (coefficient-major),
// so that one row's local distances to every column are formed side by side:
// each distance is still its own sum, in coefficient order, with the same
// roundings, only several sums advance at once.
struct Columns {
    const float* values = nullptr; // dims x cols
    uint32_t dims = 0;
    uint32_t cols = 0;
};

// What one comparison works in, kept from comparison to comparison so that
// a dictionary run asks for memory only while its entries grow.
// A sequence laid out for one role in the strips, with its fixed-point check.
// Along the lanes: in order, padded past the last strip. Along the steps:
// reversed, padded on either side for the lanes' stagger and the distances
// formed ahead, so that at step t the lanes' coefficients i lie at
// consecutive addresses (see StripTotal).
struct RoleLayout {
    std::vector<float> values;
    bool fixedPoint = false;
    bool made = false;
};

// The caller's first sequence, kept with its layouts while the same values
// come again: a dictionary run compares one recording with every entry. It
// is known by its values, never by where they lie (the reader reuses its
// blocks for every entry).
struct KeptSequence {
    std::vector<float> values; // the first dims values of every frame
    uint32_t frames = 0;
    uint32_t dims = 0;
    RoleLayout lanes;
    RoleLayout steps;
};

struct Workspace {
    std::vector<float> columns;
    std::vector<float> distances;
    std::vector<float> previous;
    std::vector<float> current;
    KeptSequence kept; // the wide kernels' layouts of the caller's first sequence
    RoleLayout laneScratch; // the wide kernels' layouts of any other
    RoleLayout stepScratch;
};

void TransposeColumns(const s_wVector* sequence, uint32_t dims, std::vector<float>& storage, Columns& columns)
{
    columns.dims = dims;
    columns.cols = sequence->frame_count;
    storage.resize(static_cast<size_t>(dims) * columns.cols);
    for (uint32_t c = 0; c < columns.cols; ++c)
        for (uint32_t i = 0; i < dims; ++i)
            storage[static_cast<size_t>(i) * columns.cols + c] = sequence->rows[c][i];
    columns.values = storage.data();
}

// distances[c] = DTW_DistEuclidian(row, column c), for every column.
void RowDistances(const float* __restrict row, const Columns& columns, float* __restrict distances)
{
    const uint32_t cols = columns.cols;
    for (uint32_t c = 0; c < cols; ++c)
        distances[c] = 0.0f;
    for (uint32_t i = 0; i < columns.dims; ++i) {
        const double a = row[i];
        const float* __restrict column = columns.values + static_cast<size_t>(i) * cols;
        for (uint32_t c = 0; c < cols; ++c) {
            const double difference = a - static_cast<double>(column[c]);
            distances[c] = static_cast<float>(difference * difference + static_cast<double>(distances[c]));
        }
    }
    for (uint32_t c = 0; c < cols; ++c)
        distances[c] = static_cast<float>(std::sqrt(static_cast<double>(distances[c])));
}

} // namespace

namespace {

// Today's way, row by row: the plain kernel, and the fallback of the
// fixed-point kernels.
float ComparePlain(Workspace& work, const s_wVector* rowSequence, const s_wVector* columnSequence)
{
    const uint32_t rows = rowSequence->frame_count;
    const uint32_t cols = columnSequence->frame_count;

    // Each row of the cost matrix needs only the row above it, so two rows
    // are held; the distance is the same as with the whole matrix.
    const size_t width = static_cast<size_t>(cols) + 1;
    work.previous.resize(width);
    work.current.resize(width);
    work.distances.resize(width);
    float* previous = work.previous.data();
    float* current = work.current.data();
    previous[0] = 0.0f;
    for (size_t c = 1; c < width; ++c)
        previous[c] = kUnreachable;

    const uint32_t dims =
        rowSequence->dimension < columnSequence->dimension ? rowSequence->dimension : columnSequence->dimension;
    Columns columns;
    TransposeColumns(columnSequence, dims, work.columns, columns);
    for (uint32_t r = 1; r <= rows; ++r) {
        current[0] = kUnreachable;
        RowDistances(rowSequence->rows[r - 1], columns, work.distances.data());
        for (uint32_t c = 1; c <= cols; ++c)
            current[c] = BestStep(previous[c], previous[c - 1], current[c - 1], work.distances[c - 1]);
        std::swap(previous, current);
    }
    return previous[cols];
}

// ---------------------------------------------------------------------------
// The wavefront kernels.
//
// Cell (r, c) of the cost matrix needs (r-1, c) and (r, c-1), on the
// anti-diagonal r + c - 1, and (r-1, c-1), on r + c - 2. The cells of one
// anti-diagonal do not depend on each other, so they are computed side by
// side. The matrix is cut into strips of 8 (AVX2), 16 (AVX-512) or 4
// (Advanced SIMD) lines, one vector lane per line; at step t, lane j works on the cell t - j of its
// line, so one vector holds one anti-diagonal of the strip. The cell's three
// neighbours are then the lane's own previous result, its lower neighbour's
// previous result (one lane over) and the one before that: they stay in
// registers from step to step. Only the strip's last line goes to memory, as
// the edge the next strip starts from. Each cell still does the very
// operations of BestStep in its order, in double precision, with the same
// roundings to single precision: vector lanes are IEEE operations like the
// scalar ones (no contraction, no fast-math). The stored matrix, and so the
// distance, is bit for bit the one of the row-by-row order.
//
// The local distance. The wavefront kernels form it in single precision
// with one fused multiply-add per coefficient, which gives the same bits as
// the rule "difference and square in double, the sum rounded to single after
// every addition" for vectors whose every value is v / 8192 with v a 16-bit
// integer (every value a feature file can hold):
//  1. a and b are multiples of 2^-13 in [-4, 4); a - b is a multiple of 2^-13
//     below 8 in size, an integer below 2^16 times 2^-13: exact in single
//     precision, so the single subtraction gives the double one's value.
//  2. (a - b)^2 is an integer below 2^32 times 2^-26: exact in double.
//  3. Every partial sum s is a multiple of 2^-26: it starts at 0, and
//     rounding a multiple of 2^-26 to single precision gives a multiple of
//     2^-26 (below 2^-2 it is exact; above, the result is a multiple of its
//     own unit, at least 2^-25). Each term is below 64, so with at most 2^20
//     coefficients s stays below 2^27, and s + (a - b)^2 is an integer below
//     2^53 times 2^-26: exact in double.
//  4. So the double sum is the exact value, rounded once to single precision;
//     fmaf(d, d, s) rounds the exact d*d + s once: the same bits.
//  5. The root: for single-precision s, rounding the double square root to
//     single equals the single square root, because double has at least
//     2 x 24 + 2 bits (double rounding of a square root is then innocuous;
//     Figueroa, "When is double rounding innocuous?", 1995).
//  6. (b - a)^2 = (a - b)^2 exactly, so which sequence lies along the lanes
//     does not change a distance.
// The property is checked on the loaded values (FixedPointValues); vectors
// that lack it (made by hand, not read from a feature file) take the plain
// kernel, which is also the kernel of x86-64 processors without AVX2 (on the
// baseline instruction set the row-by-row order is the faster one).
//
// The step. BestStep's candidates are formed and compared in double with
// the same additions in the same order and the same comparisons (a NaN makes
// "not greater" and "not less" true, as the negated scalar tests do). The
// values stored are formed in single precision: each is a sum of two
// floats, which BestStep forms in double and rounds to single. Single
// addition rounds the same sum once. Double has at least 2 x 24 + 1 bits, so
// rounding first to double then to single gives that same float (double
// rounding of a sum is then innocuous; Figueroa, as above). So up + d,
// left + d, diagonal + d and (diagonal + d) + d, each in single precision,
// are the very values BestStep stores; its two choices become blends.

constexpr uint32_t kMostFixedPointDimensions = 1u << 20;

// The local distances of this many steps are formed at once, before their
// steps: they do not depend on the matrix, so the processor overlaps them,
// and the steps' chain from one to the next is not held up by them.
constexpr uint32_t kStepsAhead = 8;

// The feature files' own coefficient count, for which the kernels keep a
// strip's coefficients in registers; other counts read them from memory.
constexpr uint32_t kFeatureDimensions = 12;

// True when every one of the `count` values is w / 8192 with w an integer in
// -32768..32767. Scaling by 8192 is exact, so w is that product; it is
// clamped into the range first (a NaN to its lower end), so the conversion
// to an integer is always defined, and a value off the grid or out of range
// fails one of the two equalities. The wide kernels check whole blocks the
// same way (FixedPointAvx2, FixedPointAvx512) and leave the rest to this.
bool FixedPointValues(const float* values, size_t count)
{
    int failed = 0;
    for (size_t i = 0; i < count; ++i) {
        const float scaled = values[i] * 8192.0f;
        const float clamped = scaled >= -32768.0f ? (scaled <= 32767.0f ? scaled : 32767.0f) : -32768.0f;
        const float whole = static_cast<float>(static_cast<int32_t>(clamped));
        failed |= static_cast<int>(!(clamped == scaled && whole == clamped));
    }
    return failed == 0;
}

// Lays out the first dims values of every frame coefficient-major, value i
// of frame f at out[i * stride + offset + f], or (reversed) at
// out[i * stride + offset + frames - 1 - f]. The rest of each line is zero.
void LayOut(const s_wVector* sequence, uint32_t dims, bool reversed, size_t stride, size_t offset,
            std::vector<float>& out)
{
    const uint32_t frames = sequence->frame_count;
    out.assign(static_cast<size_t>(dims) * stride, 0.0f);
    for (uint32_t f = 0; f < frames; ++f) {
        const float* row = sequence->rows[f];
        float* column = out.data() + offset + (reversed ? frames - 1 - f : f);
        for (uint32_t i = 0; i < dims; ++i)
            column[static_cast<size_t>(i) * stride] = row[i];
    }
}

// How the cost matrix is cut into strips: which sequence lies along the
// lanes (the other along the steps), both laid out for the strips.
struct Strips {
    const s_wVector* laneSequence;
    const s_wVector* stepSequence;
    bool lanesAreRows;
    uint32_t laneCount; // frames along the lanes
    uint32_t stepCount; // frames along the steps
};

// The widest strip: two vectors of 16 lanes. The layouts are padded for it
// whatever the kernel.
constexpr uint32_t kWidestLanes = 16;
constexpr uint32_t kMostStripLines = 2 * kWidestLanes;

// The reversed step layout's padding before the sequence: the lanes' stagger
// and the distances formed ahead reach that far before it.
constexpr size_t kStepPadding = kMostStripLines + kStepsAhead;

size_t LaneStride(uint32_t laneCount)
{
    return static_cast<size_t>(laneCount) + kMostStripLines;
}

size_t StepStride(uint32_t stepCount)
{
    return kStepPadding + stepCount + kMostStripLines;
}

// Room before the edge between strips for the stores of the steps before a
// strip's last lane starts.
constexpr size_t EdgeRoom()
{
    return kMostStripLines + kWidestLanes;
}

// What a cut costs, in steps of one-vector strips: StripTotal takes strips
// of two vectors while more than one vector's lines remain, and a step of
// two vectors costs about one and a half of one.
uint64_t StripCost(uint32_t laneCount, uint32_t stepCount, uint32_t lanes)
{
    uint64_t halfSteps = 0;
    for (uint32_t a0 = 0; a0 < laneCount;) {
        if (laneCount - a0 > lanes) {
            halfSteps += 3 * (static_cast<uint64_t>(stepCount) + 2 * lanes - 1);
            a0 += 2 * lanes;
        } else {
            halfSteps += 2 * (static_cast<uint64_t>(stepCount) + lanes - 1);
            a0 += lanes;
        }
    }
    return halfSteps;
}

// The cut that costs less; the lanes go along the rows on a tie.
Strips ChooseStrips(const s_wVector* rowSequence, const s_wVector* columnSequence, uint32_t lanes)
{
    const uint32_t rows = rowSequence->frame_count;
    const uint32_t cols = columnSequence->frame_count;
    if (StripCost(cols, rows, lanes) < StripCost(rows, cols, lanes))
        return {columnSequence, rowSequence, false, cols, rows};
    return {rowSequence, columnSequence, true, rows, cols};
}

#if defined(__x86_64__)
#define TOVIK_AVX2 __attribute__((target("avx2,fma")))
#if defined(__clang__)
// clang takes no vector-width preference in a target attribute (it would drop
// the whole attribute); the kernels' intrinsics fix their width anyway.
#define TOVIK_AVX512 __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,fma")))
#else
#define TOVIK_AVX512 __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,fma,prefer-vector-width=512")))
#endif

// The vector operations of the wavefront kernels, 8 lanes of AVX2.
struct Avx2Cells {
    using Vector = __m256;
    using Mask = __m256;
    static constexpr uint32_t kLanes = 8;

    TOVIK_AVX2 static Vector Load(const float* p) { return _mm256_loadu_ps(p); }
    TOVIK_AVX2 static Vector Fill(float v) { return _mm256_set1_ps(v); }
    TOVIK_AVX2 static Vector Zero() { return _mm256_setzero_ps(); }
    TOVIK_AVX2 static Vector Sub(Vector a, Vector b) { return _mm256_sub_ps(a, b); }
    TOVIK_AVX2 static Vector FusedSquareAdd(Vector d, Vector s) { return _mm256_fmadd_ps(d, d, s); }
    TOVIK_AVX2 static Vector Root(Vector s) { return _mm256_sqrt_ps(s); }

    // v rotated up by one lane: lane j from lane j - 1, lane 0 from lane 7.
    TOVIK_AVX2 static Vector Rotate(Vector v)
    {
        return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6));
    }

    // Lane 0 from `first`, lane j from lane j - 1 of v.
    TOVIK_AVX2 static Vector ShiftIn(Vector v, float first)
    {
        return _mm256_blend_ps(Rotate(v), _mm256_set1_ps(first), 0x01);
    }

    // Lane 0 from the last lane of `below`, lane j from lane j - 1 of v.
    TOVIK_AVX2 static Vector ShiftAcross(Vector v, Vector below)
    {
        return _mm256_blend_ps(Rotate(v), Rotate(below), 0x01);
    }

    // Lanes below `count` (at most 8).
    TOVIK_AVX2 static Mask LanesBelow(uint32_t count)
    {
        const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        return _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)), index));
    }
    TOVIK_AVX2 static Vector Select(Mask m, Vector yes, Vector no) { return _mm256_blendv_ps(no, yes, m); }

    // Lane 7 to lanes[7].
    TOVIK_AVX2 static void StoreLastLane(Vector v, float* lanes)
    {
        const __m128 high = _mm256_extractf128_ps(v, 1);
        _mm_store_ss(lanes + (kLanes - 1), _mm_shuffle_ps(high, high, 0xFF));
    }
    TOVIK_AVX2 static float Lane(Vector v, uint32_t j)
    {
        alignas(32) float values[kLanes];
        _mm256_store_ps(values, v);
        return values[j];
    }

    // BestStep's choices for 4 cells: bit i of the results says that cell i
    // takes the diagonal over the vertical step, and the horizontal step
    // over that.
    TOVIK_AVX2 static void Choose(__m128 d4, __m128 up4, __m128 left4, __m128 diagonal4, __m128* diagonalWins,
                                  __m128* horizontalWins)
    {
        const __m256d d = _mm256_cvtps_pd(d4);
        const __m256d vertical = _mm256_add_pd(_mm256_cvtps_pd(up4), d);
        const __m256d twice = _mm256_add_pd(_mm256_add_pd(_mm256_cvtps_pd(diagonal4), d), d);
        const __m256d horizontal = _mm256_add_pd(_mm256_cvtps_pd(left4), d);
        const __m256d diagonal = _mm256_cmp_pd(twice, vertical, _CMP_NGT_UQ);
        const __m256d best = _mm256_blendv_pd(vertical, twice, diagonal);
        *diagonalWins = _mm256_cvtpd_ps(diagonal); // all-ones lanes stay NaN: their sign bit is set
        *horizontalWins = _mm256_cvtpd_ps(_mm256_cmp_pd(best, horizontal, _CMP_NLT_UQ));
    }

    // BestStep on 8 cells.
    TOVIK_AVX2 static Vector Step(Vector d, Vector up, Vector left, Vector diagonal)
    {
        __m128 diagonalLow, horizontalLow, diagonalHigh, horizontalHigh;
        Choose(_mm256_castps256_ps128(d), _mm256_castps256_ps128(up), _mm256_castps256_ps128(left),
               _mm256_castps256_ps128(diagonal), &diagonalLow, &horizontalLow);
        Choose(_mm256_extractf128_ps(d, 1), _mm256_extractf128_ps(up, 1), _mm256_extractf128_ps(left, 1),
               _mm256_extractf128_ps(diagonal, 1), &diagonalHigh, &horizontalHigh);
        const __m256 diagonalWins = _mm256_set_m128(diagonalHigh, diagonalLow);
        const __m256 horizontalWins = _mm256_set_m128(horizontalHigh, horizontalLow);
        const __m256 once = _mm256_add_ps(diagonal, d);
        const __m256 middle = _mm256_blendv_ps(_mm256_add_ps(up, d), _mm256_add_ps(once, d), diagonalWins);
        return _mm256_blendv_ps(middle, _mm256_add_ps(left, d), horizontalWins);
    }
};

// The vector operations of the wavefront kernels, 16 lanes of AVX-512.
struct Avx512Cells {
    using Vector = __m512;
    using Mask = __mmask16;
    static constexpr uint32_t kLanes = 16;

    TOVIK_AVX512 static Vector Load(const float* p) { return _mm512_loadu_ps(p); }
    TOVIK_AVX512 static Vector Fill(float v) { return _mm512_set1_ps(v); }
    TOVIK_AVX512 static Vector Zero() { return _mm512_setzero_ps(); }
    TOVIK_AVX512 static Vector Sub(Vector a, Vector b) { return _mm512_sub_ps(a, b); }
    TOVIK_AVX512 static Vector FusedSquareAdd(Vector d, Vector s) { return _mm512_fmadd_ps(d, d, s); }
    TOVIK_AVX512 static Vector Root(Vector s) { return _mm512_sqrt_ps(s); }

    // Lane 0 from the last lane of `below`, lane j from lane j - 1 of v.
    TOVIK_AVX512 static Vector ShiftAcross(Vector v, Vector below)
    {
        return _mm512_castsi512_ps(_mm512_alignr_epi32(_mm512_castps_si512(v), _mm512_castps_si512(below), 15));
    }

    // Lane 0 from `first`, lane j from lane j - 1 of v.
    TOVIK_AVX512 static Vector ShiftIn(Vector v, float first) { return ShiftAcross(v, _mm512_set1_ps(first)); }

    // Lanes below `count` (at most 16).
    TOVIK_AVX512 static Mask LanesBelow(uint32_t count) { return static_cast<Mask>((1u << count) - 1u); }
    TOVIK_AVX512 static Vector Select(Mask m, Vector yes, Vector no) { return _mm512_mask_blend_ps(m, no, yes); }

    // Lane 15 to lanes[15].
    TOVIK_AVX512 static void StoreLastLane(Vector v, float* lanes)
    {
        _mm512_mask_storeu_ps(lanes, static_cast<__mmask16>(1u << (kLanes - 1)), v);
    }
    TOVIK_AVX512 static float Lane(Vector v, uint32_t j)
    {
        alignas(64) float values[kLanes];
        _mm512_store_ps(values, v);
        return values[j];
    }

    // BestStep's choices for 8 cells, as bit masks (see Avx2Cells::Choose).
    TOVIK_AVX512 static void Choose(__m256 d8, __m256 up8, __m256 left8, __m256 diagonal8, __mmask8* diagonalWins,
                                    __mmask8* horizontalWins)
    {
        const __m512d d = _mm512_cvtps_pd(d8);
        const __m512d vertical = _mm512_add_pd(_mm512_cvtps_pd(up8), d);
        const __m512d twice = _mm512_add_pd(_mm512_add_pd(_mm512_cvtps_pd(diagonal8), d), d);
        const __m512d horizontal = _mm512_add_pd(_mm512_cvtps_pd(left8), d);
        *diagonalWins = _mm512_cmp_pd_mask(twice, vertical, _CMP_NGT_UQ);
        const __m512d best = _mm512_mask_blend_pd(*diagonalWins, vertical, twice);
        *horizontalWins = _mm512_cmp_pd_mask(best, horizontal, _CMP_NLT_UQ);
    }

    // BestStep on 16 cells.
    TOVIK_AVX512 static Vector Step(Vector d, Vector up, Vector left, Vector diagonal)
    {
        __mmask8 diagonalLow, horizontalLow, diagonalHigh, horizontalHigh;
        Choose(_mm512_castps512_ps256(d), _mm512_castps512_ps256(up), _mm512_castps512_ps256(left),
               _mm512_castps512_ps256(diagonal), &diagonalLow, &horizontalLow);
        Choose(_mm512_extractf32x8_ps(d, 1), _mm512_extractf32x8_ps(up, 1), _mm512_extractf32x8_ps(left, 1),
               _mm512_extractf32x8_ps(diagonal, 1), &diagonalHigh, &horizontalHigh);
        const __mmask16 diagonalWins = _mm512_kunpackb(diagonalHigh, diagonalLow);
        const __mmask16 horizontalWins = _mm512_kunpackb(horizontalHigh, horizontalLow);
        const __m512 once = _mm512_add_ps(diagonal, d);
        const __m512 middle = _mm512_mask_blend_ps(diagonalWins, _mm512_add_ps(up, d), _mm512_add_ps(once, d));
        return _mm512_mask_blend_ps(horizontalWins, middle, _mm512_add_ps(left, d));
    }
};

// FixedPointValues on whole blocks of 8 or 16 values at once: in range
// (ordered comparisons, false for a NaN) and equal to itself cut toward
// zero; the last partial block by the scalar test.
TOVIK_AVX2 bool FixedPointAvx2(const float* values, size_t count)
{
    const __m256 scale = _mm256_set1_ps(8192.0f);
    const __m256 lowest = _mm256_set1_ps(-32768.0f);
    const __m256 highest = _mm256_set1_ps(32767.0f);
    __m256 fixed = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 scaled = _mm256_mul_ps(_mm256_loadu_ps(values + i), scale);
        const __m256 whole = _mm256_round_ps(scaled, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        fixed = _mm256_and_ps(fixed,
                              _mm256_and_ps(_mm256_cmp_ps(scaled, whole, _CMP_EQ_OQ),
                                            _mm256_and_ps(_mm256_cmp_ps(scaled, lowest, _CMP_GE_OQ),
                                                          _mm256_cmp_ps(scaled, highest, _CMP_LE_OQ))));
    }
    return _mm256_movemask_ps(fixed) == 0xFF && FixedPointValues(values + i, count - i);
}

TOVIK_AVX512 bool FixedPointAvx512(const float* values, size_t count)
{
    const __m512 scale = _mm512_set1_ps(8192.0f);
    const __m512 lowest = _mm512_set1_ps(-32768.0f);
    const __m512 highest = _mm512_set1_ps(32767.0f);
    __mmask16 fixed = 0xFFFF;
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 scaled = _mm512_mul_ps(_mm512_loadu_ps(values + i), scale);
        const __m512 whole = _mm512_roundscale_ps(scaled, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        fixed = _mm512_kand(fixed,
                            _mm512_kand(_mm512_cmp_ps_mask(scaled, whole, _CMP_EQ_OQ),
                                        _mm512_kand(_mm512_cmp_ps_mask(scaled, lowest, _CMP_GE_OQ),
                                                    _mm512_cmp_ps_mask(scaled, highest, _CMP_LE_OQ))));
    }
    return fixed == 0xFFFF && FixedPointValues(values + i, count - i);
}

#elif defined(__aarch64__)
// Advanced SIMD is part of every AArch64 processor: its kernel needs no
// target attribute and no check of the processor.
#define TOVIK_NEON

// The vector operations of the wavefront kernels, 4 lanes of Advanced SIMD.
// The same proof as the x86 kernels' holds lane for lane: FSUB, FSQRT,
// FADD, FCVTL (single to double, exact), FCVTN (double to single, rounded
// to nearest: the FPCR's mode, which nothing here changes), FCMGT and FCMLT
// (false when either side is a NaN, as the scalar comparisons) are the IEEE
// operations; FMLA is the IEEE fused multiply-add, one rounding of the exact
// d*d + s, as the proof's step 4 requires. It is the only fused operation
// here and it stands where the proof allows it (the local distance of
// fixed-point values); no other multiply is joined to an addition (nor may
// the compiler join any: -ffp-contract=off). A separate single-precision
// multiply and add would round the square first: the rule's bits would be
// lost (the test's planted variant).
struct NeonCells {
    using Vector = float32x4_t;
    using Mask = uint32x4_t;
    static constexpr uint32_t kLanes = 4;

    TOVIK_NEON static Vector Load(const float* p) { return vld1q_f32(p); }
    TOVIK_NEON static Vector Fill(float v) { return vdupq_n_f32(v); }
    TOVIK_NEON static Vector Zero() { return vdupq_n_f32(0.0f); }
    TOVIK_NEON static Vector Sub(Vector a, Vector b) { return vsubq_f32(a, b); }
    TOVIK_NEON static Vector FusedSquareAdd(Vector d, Vector s) { return vfmaq_f32(s, d, d); }
    TOVIK_NEON static Vector Root(Vector s) { return vsqrtq_f32(s); }

    // Lane 0 from the last lane of `below`, lane j from lane j - 1 of v.
    TOVIK_NEON static Vector ShiftAcross(Vector v, Vector below) { return vextq_f32(below, v, 3); }

    // Lane 0 from `first`, lane j from lane j - 1 of v.
    TOVIK_NEON static Vector ShiftIn(Vector v, float first) { return vextq_f32(vdupq_n_f32(first), v, 3); }

    // Lanes below `count` (at most 4).
    TOVIK_NEON static Mask LanesBelow(uint32_t count)
    {
        static constexpr uint32_t kIndex[kLanes] = {0, 1, 2, 3};
        return vcltq_u32(vld1q_u32(kIndex), vdupq_n_u32(count));
    }
    TOVIK_NEON static Vector Select(Mask m, Vector yes, Vector no) { return vbslq_f32(m, yes, no); }

    // Lane 3 to lanes[3].
    TOVIK_NEON static void StoreLastLane(Vector v, float* lanes) { vst1q_lane_f32(lanes + (kLanes - 1), v, 3); }
    TOVIK_NEON static float Lane(Vector v, uint32_t j)
    {
        float values[kLanes];
        vst1q_f32(values, v);
        return values[j];
    }

    // BestStep's choices for 2 cells, in double: "vertical over diagonal"
    // (twice > vertical) and "the middle over horizontal" (best < horizontal),
    // all-ones where true; BestStep takes the diagonal and the horizontal
    // step where they are false.
    TOVIK_NEON static void Choose(float64x2_t d, float64x2_t up, float64x2_t left, float64x2_t diagonal,
                                  uint32x2_t* verticalWins, uint32x2_t* middleWins)
    {
        const float64x2_t vertical = vaddq_f64(up, d);
        const float64x2_t twice = vaddq_f64(vaddq_f64(diagonal, d), d);
        const float64x2_t horizontal = vaddq_f64(left, d);
        const uint64x2_t vertically = vcgtq_f64(twice, vertical);
        const float64x2_t best = vbslq_f64(vertically, vertical, twice);
        *verticalWins = vmovn_u64(vertically);
        *middleWins = vmovn_u64(vcltq_f64(best, horizontal));
    }

    // BestStep on 4 cells.
    TOVIK_NEON static Vector Step(Vector d, Vector up, Vector left, Vector diagonal)
    {
        uint32x2_t verticalLow, middleLow, verticalHigh, middleHigh;
        Choose(vcvt_f64_f32(vget_low_f32(d)), vcvt_f64_f32(vget_low_f32(up)), vcvt_f64_f32(vget_low_f32(left)),
               vcvt_f64_f32(vget_low_f32(diagonal)), &verticalLow, &middleLow);
        Choose(vcvt_high_f64_f32(d), vcvt_high_f64_f32(up), vcvt_high_f64_f32(left), vcvt_high_f64_f32(diagonal),
               &verticalHigh, &middleHigh);
        const float32x4_t once = vaddq_f32(diagonal, d);
        const float32x4_t middle =
            vbslq_f32(vcombine_u32(verticalLow, verticalHigh), vaddq_f32(up, d), vaddq_f32(once, d));
        return vbslq_f32(vcombine_u32(middleLow, middleHigh), middle, vaddq_f32(left, d));
    }
};

// FixedPointValues on whole blocks of 4 values at once (see FixedPointAvx2):
// FRINTZ cuts toward zero; the last partial block by the scalar test.
bool FixedPointNeon(const float* values, size_t count)
{
    const float32x4_t scale = vdupq_n_f32(8192.0f);
    const float32x4_t lowest = vdupq_n_f32(-32768.0f);
    const float32x4_t highest = vdupq_n_f32(32767.0f);
    uint32x4_t fixed = vdupq_n_u32(0xFFFFFFFFu);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const float32x4_t scaled = vmulq_f32(vld1q_f32(values + i), scale);
        const float32x4_t whole = vrndq_f32(scaled);
        fixed = vandq_u32(
            fixed,
            vandq_u32(vceqq_f32(scaled, whole), vandq_u32(vcgeq_f32(scaled, lowest), vcleq_f32(scaled, highest))));
    }
    return vminvq_u32(fixed) == 0xFFFFFFFFu && FixedPointValues(values + i, count - i);
}
#endif

#if defined(TOVIK_WAVEFRONT_KERNELS)
// Whole blocks of the fixed-point check with the widest unit of this
// processor; every one tests the same property.
bool FixedPointBlocks(const float* values, size_t count)
{
#if defined(__x86_64__)
    return DTW_ChosenKernel() == DtwKernel::DiagonalAvx512 ? FixedPointAvx512(values, count)
                                                           : FixedPointAvx2(values, count);
#else
    return FixedPointNeon(values, count);
#endif
}

void MakeLayout(RoleLayout& layout, const s_wVector* sequence, uint32_t dims, bool alongSteps)
{
    const uint32_t frames = sequence->frame_count;
    if (alongSteps)
        LayOut(sequence, dims, true, StepStride(frames), kStepPadding, layout.values);
    else
        LayOut(sequence, dims, false, LaneStride(frames), 0, layout.values);
    layout.fixedPoint = FixedPointBlocks(layout.values.data(), layout.values.size());
    layout.made = true;
}

bool HoldsTheSameValues(const KeptSequence& kept, const s_wVector* sequence, uint32_t dims)
{
    if (kept.frames != sequence->frame_count || kept.dims != dims)
        return false;
    const size_t rowBytes = static_cast<size_t>(dims) * sizeof(float);
    if (rowBytes == 0)
        return true; // frames without values (and no storage to compare)
    for (uint32_t f = 0; f < kept.frames; ++f)
        if (std::memcmp(sequence->rows[f], kept.values.data() + static_cast<size_t>(f) * dims, rowBytes) != 0)
            return false;
    return true;
}

void Keep(KeptSequence& kept, const s_wVector* sequence, uint32_t dims)
{
    kept.frames = sequence->frame_count;
    kept.dims = dims;
    kept.values.resize(static_cast<size_t>(kept.frames) * dims);
    for (uint32_t f = 0; f < kept.frames; ++f)
        std::copy(sequence->rows[f], sequence->rows[f] + dims, kept.values.data() + static_cast<size_t>(f) * dims);
    kept.lanes.made = false;
    kept.steps.made = false;
}

// The templates below pass vectors by value between functions that are
// always inlined into the kernels, which carry the instruction sets: no call
// crosses an ABI boundary, so GCC's note that such a call would is moot (it
// comes at the end of the file, so it stays off from here on).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// What every strip of one comparison shares (see StripTotal).
struct StripLayout {
    const float* laneValues;
    size_t laneStride;
    const float* stepValues;
    size_t stepStride;
    float* edge;
    uint32_t laneCount; // S
    uint32_t stepCount; // T
    uint32_t dims;
    bool lanesAreRows;
};

// The strip templates, compiled once per instruction set: on x86-64 each
// copy lies in a region that gives every function in it that set's target,
// so vectors pass between the templates' functions within one set (clang
// checks this before inlining; GCC only notes it).
#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace avx2_strips {
#include "engine/DtwStrips.inc"
} // namespace avx2_strips
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,fma"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512dq,avx512bw,fma,prefer-vector-width=512")
#endif
namespace avx512_strips {
#include "engine/DtwStrips.inc"
} // namespace avx512_strips
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

TOVIK_AVX2 float DiagonalAvx2(Workspace& work, const Strips& strips, const float* lanes, const float* steps,
                              uint32_t dims)
{
    return avx2_strips::WavefrontTotal<Avx2Cells>(work, strips, lanes, steps, dims);
}

TOVIK_AVX512 float DiagonalAvx512(Workspace& work, const Strips& strips, const float* lanes, const float* steps,
                                  uint32_t dims)
{
    return avx512_strips::WavefrontTotal<Avx512Cells>(work, strips, lanes, steps, dims);
}
#else
namespace neon_strips {
#include "engine/DtwStrips.inc"
} // namespace neon_strips

float DiagonalNeon(Workspace& work, const Strips& strips, const float* lanes, const float* steps, uint32_t dims)
{
    return neon_strips::WavefrontTotal<NeonCells>(work, strips, lanes, steps, dims);
}
#endif

// The layout of a sequence for its role: the kept one's for the caller's
// first sequence, made the first time it is needed; else one made now.
const RoleLayout& LayoutFor(Workspace& work, const s_wVector* sequence, const s_wVector* first, uint32_t dims,
                            bool alongSteps)
{
    if (sequence == first) {
        RoleLayout& kept = alongSteps ? work.kept.steps : work.kept.lanes;
        if (!kept.made)
            MakeLayout(kept, sequence, dims, alongSteps);
        return kept;
    }
    RoleLayout& fresh = alongSteps ? work.stepScratch : work.laneScratch;
    MakeLayout(fresh, sequence, dims, alongSteps);
    return fresh;
}

// The lanes of a wavefront kernel's vectors.
uint32_t LanesOf(DtwKernel kernel)
{
#if defined(__x86_64__)
    return kernel == DtwKernel::DiagonalAvx512 ? Avx512Cells::kLanes : Avx2Cells::kLanes;
#else
    static_cast<void>(kernel);
    return NeonCells::kLanes;
#endif
}

// The wavefront kernel's total of the cut.
float Diagonal(DtwKernel kernel, Workspace& work, const Strips& strips, const float* lanes, const float* steps,
               uint32_t dims)
{
#if defined(__x86_64__)
    return kernel == DtwKernel::DiagonalAvx512 ? DiagonalAvx512(work, strips, lanes, steps, dims)
                                               : DiagonalAvx2(work, strips, lanes, steps, dims);
#else
    static_cast<void>(kernel);
    return DiagonalNeon(work, strips, lanes, steps, dims);
#endif
}
#endif

float Total(DtwKernel kernel, Workspace& work, const s_wVector* rowSequence, const s_wVector* columnSequence,
            const s_wVector* first)
{
    const uint32_t rows = rowSequence->frame_count;
    const uint32_t cols = columnSequence->frame_count;
    const uint32_t dims =
        rowSequence->dimension < columnSequence->dimension ? rowSequence->dimension : columnSequence->dimension;
    if (rows == 0 || cols == 0)
        return rows == cols ? 0.0f : kUnreachable; // the border's D[rows][cols]
    if (kernel == DtwKernel::Plain || dims > kMostFixedPointDimensions)
        return ComparePlain(work, rowSequence, columnSequence);
#if defined(TOVIK_WAVEFRONT_KERNELS)
    const uint32_t lanes = LanesOf(kernel);
    const Strips strips = ChooseStrips(rowSequence, columnSequence, lanes);
    if (!HoldsTheSameValues(work.kept, first, dims))
        Keep(work.kept, first, dims);
    const RoleLayout& laneLayout = LayoutFor(work, strips.laneSequence, first, dims, false);
    const RoleLayout& stepLayout = LayoutFor(work, strips.stepSequence, first, dims, true);
    if (!laneLayout.fixedPoint || !stepLayout.fixedPoint)
        return ComparePlain(work, rowSequence, columnSequence);
    const float* laneValues = laneLayout.values.data();
    const float* stepValues = stepLayout.values.data();
    return Diagonal(kernel, work, strips, laneValues, stepValues, dims);
#else
    return ComparePlain(work, rowSequence, columnSequence);
#endif
}

} // namespace

bool DTW_KernelAvailable(DtwKernel kernel)
{
    switch (kernel) {
    case DtwKernel::Plain:
        return true;
    case DtwKernel::DiagonalAvx2:
        return Processor_Runs(VectorUnits::Avx2);
    case DtwKernel::DiagonalAvx512:
        return Processor_Runs(VectorUnits::Avx512);
    case DtwKernel::DiagonalNeon:
        return Processor_Runs(VectorUnits::AdvancedSimd);
    }
    return false;
}

DtwKernel DTW_ChosenKernel()
{
    switch (Processor_VectorUnits()) {
    case VectorUnits::Avx512:
        return DtwKernel::DiagonalAvx512;
    case VectorUnits::Avx2:
        return DtwKernel::DiagonalAvx2;
    case VectorUnits::AdvancedSimd:
        return DtwKernel::DiagonalNeon;
    case VectorUnits::Baseline:
        break;
    }
    return DtwKernel::Plain;
}

float DTW_CompareWith(DtwKernel kernel, const s_wVector* first, const s_wVector* second)
{
    static thread_local Workspace work;
    const s_wVector* rowSequence = first;
    const s_wVector* columnSequence = second;
    if (second->frame_count > first->frame_count) {
        rowSequence = second;
        columnSequence = first;
    }
    const uint32_t pathWeight = rowSequence->frame_count + columnSequence->frame_count;
    float total;
    try {
        total =
            Total(DTW_KernelAvailable(kernel) ? kernel : DtwKernel::Plain, work, rowSequence, columnSequence, first);
    } catch (const std::bad_alloc&) {
        // No room for the comparison: a distance that never wins.
        return std::numeric_limits<float>::quiet_NaN();
    }
    return static_cast<float>(static_cast<double>(total) / static_cast<double>(pathWeight));
}

float DTW_Compare(const s_wVector* first, const s_wVector* second)
{
    return DTW_CompareWith(DTW_ChosenKernel(), first, second);
}
