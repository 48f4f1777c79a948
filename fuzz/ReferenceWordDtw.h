// Oreille's DTW with both whole cost matrices, straight from the rule: the
// oracle the harnesses hold every kernel of the engine to, bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "room-engine/FrontEnd.h"
#include "room-engine/Matcher.h"

namespace reference {

// Returns the cheapest path's cost per unit of weight, or kUnreachable when either word is empty,
// the dimensions differ or one word is over twice as long: 20 frames against 10 are compared,
// against 9 they are not.
inline float WordDtw(const oreille::Features& first, const oreille::Features& second)
{
    const std::size_t n = first.frameCount;
    const std::size_t m = second.frameCount;
    if (n == 0 || m == 0 || first.dimension != second.dimension || n > 2 * m || m > 2 * n)
        return oreille::kUnreachable;
    // Frames start at index 2, so the steps back to i - 1 and j - 1 stay inside the matrix and
    // meet infinite cost at the edges.
    const std::size_t width = m + 2;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> local((n + 2) * width, 0.0f);
    std::vector<float> cost((n + 2) * width, kInf);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < m; ++j) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < first.dimension; ++c) {
                const float d = first.Row(i)[c] - second.Row(j)[c];
                // Square and sum are rounded separately in float; a fused multiply-add would round
                // once and could differ in the last bit.
                const float square = d * d;
                sum = sum + square;
            }
            local[(i + 2) * width + j + 2] = std::sqrt(sum);
        }
    auto d = [&](std::size_t i, std::size_t j) { return local[i * width + j]; };
    auto g = [&](std::size_t i, std::size_t j) -> float& { return cost[i * width + j]; };
    g(2, 2) = 2.0f * d(2, 2);
    for (std::size_t i = 2; i < n + 2; ++i)
        for (std::size_t j = 2; j < m + 2; ++j) {
            // The start cell is already set; computed here, it would become infinite from its
            // border neighbours.
            if (i == 2 && j == 2)
                continue;
            const float diagonal = g(i - 1, j - 1) + 2.0f * d(i, j);
            const float across = g(i, j - 1) + d(i, j);
            const float down = g(i - 1, j) + d(i, j);
            g(i, j) = std::min(diagonal, std::min(across, down));
        }
    const float total = g(n + 1, m + 1);
    // Values large enough to overflow float end here too, as does a NaN.
    if (!std::isfinite(total))
        return oreille::kUnreachable;
    // The start and each diagonal step weigh 2, a straight step 1, so every path weighs n + m: 3
    // frames against 2, all distances 1, cost 5 and give 1.
    return total / static_cast<float>(n + m);
}

inline bool SameFloatBits(float a, float b)
{
    // Stricter than ==: 0.0 and -0.0 differ, while NaNs match only with the same payload.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every kernel this processor runs against the whole matrix, both orders.
inline bool KernelsAgree(const oreille::Features& a, const oreille::Features& b, float* expected, float* got)
{
    // On a mismatch, expected and got keep the two differing values for the caller to report.
    for (const auto* pair : {&a, &b}) {
        const oreille::Features& x = *pair;
        const oreille::Features& y = pair == &a ? b : a;
        *expected = WordDtw(x, y);
        for (oreille::WordKernel kernel :
             {oreille::WordKernel::Plain, oreille::WordKernel::StripsAvx2, oreille::WordKernel::StripsNeon}) {
            *got = oreille::CompareWordsWith(kernel, x, y);
            if (!SameFloatBits(*got, *expected))
                return false;
        }
    }
    return true;
}

} // namespace reference
