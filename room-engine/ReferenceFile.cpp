/*
 * Stores a word's band analysis on disk as a fixed-size header followed by little-endian doubles,
 * and reads such references back, including version 1's, which hold finished feature rows as
 * floats. Writing builds the whole file in memory, then replaces the content in one call. Reading
 * judges the header first, and that choice of version decides how the rest is parsed. Writer and
 * readers share no layout table: the byte offsets and the order of the fields agree only by being
 * kept alike on both sides.
 */
#include "room-engine/ReferenceFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "desktop-common/RegularFile.h"
#include "contracts/EngineContract.h"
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

// Copies the bit pattern, so the value read back is identical, with no rounding through text.
void PutF32(Bytes& b, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(b, bits);
}

void PutF64(Bytes& b, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // The low half goes first, as GetF64 expects: 1.0 (0x3FF0000000000000) is stored as six zero
    // bytes, then F0 3F.
    PutU32(b, static_cast<uint32_t>(bits));
    PutU32(b, static_cast<uint32_t>(bits >> 32));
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

double GetF64(const unsigned char* p)
{
    const uint64_t bits = ReadLe32(p) | static_cast<uint64_t>(ReadLe32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The fields take 8 + 2 + 2 + 4 + 8*2 + 5*4 + 3*4 = 64 bytes, so the frame count lies at 52 and
// the word's bounds at 56 and 60, where ReadBands looks for them.
Bytes Header(const WordBands& bands, const FrontEndSettings& s)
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
    PutU32(b, bands.frameCount);
    PutU32(b, bands.wordBegin);
    PutU32(b, bands.wordEnd);
    // Zeroes fill whatever the fields leave of the header. A header size below 64 would cut the
    // word's bounds off here.
    b.resize(kReferenceHeaderSize, 0);
    return b;
}

// The inverse of Header for the settings; both arrays must list the fields in Header's order.
// Settings that the header does not hold keep their defaults.
FrontEndSettings SettingsOf(const unsigned char* h)
{
    FrontEndSettings s;
    s.sampleRate = ReadLe32(h + 12);
    uint16_t* shorts[] = {&s.frameLength, &s.hop,           &s.bandCount,   &s.lowHz,
                          &s.highHz,      &s.cepstrumCount, &s.deltaWindow, &s.varianceNormalised};
    for (std::size_t i = 0; i < 8; ++i)
        *shorts[i] = ReadLe16(h + 16 + 2 * i);
    float* floats[] = {&s.preEmphasis, &s.floorBelowPeakDb, &s.noiseSubtraction, &s.noiseRemainder, &s.energyWeight};
    // The last float starts at 32 + 4*4 = 48 and ends at 52, just before the frame count.
    for (std::size_t i = 0; i < 5; ++i)
        *floats[i] = GetF32(h + 32 + 4 * i);
    return s;
}

// Reads `count` little-endian doubles; false when the file is short or a
// value is not finite, or, for energies, negative or beyond any recording.
enum class Values { Levels, Energies };
bool ReadDoubles(FILE* file, std::size_t count, Values kind, std::vector<double>& out)
{
    std::vector<unsigned char> raw(count * 8);
    if (std::fread(raw.data(), 1, raw.size(), file) != raw.size())
        return false;
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = GetF64(raw.data() + 8 * i);
        // Levels are in decibels and may be negative, so they need only be finite.
        if (!std::isfinite(out[i]) || (kind == Values::Energies && !(out[i] >= 0.0 && out[i] <= kMaxBandEnergy)))
            return false;
    }
    return true;
}

// Version 1's body: rows ready to compare, with their dimension at offset 56, where later files
// keep the word's begin.
ReferenceRead ReadRows(FILE* file, const unsigned char* header, const FrontEndSettings& settings, Reference& reference)
{
    const uint32_t frameCount = ReadLe32(header + 52);
    const uint32_t dimension = ReadLe32(header + 56);
    // Checked before the buffer is sized, so a damaged count cannot ask for a huge allocation.
    if (dimension != FeatureDimension(settings) || frameCount > kMaxReferenceFrames)
        return ReferenceRead::Damaged;
    std::vector<unsigned char> raw(static_cast<std::size_t>(frameCount) * dimension * 4);
    if (std::fread(raw.data(), 1, raw.size(), file) != raw.size())
        return ReferenceRead::Damaged;
    // Filled apart and moved out at the end: a damaged file leaves the caller's reference as it
    // was.
    Reference read;
    read.version = kFirstReferenceVersion;
    read.settings = settings;
    read.rows.frameCount = frameCount;
    read.rows.dimension = dimension;
    read.rows.values.resize(static_cast<std::size_t>(frameCount) * dimension);
    for (std::size_t i = 0; i < read.rows.values.size(); ++i) {
        read.rows.values[i] = GetF32(raw.data() + 4 * i);
        if (!std::isfinite(read.rows.values[i]))
            return ReferenceRead::Damaged;
    }
    reference = std::move(read);
    return ReferenceRead::Read;
}

ReferenceRead ReadBands(FILE* file, const unsigned char* header, const FrontEndSettings& settings, Reference& reference)
{
    const uint32_t frameCount = ReadLe32(header + 52);
    const uint32_t wordBegin = ReadLe32(header + 56);
    const uint32_t wordEnd = ReadLe32(header + 60);
    // The word's end is exclusive: with 120 frames, 10 to 120 passes and 10 to 121 is damaged.
    // Equal bounds pass too, as a word without frames.
    if (frameCount > kMaxReferenceFrames || wordBegin > wordEnd || wordEnd > frameCount)
        return ReferenceRead::Damaged;
    Reference read;
    // The version stays at Reference's default; RowsAgainst tells the two kinds of reference apart
    // by it.
    read.settings = settings;
    WordBands& bands = read.bands;
    bands.frameCount = frameCount;
    bands.bandCount = settings.bandCount;
    bands.wordBegin = wordBegin;
    bands.wordEnd = wordEnd;
    // The file has no section marks, so these reads must follow the order in which
    // WriteReferenceFile appends the values.
    if (!ReadDoubles(file, settings.bandCount, Values::Energies, bands.noise)
        || !ReadDoubles(file, frameCount, Values::Levels, bands.frameDb)
        || !ReadDoubles(file, static_cast<std::size_t>(frameCount) * settings.bandCount, Values::Energies,
                        bands.energies))
        return ReferenceRead::Damaged;
    reference = std::move(read);
    return ReferenceRead::Read;
}

} // namespace

