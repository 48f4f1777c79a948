#pragma once
// A quiet room's floor for the listening tests: uniform noise at -60 dBFS,
// the same sequence in every run of a test program.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "contracts/WavFormat.h"

namespace test_support {

inline std::vector<std::int16_t> RoomFloor(double seconds)
{
    static std::uint32_t seed = 1;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * contracts::kWavSampleRate));
    for (std::int16_t& sample : samples) {
        seed = seed * 1103515245u + 12345u;
        sample =
            static_cast<std::int16_t>(std::lround(56.75 * (static_cast<double>((seed >> 8) & 0xFFFF) / 32768.0 - 1.0)));
    }
    return samples;
}

} // namespace test_support
