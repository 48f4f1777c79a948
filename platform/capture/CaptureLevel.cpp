#include "platform/capture/CaptureLevel.h"

#include <cstdint>
#include <cstdlib>

namespace capture {

int PeakMagnitude(QByteArrayView samples)
{
    int peak = 0;
    for (qsizetype at = 0; at + 1 < samples.size(); at += 2) {
        const auto low = static_cast<std::uint8_t>(samples[at]);
        const auto high = static_cast<std::uint8_t>(samples[at + 1]);
        const int sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
        const int magnitude = std::abs(sample);
        if (magnitude > peak)
            peak = magnitude;
    }
    return peak;
}

} // namespace capture