// Serves both sides of a version 1 comparison: ReadReferenceFile demands these settings of the
// file, and the recording's rows are made with them.
const FrontEndSettings& FirstVersionSettings()
{
    // Written out in full: the defaults may move, version 1's never do.
    static const FrontEndSettings settings {
        contracts::kWavSampleRate, 512, 220, 24, 100, 5000, 13, 2, 0.97f, 45.0f, 1.5f, 0.05f, 0.2f, 0};
    return settings;
}

bool WriteReferenceFile(const std::string& path, const WordBands& bands, const FrontEndSettings& settings)
{
    const int fd = File_OpenRegularForWriting(path.c_str());
    if (fd < 0)
        return false;
    Bytes bytes = Header(bands, settings);
    bytes.reserve(bytes.size() + (bands.noise.size() + bands.frameDb.size() + bands.energies.size()) * 8);
    for (const std::vector<double>* values : {&bands.noise, &bands.frameDb, &bands.energies})
        for (double v : *values)
            PutF64(bytes, v);
    const bool written = File_ReplaceContent(fd, bytes.data(), bytes.size());
    // close comes first in the test so that the descriptor is released even after a failed write;
    // an error it reports also counts as failure.
    return close(fd) == 0 && written;
}

ReferenceRead ReadReferenceFile(FILE* file, const FrontEndSettings& expected, Reference& reference)
{
    unsigned char header[kReferenceHeaderSize];
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    // Tested before the length check below, so even a very short file of the other engine gets its
    // own message.
    if (got >= 4 && std::memcmp(header, "MFCC", 4) == 0)
        return ReferenceRead::OtherEngine;
    // Twelve bytes cover the magic, the version and the header size, all that the next test reads.
    if (got < 12 || std::memcmp(header, kReferenceMagic, 8) != 0)
        return ReferenceRead::NotReference;
    const uint16_t version = ReadLe16(header + 8);
    if ((version != kReferenceVersion && version != kFirstReferenceVersion)
        || ReadLe16(header + 10) != kReferenceHeaderSize)
        return ReferenceRead::OtherVersion;
    // Only now is a short header called damaged: a file of another version is reported as such
    // even when it is shorter than this header.
    if (got < sizeof header)
        return ReferenceRead::Damaged;
    const FrontEndSettings stored = SettingsOf(header);
    if (!SameBandAnalysis(stored, expected))
        return ReferenceRead::OtherSettings;
    // Version 1's rows can't be remade, so every stored setting must match. Bands are turned into
    // rows at comparison time, so for them the band analysis alone has to agree.
    if (version == kFirstReferenceVersion)
        return stored == FirstVersionSettings() ? ReadRows(file, header, stored, reference)
                                                : ReferenceRead::OtherSettings;
    return ReadBands(file, header, stored, reference);
}

// Each message ends its own line, since callers print it as it is; a successful read gives an
// empty string.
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
