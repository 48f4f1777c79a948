#pragma once
// The capture's sound format and its WAV file: the canonical 44-byte header
// (RIFF, a 16-byte "fmt " chunk, "data") that the recognition engine accepts.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace capture {

inline constexpr std::uint32_t kCaptureSampleRate = 22050;
inline constexpr std::uint16_t kCaptureBitsPerSample = 16;
inline constexpr std::uint16_t kCaptureChannels = 1;
inline constexpr std::uint16_t kCaptureBlockAlign = kCaptureChannels * kCaptureBitsPerSample / 8;
inline constexpr std::uint32_t kCaptureBytesPerSec = kCaptureSampleRate * kCaptureBlockAlign;
inline constexpr int kWavHeaderBytes = 44;

// The header for dataBytes bytes of samples in the capture's format.
QByteArray CanonicalWavHeader(std::uint32_t dataBytes);

// Writes header and samples to path, replacing an existing file only once the
// new one is complete. An incomplete trailing sample frame is left out.
// False, and nothing written, when the file cannot be written.
bool SaveCanonicalWav(const QString& path, QByteArrayView samples);

}  // namespace capture
