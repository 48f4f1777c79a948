#pragma once
// The capture's sound format and its WAV file: the canonical 44-byte header
// (RIFF, a 16-byte "fmt " chunk, "data") that the recognition engine accepts,
// as contracts/WavFormat.h writes it.
#include "contracts/WavFormat.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace capture {

inline constexpr std::uint16_t kCaptureBitsPerSample = contracts::kWavBitsPerSample;
inline constexpr std::uint16_t kCaptureChannels = contracts::kWavChannels;
inline constexpr std::uint16_t kCaptureBlockAlign = contracts::kWavBlockAlign;
inline constexpr std::uint32_t kCaptureBytesPerSec = contracts::kWavBytesPerSecond;
using contracts::kWavHeaderBytes;

// Writes header and samples to path, replacing an existing file only once the
// new one is complete. An incomplete trailing sample frame is left out.
// False, and nothing written, when the file cannot be written.
bool SaveCanonicalWav(const QString& path, QByteArrayView samples);

} // namespace capture
