#include "CaptureLevel.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Touched on the GUI thread only, like the device itself.
int g_peakSinceTaken = 0;

}  // namespace

void CaptureLevel_Observe(QByteArrayView sound, qsizetype newFrom) {
  // A piece may end inside a sample: only whole samples are looked at.
  qsizetype at = newFrom < 0 ? 0 : newFrom - newFrom % 2;
  for (; at + 1 < sound.size(); at += 2) {
    const auto low = static_cast<std::uint8_t>(sound[at]);
    const auto high = static_cast<std::uint8_t>(sound[at + 1]);
    const int sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    const int magnitude = std::abs(sample);
    if (magnitude > g_peakSinceTaken) g_peakSinceTaken = magnitude;
  }
}

int CaptureLevel_TakePeak() {
  const int peak = g_peakSinceTaken;
  g_peakSinceTaken = 0;
  return peak;
}
