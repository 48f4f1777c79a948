#include "engine/Dtw.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#if defined(__x86_64__)
// GCC 12 warns inside its own AVX-512 conversion intrinsics, whose
// "undefined" source operand is never read (a known false alarm).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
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
struct Workspace {
    std::vector<float> columns;
    std::vector<float> distances;
    std::vector<float> previous;
    std::vector<float> current;
    std::vector<float> next; // the anti-diagonal kernels' third line
    std::vector<float> rowValues; // the row sequence, coefficient-major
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
// The anti-diagonal kernels.
//
// Cell (r, c) of the cost matrix needs (r-1, c) and (r, c-1), on the
// anti-diagonal r + c - 1, and (r-1, c-1), on r + c - 2. The cells of one
// anti-diagonal do not depend on each other, so they are computed side by
// side, anti-diagonal after anti-diagonal. Each cell still does the very
// operations of BestStep in its order, in double precision, with the same
// roundings to single precision: vector lanes are IEEE operations like the
// scalar ones (no contraction, no fast-math). The stored matrix, and so the
// distance, is bit for bit the one of the row-by-row order.
//
// The local distance. The fixed-point kernels form it in single precision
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
// The property is checked on the loaded values (FixedPointValues); vectors
// that lack it (made by hand, not read from a feature file) take the plain
// kernel, which is also the kernel of processors without AVX2 (on the
// baseline instruction set the row-by-row order is the faster one).

constexpr uint32_t kMostFixedPointDimensions = 1u << 20;
constexpr size_t kBlockPadding = 16; // the widest block: 16 cells

// The local distances of a run of anti-diagonals are formed before their
// steps: they do not depend on the matrix, so the processor overlaps many of
// them, and the steps' chain from one anti-diagonal to the next is not held
// up by them.
constexpr uint32_t kDiagonalsAhead = 8;

// True when every one of the `count` values is w / 8192 with w an integer in
// -32768..32767. Scaling by 8192 is exact, so w is that product; it is
// clamped into the range first (a NaN to its lower end), so the conversion
// to an integer is always defined, and a value off the grid or out of range
// fails one of the two equalities. The wide kernels check whole blocks the
// same way (FixedPointBlocks) and leave the rest to this.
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

// Lays out the first dims values of every row coefficient-major: row f's
// value i at i * frames + f, or (reversed) at i * frames + frames - 1 - f.
void LayOut(const s_wVector* sequence, uint32_t dims, bool reversed, float* out)
{
    const uint32_t frames = sequence->frame_count;
    for (uint32_t f = 0; f < frames; ++f) {
        const float* row = sequence->rows[f];
        float* column = out + (reversed ? frames - 1 - f : f);
        for (uint32_t i = 0; i < dims; ++i)
            column[static_cast<size_t>(i) * frames] = row[i];
    }
}

// The two sequences laid out for the anti-diagonals, coefficient-major: the
// row sequence in order, the column sequence reversed, so that along one
// anti-diagonal (r up, c down) both are read at consecutive addresses.
void LayOutForDiagonals(Workspace& work, const s_wVector* rowSequence, const s_wVector* columnSequence, uint32_t dims)
{
    const uint32_t rows = rowSequence->frame_count;
    const uint32_t cols = columnSequence->frame_count;
    // The wide kernels compute whole blocks of cells and may read and write
    // up to a block past an anti-diagonal's end: room for it, never used.
    work.columns.resize(static_cast<size_t>(dims) * cols + kBlockPadding);
    work.rowValues.resize(static_cast<size_t>(dims) * rows + kBlockPadding);
    LayOut(rowSequence, dims, false, work.rowValues.data());
    LayOut(columnSequence, dims, true, work.columns.data());
    const size_t length = static_cast<size_t>(rows) + 1 + kBlockPadding;
    work.previous.resize(length); // anti-diagonal k - 2
    work.current.resize(length); // anti-diagonal k - 1
    work.next.resize(length); // anti-diagonal k
    work.distances.resize((static_cast<size_t>(rows) + kBlockPadding) * kDiagonalsAhead);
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

// The wide kernels take an anti-diagonal in blocks of 8 (AVX2) or 16
// (AVX-512) cells. Per block, each cell's distance builds up in one register
// lane, coefficient by coefficient (fused, see above); then BestStep runs on
// the whole block:
//  - its three candidates, formed and compared in double with the same
//    additions in the same order and the same comparisons (a NaN makes "not
//    greater" and "not less" true, as the negated scalar tests do);
//  - the values stored, formed in single precision: each is a sum of two
//    floats, which BestStep forms in double and rounds to single. Single
//    addition rounds the same sum once. Double has at least 2 x 24 + 1 bits,
//    so rounding first to double then to single gives that same float
//    (double rounding of a sum is then innocuous; Figueroa, as above). So
//    up + d, left + d, diagonal + d and (diagonal + d) + d, each in single
//    precision, are the very values BestStep stores;
//  - its two choices become blends.
// A last partial block computes lanes past the anti-diagonal's end from the
// padding: their results land past its end and are never read (the border
// cell there is set again afterwards).

struct Avx2Cells {
    // The comparisons for 4 cells: bit i of the results says that cell i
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

    TOVIK_AVX2 static void Distances(const float* rowValues, size_t rowStride, const float* columnValues,
                                     size_t columnStride, uint32_t dims, uint32_t count, float* distances)
    {
        for (uint32_t j = 0; j < count; j += 8) {
            __m256 sum = _mm256_setzero_ps();
#pragma GCC unroll 12
            for (uint32_t i = 0; i < dims; ++i) {
                const __m256 a = _mm256_loadu_ps(rowValues + static_cast<size_t>(i) * rowStride + j);
                const __m256 b = _mm256_loadu_ps(columnValues + static_cast<size_t>(i) * columnStride + j);
                const __m256 difference = _mm256_sub_ps(a, b);
                sum = _mm256_fmadd_ps(difference, difference, sum);
            }
            _mm256_storeu_ps(distances + j, _mm256_sqrt_ps(sum));
        }
    }

    TOVIK_AVX2 static void Steps(const float* distances, uint32_t count, const float* up, const float* left,
                                 const float* diagonal, float* out)
    {
        for (uint32_t j = 0; j < count; j += 8) {
            const __m256 d = _mm256_loadu_ps(distances + j);
            const __m256 upValues = _mm256_loadu_ps(up + j);
            const __m256 leftValues = _mm256_loadu_ps(left + j);
            const __m256 diagonalValues = _mm256_loadu_ps(diagonal + j);
            __m128 diagonalLow, horizontalLow, diagonalHigh, horizontalHigh;
            Choose(_mm256_castps256_ps128(d), _mm256_castps256_ps128(upValues), _mm256_castps256_ps128(leftValues),
                   _mm256_castps256_ps128(diagonalValues), &diagonalLow, &horizontalLow);
            Choose(_mm256_extractf128_ps(d, 1), _mm256_extractf128_ps(upValues, 1),
                   _mm256_extractf128_ps(leftValues, 1), _mm256_extractf128_ps(diagonalValues, 1), &diagonalHigh,
                   &horizontalHigh);
            const __m256 diagonalWins = _mm256_set_m128(diagonalHigh, diagonalLow);
            const __m256 horizontalWins = _mm256_set_m128(horizontalHigh, horizontalLow);
            const __m256 once = _mm256_add_ps(diagonalValues, d);
            const __m256 middle = _mm256_blendv_ps(_mm256_add_ps(upValues, d), _mm256_add_ps(once, d), diagonalWins);
            _mm256_storeu_ps(out + j, _mm256_blendv_ps(middle, _mm256_add_ps(leftValues, d), horizontalWins));
        }
    }
};

struct Avx512Cells {
    // The comparisons for 8 cells, as bit masks (see Avx2Cells::Choose).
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

    TOVIK_AVX512 static void Distances(const float* rowValues, size_t rowStride, const float* columnValues,
                                       size_t columnStride, uint32_t dims, uint32_t count, float* distances)
    {
        for (uint32_t j = 0; j < count; j += 16) {
            __m512 sum = _mm512_setzero_ps();
#pragma GCC unroll 12
            for (uint32_t i = 0; i < dims; ++i) {
                const __m512 a = _mm512_loadu_ps(rowValues + static_cast<size_t>(i) * rowStride + j);
                const __m512 b = _mm512_loadu_ps(columnValues + static_cast<size_t>(i) * columnStride + j);
                const __m512 difference = _mm512_sub_ps(a, b);
                sum = _mm512_fmadd_ps(difference, difference, sum);
            }
            _mm512_storeu_ps(distances + j, _mm512_sqrt_ps(sum));
        }
    }

    TOVIK_AVX512 static void Steps(const float* distances, uint32_t count, const float* up, const float* left,
                                   const float* diagonal, float* out)
    {
        for (uint32_t j = 0; j < count; j += 16) {
            const __m512 d = _mm512_loadu_ps(distances + j);
            const __m512 upValues = _mm512_loadu_ps(up + j);
            const __m512 leftValues = _mm512_loadu_ps(left + j);
            const __m512 diagonalValues = _mm512_loadu_ps(diagonal + j);
            __mmask8 diagonalLow, horizontalLow, diagonalHigh, horizontalHigh;
            Choose(_mm512_castps512_ps256(d), _mm512_castps512_ps256(upValues), _mm512_castps512_ps256(leftValues),
                   _mm512_castps512_ps256(diagonalValues), &diagonalLow, &horizontalLow);
            Choose(_mm512_extractf32x8_ps(d, 1), _mm512_extractf32x8_ps(upValues, 1),
                   _mm512_extractf32x8_ps(leftValues, 1), _mm512_extractf32x8_ps(diagonalValues, 1), &diagonalHigh,
                   &horizontalHigh);
            const __mmask16 diagonalWins = _mm512_kunpackb(diagonalHigh, diagonalLow);
            const __mmask16 horizontalWins = _mm512_kunpackb(horizontalHigh, horizontalLow);
            const __m512 once = _mm512_add_ps(diagonalValues, d);
            const __m512 middle =
                _mm512_mask_blend_ps(diagonalWins, _mm512_add_ps(upValues, d), _mm512_add_ps(once, d));
            _mm512_storeu_ps(out + j, _mm512_mask_blend_ps(horizontalWins, middle, _mm512_add_ps(leftValues, d)));
        }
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
#endif

// The rows first..last of anti-diagonal k.
struct DiagonalSpan {
    uint32_t first;
    uint32_t count;
};

inline DiagonalSpan SpanOf(uint32_t k, uint32_t rows, uint32_t cols)
{
    const uint32_t first = k > cols ? k - cols : 1;
    const uint32_t last = k - 1 < rows ? k - 1 : rows;
    return {first, last - first + 1};
}

template <typename Cells>
[[gnu::always_inline]] inline float DiagonalTotal(Workspace& work, uint32_t rows, uint32_t cols, uint32_t dims)
{
    float* older = work.previous.data(); // anti-diagonal k - 2
    float* old = work.current.data(); // anti-diagonal k - 1
    float* fresh = work.next.data(); // anti-diagonal k
    const float* rowValues = work.rowValues.data();
    const float* columnValues = work.columns.data();
    const size_t stride = static_cast<size_t>(rows) + kBlockPadding;
    float* distances = work.distances.data();
    // Anti-diagonals 0 and 1: D[0][0] = 0; D[0][1] = D[1][0] = unreachable.
    older[0] = 0.0f;
    old[0] = kUnreachable;
    old[1] = kUnreachable;
    for (uint32_t ahead = 2; ahead <= rows + cols; ahead += kDiagonalsAhead) {
        const uint32_t end = rows + cols - ahead + 1 < kDiagonalsAhead ? rows + cols + 1 : ahead + kDiagonalsAhead;
        // Cell (r, k - r) compares row r - 1 with column k - r - 1, which lies
        // at cols - k + r in the reversed layout.
        for (uint32_t k = ahead; k < end; ++k) {
            const DiagonalSpan span = SpanOf(k, rows, cols);
            Cells::Distances(rowValues + (span.first - 1), rows, columnValues + (cols - k + span.first), cols, dims,
                             span.count, distances + (k - ahead) * stride);
        }
        for (uint32_t k = ahead; k < end; ++k) {
            const DiagonalSpan span = SpanOf(k, rows, cols);
            Cells::Steps(distances + (k - ahead) * stride, span.count, old + span.first - 1, old + span.first,
                         older + span.first - 1, fresh + span.first);
            fresh[0] = kUnreachable; // D[0][k]
            if (k <= rows)
                fresh[k] = kUnreachable; // D[k][0]
            float* spare = older;
            older = old;
            old = fresh;
            fresh = spare;
        }
    }
    return old[rows]; // D[rows][cols], on the last anti-diagonal
}

#if defined(__x86_64__)
TOVIK_AVX2 float DiagonalAvx2(Workspace& work, uint32_t rows, uint32_t cols, uint32_t dims)
{
    return DiagonalTotal<Avx2Cells>(work, rows, cols, dims);
}

TOVIK_AVX512 float DiagonalAvx512(Workspace& work, uint32_t rows, uint32_t cols, uint32_t dims)
{
    return DiagonalTotal<Avx512Cells>(work, rows, cols, dims);
}
#endif

float Total(DtwKernel kernel, Workspace& work, const s_wVector* rowSequence, const s_wVector* columnSequence)
{
    const uint32_t rows = rowSequence->frame_count;
    const uint32_t cols = columnSequence->frame_count;
    const uint32_t dims =
        rowSequence->dimension < columnSequence->dimension ? rowSequence->dimension : columnSequence->dimension;
    if (rows == 0 || cols == 0)
        return rows == cols ? 0.0f : kUnreachable; // the border's D[rows][cols]
    if (kernel == DtwKernel::Plain || dims > kMostFixedPointDimensions)
        return ComparePlain(work, rowSequence, columnSequence);
    LayOutForDiagonals(work, rowSequence, columnSequence, dims);
#if defined(__x86_64__)
    const size_t rowCount = static_cast<size_t>(dims) * rows;
    const size_t columnCount = static_cast<size_t>(dims) * cols;
    const bool fixedPoint = kernel == DtwKernel::DiagonalAvx512
        ? FixedPointAvx512(work.rowValues.data(), rowCount) && FixedPointAvx512(work.columns.data(), columnCount)
        : FixedPointAvx2(work.rowValues.data(), rowCount) && FixedPointAvx2(work.columns.data(), columnCount);
    if (!fixedPoint)
        return ComparePlain(work, rowSequence, columnSequence);
    if (kernel == DtwKernel::DiagonalAvx512)
        return DiagonalAvx512(work, rows, cols, dims);
    return DiagonalAvx2(work, rows, cols, dims);
#else
    return ComparePlain(work, rowSequence, columnSequence);
#endif
}

DtwKernel WidestKernel()
{
#if defined(__x86_64__)
    // The processor's own report, which also tells whether the system saves
    // the wide registers.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")
        && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("fma"))
        return DtwKernel::DiagonalAvx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return DtwKernel::DiagonalAvx2;
#endif
    return DtwKernel::Plain;
}

} // namespace

bool DTW_KernelAvailable(DtwKernel kernel)
{
    switch (kernel) {
    case DtwKernel::Plain:
        return true;
    case DtwKernel::DiagonalAvx2:
        return DTW_ChosenKernel() == DtwKernel::DiagonalAvx2 || DTW_ChosenKernel() == DtwKernel::DiagonalAvx512;
    case DtwKernel::DiagonalAvx512:
        return DTW_ChosenKernel() == DtwKernel::DiagonalAvx512;
    }
    return false;
}

DtwKernel DTW_ChosenKernel()
{
    static const DtwKernel chosen = WidestKernel();
    return chosen;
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
        total = Total(DTW_KernelAvailable(kernel) ? kernel : DtwKernel::Plain, work, rowSequence, columnSequence);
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
