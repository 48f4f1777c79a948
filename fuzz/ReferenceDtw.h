// The DTW distance as its rules tell it, over the whole cost matrix: the
// harnesses hold the engine's two-row DTW against it bit for bit.
#pragma once

#include "engine/Records.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace reference {

// The running sum is rounded to float after each coefficient; keeping it in double could change
// the last bit, which SameBits compares. Coefficients beyond the shorter row are ignored.
inline float Euclidean(const float* a, const float* b, unsigned long dimA, unsigned long dimB)
{
    float sum = 0.0f;
    for (unsigned long i = 0; i < dimA && i < dimB; ++i) {
        const double difference = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum = static_cast<float>(difference * difference + static_cast<double>(sum));
    }
    return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

inline float Dtw(const s_wVector& first, const s_wVector& second)
{
    // The longer sequence gives the rows, and first does when lengths are equal, so swapping
    // sequences of unequal length changes nothing.
    const s_wVector& rowSequence = second.frame_count > first.frame_count ? second : first;
    const s_wVector& columnSequence = second.frame_count > first.frame_count ? first : second;
    const uint32_t rows = rowSequence.frame_count, cols = columnSequence.frame_count;
    // The border stays at 100000 except at the origin. Against an empty sequence it decides the
    // result: 20 frames and none give 100000 / 20 = 5000.
    std::vector<std::vector<float>> cost(rows + 1, std::vector<float>(cols + 1, 100000.0f));
    cost[0][0] = 0.0f;
    for (uint32_t r = 1; r <= rows; ++r)
        for (uint32_t c = 1; c <= cols; ++c) {
            const float d = Euclidean(rowSequence.rows[r - 1], columnSequence.rows[c - 1], rowSequence.dimension,
                                      columnSequence.dimension);
            const double vertical = static_cast<double>(cost[r - 1][c]) + d;
            const double diagonal = static_cast<double>(cost[r - 1][c - 1]) + d + d;
            const double horizontal = static_cast<double>(cost[r][c - 1]) + d;
            // A tie goes to the diagonal over the vertical, but to the horizontal over either.
            const bool diagonalChosen = !(diagonal > vertical);
            const double chosen = diagonalChosen ? diagonal : vertical;
            if (chosen < horizontal) {
                // The steps are compared in double, yet the diagonal is stored with a rounding to
                // float after each of its two additions of d.
                cost[r][c] = diagonalChosen
                    ? static_cast<float>(
                        static_cast<double>(static_cast<float>(static_cast<double>(cost[r - 1][c - 1]) + d)) + d)
                    : static_cast<float>(vertical);
            } else {
                cost[r][c] = static_cast<float>(horizontal);
            }
        }
    // One frame each at distance 3 costs 6, divided by 2 gives 3. Two empty sequences give 0 / 0,
    // a NaN.
    const uint32_t weight = rows + cols;
    return static_cast<float>(static_cast<double>(cost[rows][cols]) / static_cast<double>(weight));
}

// Equal to the bit, two NaNs of any payload counting as one.
inline bool SameBits(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

} // namespace reference
