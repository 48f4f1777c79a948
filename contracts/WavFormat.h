// The WAV file the capture writes and the engines read: mono 16-bit PCM at
// 22050 Hz behind the canonical 44-byte header (RIFF, a 16-byte "fmt "
// chunk, "data").
#pragma once

#include <array>
#include <cstdint>

namespace contracts {

inline constexpr uint32_t kWavSampleRate = 22050;
inline constexpr uint16_t kWavBitsPerSample = 16;
inline constexpr uint16_t kWavChannels = 1;
inline constexpr uint16_t kWavBlockAlign = kWavChannels * kWavBitsPerSample / 8;
inline constexpr uint32_t kWavBytesPerSecond = kWavSampleRate * kWavBlockAlign;
inline constexpr uint16_t kWavFormatPcm = 1;
inline constexpr int kWavHeaderBytes = 44;
// The fields from "RIFF" to bits-per-sample; "data" and its size follow.
inline constexpr int kWavFormatFieldsEnd = 36;

// The header's fields as they stand in the file.
struct WavHeader {
    char riffId[4];
    uint32_t riffSize;
    char waveId[4];
    char fmtId[4];
    uint32_t fmtSize;
    uint16_t formatTag;
    uint16_t channels;
    uint32_t sampleRate;
    uint32_t byteRate;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    char dataId[4];
    uint32_t dataSize;
};

// The 44 bytes of a canonical header, read as they stand (nothing checked).
WavHeader ReadWavHeader(const unsigned char* bytes);

// The canonical header for dataBytes bytes of samples in the format above.
std::array<unsigned char, kWavHeaderBytes> CanonicalWavHeader(uint32_t dataBytes);

} // namespace contracts
