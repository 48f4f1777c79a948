// The byte order of every binary file the programs share (WAV, feature
// files): little-endian, read and written here only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace contracts {

constexpr uint16_t ReadLe16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

constexpr uint32_t ReadLe32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
        | (static_cast<uint32_t>(p[3]) << 24);
}

// A 16-bit sample: two's complement, low byte first.
constexpr int16_t ReadLeInt16(const unsigned char* p)
{
    return static_cast<int16_t>(ReadLe16(p));
}

constexpr void WriteLe16(unsigned char* p, uint16_t value)
{
    p[0] = static_cast<unsigned char>(value & 0xFFu);
    p[1] = static_cast<unsigned char>((value >> 8) & 0xFFu);
}

constexpr void WriteLe32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFFu);
}

// The samples of `size` bytes of 16-bit little-endian samples (an odd last
// byte is no sample).
inline std::vector<int16_t> SamplesOfLeBytes(const unsigned char* bytes, std::size_t size)
{
    std::vector<int16_t> samples(size / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = ReadLeInt16(bytes + 2 * i);
    return samples;
}

// The 16-bit little-endian bytes of `count` samples into `bytes` (2 * count).
inline void WriteSamplesAsLeBytes(const int16_t* samples, std::size_t count, unsigned char* bytes)
{
    for (std::size_t i = 0; i < count; ++i)
        WriteLe16(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
}

} // namespace contracts
