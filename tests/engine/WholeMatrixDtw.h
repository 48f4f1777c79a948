#pragma once
// The DTW distance with the whole cost matrix, straight from the rule: the
// reference every kernel of the engine is compared with, bit for bit. The
// local distance is a parameter, so that tests can plant a wrong one.

#include <cstdint>
#include <vector>

#include "engine/Dtw.h"
#include "engine/Records.h"

namespace enginetest {

using LocalDistance = float (*)(const float* a, const float* b, unsigned long dim_a, unsigned long dim_b);

inline float WholeMatrixDtw(const s_wVector& first, const s_wVector& second, LocalDistance distance = DTW_DistEuclidian)
{
    const s_wVector& r = second.frame_count > first.frame_count ? second : first;
    const s_wVector& c = second.frame_count > first.frame_count ? first : second;
    std::vector<std::vector<float>> d(r.frame_count + 1, std::vector<float>(c.frame_count + 1, 100000.0f));
    d[0][0] = 0.0f;
    for (uint32_t i = 1; i <= r.frame_count; ++i) {
        for (uint32_t j = 1; j <= c.frame_count; ++j) {
            const float dist = distance(r.rows[i - 1], c.rows[j - 1], r.dimension, c.dimension);
            const double v = static_cast<double>(d[i - 1][j]) + dist;
            const double g = static_cast<double>(d[i - 1][j - 1]) + dist + dist;
            const double h = static_cast<double>(d[i][j - 1]) + dist;
            const bool diagonal = !(g > v);
            const double m = diagonal ? g : v;
            if (!(m < h))
                d[i][j] = static_cast<float>(h);
            else if (diagonal)
                d[i][j] = static_cast<float>(
                    static_cast<double>(static_cast<float>(d[i - 1][j - 1] + static_cast<double>(dist))) + dist);
            else
                d[i][j] = static_cast<float>(v);
        }
    }
    return static_cast<float>(static_cast<double>(d[r.frame_count][c.frame_count])
                              / static_cast<double>(r.frame_count + c.frame_count));
}

} // namespace enginetest
