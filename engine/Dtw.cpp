#include "Dtw.h"

#include <cmath>
#include <cstdlib>
#include <limits>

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

float DTW_Compare(const s_wVector* first, const s_wVector* second)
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
    float* previous = static_cast<float*>(std::malloc(width * sizeof(float)));
    float* current = static_cast<float*>(std::malloc(width * sizeof(float)));
    if (previous == nullptr || current == nullptr) {
        std::free(previous);
        std::free(current);
        return std::numeric_limits<float>::quiet_NaN();
    }
    previous[0] = 0.0f;
    for (size_t c = 1; c < width; ++c)
        previous[c] = kUnreachable;

    for (uint32_t r = 1; r <= rows; ++r) {
        current[0] = kUnreachable;
        const float* rowValues = rowSequence->rows[r - 1];
        for (uint32_t c = 1; c <= cols; ++c) {
            const float d = DTW_DistEuclidian(rowValues, columnSequence->rows[c - 1], rowSequence->dimension,
                                              columnSequence->dimension);
            current[c] = BestStep(previous[c], previous[c - 1], current[c - 1], d);
        }
        float* swap = previous;
        previous = current;
        current = swap;
    }
    const float total = previous[cols];
    std::free(previous);
    std::free(current);
    const uint32_t pathWeight = rows + cols;
    return static_cast<float>(static_cast<double>(total) / static_cast<double>(pathWeight));
}
