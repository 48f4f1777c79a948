#pragma once
// Small fixtures for the engine tests: scratch directories, WAV and feature
// files built byte by byte.

#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace enginetest {

using Bytes = std::vector<unsigned char>;

// The tests' scratch folder, its path as a filesystem path.
class ScratchDir {
public:
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return folder_ / name; }

private:
    TempDir folder_;
    std::filesystem::path path_ {folder_.path()};
};

inline void PutU16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

inline void PutU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline void PutText(Bytes& b, const char* text)
{
    for (const char* p = text; *p; ++p)
        b.push_back(static_cast<unsigned char>(*p));
}

struct WavShape {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t sampleRate = 22050;
    uint16_t bitsPerSample = 16;
    uint32_t fmtSize = 16;
    bool factChunk = false; // a 4-byte chunk between fmt and data
    uint32_t declaredDataSize = 0; // 0: the real size of the samples
};

// A WAV file: RIFF header, format chunk, optional fact chunk, data chunk.
inline Bytes MakeWav(const std::vector<int16_t>& samples, const WavShape& shape = {})
{
    Bytes b;
    PutText(b, "RIFF");
    PutU32(b, 0); // riff_size, not checked
    PutText(b, "WAVE");
    PutText(b, "fmt ");
    PutU32(b, shape.fmtSize);
    PutU16(b, shape.formatTag);
    PutU16(b, shape.channels);
    PutU32(b, shape.sampleRate);
    PutU32(b, shape.sampleRate * shape.channels * shape.bitsPerSample / 8);
    PutU16(b, static_cast<uint16_t>(shape.channels * shape.bitsPerSample / 8));
    PutU16(b, shape.bitsPerSample);
    for (uint32_t i = 16; i < shape.fmtSize; ++i)
        b.push_back(0);
    if (shape.factChunk) {
        PutText(b, "fact");
        PutU32(b, 4);
        PutU32(b, static_cast<uint32_t>(samples.size()));
    }
    PutText(b, "data");
    const uint32_t realSize = static_cast<uint32_t>(samples.size() * 2);
    PutU32(b, shape.declaredDataSize != 0 ? shape.declaredDataSize : realSize);
    for (int16_t s : samples)
        PutU16(b, static_cast<uint16_t>(s));
    return b;
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A feature file: "MFCC", frame count, dimension, then the given values.
inline Bytes MakeFeatureFile(uint32_t frames, uint32_t dimension, const std::vector<int16_t>& values)
{
    Bytes b;
    PutText(b, "MFCC");
    PutU32(b, frames);
    PutU32(b, dimension);
    for (int16_t v : values)
        PutU16(b, static_cast<uint16_t>(v));
    return b;
}

} // namespace enginetest
