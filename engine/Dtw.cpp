#include "Dtw.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <vector>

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
    const bool diagonalWins = !(twice > vertical);   // a tie goes to the diagonal
    const double best = diagonalWins ? twice : vertical;
    if (!(best < horizontal))                        // a tie goes to the horizontal
        return static_cast<float>(horizontal);
    if (diagonalWins) {
        const float once = static_cast<float>(static_cast<double>(diagonal) + static_cast<double>(d));
        return static_cast<float>(static_cast<double>(once) + static_cast<double>(d));
    }
    return static_cast<float>(vertical);
}

}  // namespace

namespace {

// The column sequence with its coefficients transposed (coefficient-major),
// so that one row's local distances to every column are formed side by side:
// each distance is still its own sum, in coefficient order, with the same
// roundings, only several sums advance at once.
struct Columns {
    const float* values = nullptr;   // dims x cols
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

}  // namespace

namespace {

float CompareIn(Workspace& work, const s_wVector* first, const s_wVector* second)
{
    const s_wVector* rowSequence = first;
    const s_wVector* columnSequence = second;
    if (second->frame_count > first->frame_count) {
        rowSequence = second;
        columnSequence = first;
    }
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

    const uint32_t dims = rowSequence->dimension < columnSequence->dimension ? rowSequence->dimension
                                                                              : columnSequence->dimension;
    Columns columns;
    TransposeColumns(columnSequence, dims, work.columns, columns);
    for (uint32_t r = 1; r <= rows; ++r) {
        current[0] = kUnreachable;
        RowDistances(rowSequence->rows[r - 1], columns, work.distances.data());
        for (uint32_t c = 1; c <= cols; ++c)
            current[c] = BestStep(previous[c], previous[c - 1], current[c - 1], work.distances[c - 1]);
        std::swap(previous, current);
    }
    const float total = previous[cols];
    const uint32_t pathWeight = rows + cols;
    return static_cast<float>(static_cast<double>(total) / static_cast<double>(pathWeight));
}

}  // namespace

float DTW_Compare(const s_wVector* first, const s_wVector* second)
{
    static thread_local Workspace work;
    try {
        return CompareIn(work, first, second);
    } catch (const std::bad_alloc&) {
        // No room for the comparison: a distance that never wins.
        return std::numeric_limits<float>::quiet_NaN();
    }
}
