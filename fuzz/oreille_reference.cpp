// Oreille's reference file from the input, of either version: the reader
// against the format's own rules (each refusal its reason, every value read
// as stored), the writer giving a version-2 file's bytes back, the rows of
// any bands read finite, and the DTW of the rows, by every kernel, against
// the whole-matrix DTW bit for bit.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceWordDtw.h"

#include "room-engine/FrontEnd.h"
#include "room-engine/ReferenceFile.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using oreille::ReferenceRead;

uint32_t Le(const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

float LeFloat(const unsigned char* p)
{
    const uint32_t bits = Le(p, 4);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double LeDouble(const unsigned char* p)
{
    const uint64_t bits = Le(p, 4) | static_cast<uint64_t>(Le(p + 4, 4)) << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The header's settings as this build writes them (bytes 12 to 52), for
// the settings given.
std::string SettingsBytes(const oreille::FrontEndSettings& settings)
{
    const std::string path = fuzz::ScratchPath("empty.ref");
    FUZZ_CHECK(oreille::WriteReferenceFile(path, oreille::WordBands {}, settings));
    return fuzz::ReadFile(path).substr(12, 40);
}

const std::string& DefaultSettingsBytes()
{
    static const std::string bytes = SettingsBytes(oreille::DefaultFrontEnd());
    return bytes;
}

const std::string& FirstVersionSettingsBytes()
{
    static const std::string bytes = SettingsBytes(oreille::FirstVersionSettings());
    return bytes;
}

// The band analysis's part of the settings: rate, frame length, hop, bands,
// low and high Hz (12 to 26), pre-emphasis (32 to 36).
bool SameBandAnalysis(std::string_view settings)
{
    const std::string& own = DefaultSettingsBytes();
    return settings.substr(0, 14) == std::string_view(own).substr(0, 14)
        && settings.substr(20, 4) == std::string_view(own).substr(20, 4);
}

// What the format says of version-1 bytes, and the rows.
ReferenceRead ExpectedRows(std::string_view bytes, oreille::Reference& expected)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.substr(12, 40) != FirstVersionSettingsBytes())
        return ReferenceRead::OtherSettings;
    const uint32_t frames = Le(p + 52, 4), dimension = Le(p + 56, 4);
    if (dimension != 26 || frames > 100000 || bytes.size() - 76 < static_cast<uint64_t>(frames) * dimension * 4)
        return ReferenceRead::Damaged;
    expected.version = 1;
    oreille::Features& rows = expected.rows;
    rows = {frames, dimension, {}};
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * dimension; ++i) {
        rows.values.push_back(LeFloat(p + 76 + 4 * i));
        if (!std::isfinite(rows.values.back()))
            return ReferenceRead::Damaged;
    }
    return ReferenceRead::Read;
}

// What the format says of version-2 bytes, and the bands: the noise, the
// levels and the energies, every energy from 0 to 1e12.
ReferenceRead ExpectedBands(std::string_view bytes, oreille::Reference& expected)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint32_t frames = Le(p + 52, 4), begin = Le(p + 56, 4), end = Le(p + 60, 4);
    const std::size_t bands = 24;
    if (frames > 100000 || begin > end || end > frames)
        return ReferenceRead::Damaged;
    const std::size_t values = bands + frames + static_cast<std::size_t>(frames) * bands;
    oreille::WordBands& read = expected.bands;
    read = {frames, static_cast<uint16_t>(bands), begin, end, {}, {}, {}};
    for (std::size_t i = 0; i < values; ++i) {
        if (bytes.size() < 76 + 8 * (i + 1))
            return ReferenceRead::Damaged;
        const double v = LeDouble(p + 76 + 8 * i);
        const bool level = i >= bands && i < bands + frames;
        if (!std::isfinite(v) || (!level && !(v >= 0.0 && v <= 1e12)))
            return ReferenceRead::Damaged;
        (i < bands ? read.noise : level ? read.frameDb : read.energies).push_back(v);
    }
    expected.version = 2;
    return ReferenceRead::Read;
}

