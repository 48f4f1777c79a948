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

// How far a saved file must be kept. A recording the user saves is flushed to
// the disk before it replaces the old one; a recording handed at once to the
// engine and made anew at the next utterance is only renamed into place: on a
// busy disk or an SD card the flush took up to a second of the cycle, and a
// crash can only lose a file that no one would read again.
enum class WavKeeping { Flushed, Transient };

// Writes header and samples to path, replacing an existing file only once the
// new one is complete. A flushed save writes a link's target, as an editor's
// save does; a transient one replaces the link itself. An incomplete trailing
// sample frame is left out. False, and nothing written, when the file cannot be
// written.
bool SaveCanonicalWav(const QString& path, QByteArrayView samples, WavKeeping keeping = WavKeeping::Flushed);

} // namespace capture
