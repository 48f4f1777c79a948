#include "room-engine/ReferenceFile.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "desktop-common/RegularFile.h"
#include "contracts/LittleEndian.h"

namespace oreille {

namespace {

using Bytes = std::vector<unsigned char>;

void PutU16(Bytes& b, uint16_t v)
{
    unsigned char bytes[2];
    contracts::WriteLe16(bytes, v);
    b.insert(b.end(), bytes, bytes + 2);
}

void PutU32(Bytes& b, uint32_t v)
{
    unsigned char bytes[4];
    contracts::WriteLe32(bytes, v);
    b.insert(b.end(), bytes, bytes + 4);
}

void PutF32(Bytes& b, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(b, bits);
}

using contracts::ReadLe16;
using contracts::ReadLe32;

float GetF32(const unsigned char* p)
{
    const uint32_t bits = ReadLe32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

Bytes Header(const Features& features, const FrontEndSettings& s)
{
    Bytes b(kReferenceMagic, kReferenceMagic + 8);
    PutU16(b, kReferenceVersion);
    PutU16(b, kReferenceHeaderSize);
    PutU32(b, s.sampleRate);
    for (uint16_t v :
         {s.frameLength, s.hop, s.bandCount, s.lowHz, s.highHz, s.cepstrumCount, s.deltaWindow, s.varianceNormalised})
        PutU16(b, v);
    for (float v : {s.preEmphasis, s.floorBelowPeakDb, s.noiseSubtraction, s.noiseRemainder, s.energyWeight})
        PutF32(b, v);
    PutU32(b, features.frameCount);
    PutU32(b, features.dimension);
    b.resize(kReferenceHeaderSize, 0);
    return b;
}

FrontEndSettings SettingsOf(const unsigned char* h)
{
    FrontEndSettings s;
    s.sampleRate = ReadLe32(h + 12);
    uint16_t* shorts[] = {&s.frameLength, &s.hop,           &s.bandCount,   &s.lowHz,
                          &s.highHz,      &s.cepstrumCount, &s.deltaWindow, &s.varianceNormalised};
    for (std::size_t i = 0; i < 8; ++i)
        *shorts[i] = ReadLe16(h + 16 + 2 * i);
    float* floats[] = {&s.preEmphasis, &s.floorBelowPeakDb, &s.noiseSubtraction, &s.noiseRemainder, &s.energyWeight};
    for (std::size_t i = 0; i < 5; ++i)
        *floats[i] = GetF32(h + 32 + 4 * i);
    return s;
}

} // namespace

bool WriteReferenceFile(const std::string& path, const Features& features, const FrontEndSettings& settings)
{
    const int fd = File_OpenRegularForWriting(path.c_str());
    if (fd < 0)
        return false;
    Bytes bytes = Header(features, settings);
    bytes.reserve(bytes.size() + features.values.size() * 4);
    for (float v : features.values)
        PutF32(bytes, v);
    const bool written = File_ReplaceContent(fd, bytes.data(), bytes.size());
    return close(fd) == 0 && written;
}

ReferenceRead ReadReferenceFile(FILE* file, const FrontEndSettings& expected, Features& features)
{
    unsigned char header[kReferenceHeaderSize];
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    if (got >= 4 && std::memcmp(header, "MFCC", 4) == 0)
        return ReferenceRead::OtherEngine;
    if (got < 12 || std::memcmp(header, kReferenceMagic, 8) != 0)
        return ReferenceRead::NotReference;
    if (ReadLe16(header + 8) != kReferenceVersion || ReadLe16(header + 10) != kReferenceHeaderSize)
        return ReferenceRead::OtherVersion;
    if (got < sizeof header)
        return ReferenceRead::Damaged;
    if (!(SettingsOf(header) == expected))
        return ReferenceRead::OtherSettings;
    const uint32_t frameCount = ReadLe32(header + 52);
    const uint32_t dimension = ReadLe32(header + 56);
    if (dimension != FeatureDimension(expected) || frameCount > kMaxReferenceFrames)
        return ReferenceRead::Damaged;
    std::vector<unsigned char> raw(static_cast<std::size_t>(frameCount) * dimension * 4);
    if (std::fread(raw.data(), 1, raw.size(), file) != raw.size())
        return ReferenceRead::Damaged;
    Features read;
    read.frameCount = frameCount;
    read.dimension = dimension;
    read.values.resize(static_cast<std::size_t>(frameCount) * dimension);
    for (std::size_t i = 0; i < read.values.size(); ++i) {
        read.values[i] = GetF32(raw.data() + 4 * i);
        if (!std::isfinite(read.values[i]))
            return ReferenceRead::Damaged;
    }
    features = std::move(read);
    return ReferenceRead::Read;
}

std::string ReferenceReadMessage(ReferenceRead result, const std::string& path)
{
    switch (result) {
    case ReferenceRead::Read:
        return "";
    case ReferenceRead::OtherEngine:
        return "Error: " + path
            + " is a feature file of the Tovik engine; Oreille needs references made with Oreille -s.\n";
    case ReferenceRead::NotReference:
        return "Error: " + path + " is not an Oreille reference file.\n";
    case ReferenceRead::OtherVersion:
        return "Error: " + path + " is an Oreille reference of another version; make it again with Oreille -s.\n";
    case ReferenceRead::OtherSettings:
        return "Error: " + path + " was made with other analysis settings; make it again with Oreille -s.\n";
    case ReferenceRead::Damaged:
        return "Error: " + path + " is a damaged Oreille reference file.\n";
    }
    return "";
}

} // namespace oreille