// What the format says of these bytes, and the reference when it is one.
ReferenceRead Expected(std::string_view bytes, oreille::Reference& expected)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "MFCC")
        return ReferenceRead::OtherEngine;
    if (bytes.size() < 12 || std::memcmp(p, oreille::kReferenceMagic, 8) != 0)
        return ReferenceRead::NotReference;
    const uint32_t version = Le(p + 8, 2);
    if ((version != 1 && version != 2) || Le(p + 10, 2) != 76)
        return ReferenceRead::OtherVersion;
    if (bytes.size() < 76)
        return ReferenceRead::Damaged;
    if (!SameBandAnalysis(bytes.substr(12, 40)))
        return ReferenceRead::OtherSettings;
    return version == 1 ? ExpectedRows(bytes, expected) : ExpectedBands(bytes, expected);
}

bool SameDoubles(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 8) == 0);
}

oreille::Features FirstRows(const oreille::Features& f, uint32_t count)
{
    oreille::Features part {count, f.dimension, {}};
    part.values.assign(f.values.begin(), f.values.begin() + static_cast<long>(count) * f.dimension);
    return part;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = fuzz::AsText(data, size);
    const std::string path = fuzz::ScratchPath("input.ref");
    fuzz::WriteFile(path, bytes);
    FILE* file = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(file != nullptr);
    oreille::Reference read;
    read.version = 7; // left alone by a refusal
    const ReferenceRead result = oreille::ReadReferenceFile(file, oreille::DefaultFrontEnd(), read);
    std::fclose(file);
    oreille::Reference expected;
    const ReferenceRead wanted = Expected(bytes, expected);
    FUZZ_CHECK(result == wanted, "read %d, the format says %d", static_cast<int>(result), static_cast<int>(wanted));
    FUZZ_CHECK(!oreille::ReferenceReadMessage(result, path).empty() || result == ReferenceRead::Read);
    if (result != ReferenceRead::Read) {
        FUZZ_CHECK(read.version == 7, "a refused file changed the reference");
        return 0;
    }
    FUZZ_CHECK(read.version == expected.version);
    oreille::Features rows = read.rows;
    if (read.version == 1) {
        FUZZ_CHECK(read.rows.frameCount == expected.rows.frameCount && read.rows.dimension == expected.rows.dimension);
        FUZZ_CHECK(read.rows.values.size() == expected.rows.values.size()
                   && (read.rows.values.empty()
                       || std::memcmp(read.rows.values.data(), expected.rows.values.data(), read.rows.values.size() * 4)
                           == 0));
    } else {
        const oreille::WordBands& b = read.bands;
        const oreille::WordBands& e = expected.bands;
        FUZZ_CHECK(b.frameCount == e.frameCount && b.bandCount == e.bandCount && b.wordBegin == e.wordBegin
                   && b.wordEnd == e.wordEnd);
        FUZZ_CHECK(SameDoubles(b.noise, e.noise) && SameDoubles(b.frameDb, e.frameDb)
                       && SameDoubles(b.energies, e.energies),
                   "the bands are not those stored");

        // Written again with the settings read: the same bytes, the reserved ones zero.
        const std::string again = fuzz::ScratchPath("again.ref");
        FUZZ_CHECK(oreille::WriteReferenceFile(again, read.bands, read.settings));
        const std::size_t used = 76 + (b.noise.size() + b.frameDb.size() + b.energies.size()) * 8;
        std::string original(bytes.substr(0, used));
        std::fill(original.begin() + 64, original.begin() + 76, '\0');
        FUZZ_CHECK(fuzz::ReadFile(again) == original, "the writer does not give the read file back");

        // The rows of any bands read, also in another word's noise, are numbers.
        rows = oreille::RowsFromBands(oreille::WithNoiseAdded(read.bands, read.bands.noise));
        for (float v : rows.values)
            FUZZ_CHECK(std::isfinite(v), "a row value of the bands read is %g", static_cast<double>(v));
    }

    // The DTW of the rows with themselves and with their first rows.
    if (rows.frameCount > 0 && rows.frameCount <= 400) {
        float want = 0, got = 0;
        FUZZ_CHECK(reference::KernelsAgree(rows, rows, &want, &got), "DTW %.9g, whole matrix %.9g",
                   static_cast<double>(got), static_cast<double>(want));
        const oreille::Features part = FirstRows(rows, 1 + data[size - 1] % rows.frameCount);
        FUZZ_CHECK(reference::KernelsAgree(rows, part, &want, &got), "DTW %.9g, whole matrix %.9g",
                   static_cast<double>(got), static_cast<double>(want));
    }
    return 0;
}
