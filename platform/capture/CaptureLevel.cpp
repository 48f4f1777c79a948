/*
 * Scans samples for the largest distance from zero, keeping no state between calls.
 */
#include "platform/capture/CaptureLevel.h"

#include "contracts/LittleEndian.h"

#include <cstdlib>

namespace capture {

int PeakMagnitude(QByteArrayView samples)
{
    int peak = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
    for (qsizetype at = 0; at + 1 < samples.size(); at += 2) {
        // Widened to int first, so -32768 gives 32768, which a signed 16-bit value cannot hold.
        const int magnitude = std::abs(static_cast<int>(contracts::ReadLeInt16(bytes + at)));
        if (magnitude > peak)
            peak = magnitude;
    }
    return peak;
}

} // namespace capture
