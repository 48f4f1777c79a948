// Oreille's reference file from the input: the reader against the format's
// own rules (each refusal its reason, every value read as stored), the
// writer giving the same bytes back, and the DTW of what was read, by every
// kernel, against the whole-matrix DTW bit for bit.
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

// The header's settings as this build writes them (bytes 12 to 52).
const std::string& DefaultSettingsBytes()
{
    static const std::string bytes = [] {
        const std::string path = fuzz::ScratchPath("empty.ref");
        FUZZ_CHECK(oreille::WriteReferenceFile(path, oreille::Features {0, 26, {}}, oreille::DefaultFrontEnd()));
        return fuzz::ReadFile(path).substr(12, 40);
    }();
    return bytes;
}

// What the format says of these bytes, and the rows when it is a reference.
ReferenceRead Expected(std::string_view bytes, oreille::Features& rows)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "MFCC")
        return ReferenceRead::OtherEngine;
    if (bytes.size() < 12 || std::memcmp(p, oreille::kReferenceMagic, 8) != 0)
        return ReferenceRead::NotReference;
    if (Le(p + 8, 2) != 1 || Le(p + 10, 2) != 76)
        return ReferenceRead::OtherVersion;
    if (bytes.size() < 76)
        return ReferenceRead::Damaged;
    if (bytes.substr(12, 40) != DefaultSettingsBytes())
        return ReferenceRead::OtherSettings;
    const uint32_t frames = Le(p + 52, 4), dimension = Le(p + 56, 4);
    if (dimension != 26 || frames > 100000 || bytes.size() - 76 < static_cast<uint64_t>(frames) * dimension * 4)
        return ReferenceRead::Damaged;
    rows = {frames, dimension, {}};
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * dimension; ++i) {
        rows.values.push_back(LeFloat(p + 76 + 4 * i));
        if (!std::isfinite(rows.values.back()))
            return ReferenceRead::Damaged;
    }
    return ReferenceRead::Read;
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
    oreille::Features read {7, 1, {1.0f}}; // left alone by a refusal
    const ReferenceRead result = oreille::ReadReferenceFile(file, oreille::DefaultFrontEnd(), read);
    std::fclose(file);
    oreille::Features expected;
    const ReferenceRead wanted = Expected(bytes, expected);
    FUZZ_CHECK(result == wanted, "read %d, the format says %d", static_cast<int>(result), static_cast<int>(wanted));
    FUZZ_CHECK(!oreille::ReferenceReadMessage(result, path).empty() || result == ReferenceRead::Read);
    if (result != ReferenceRead::Read) {
        FUZZ_CHECK(read.frameCount == 7 && read.values.size() == 1, "a refused file changed the rows");
        return 0;
    }
    FUZZ_CHECK(read.frameCount == expected.frameCount && read.dimension == expected.dimension);
    FUZZ_CHECK(read.values.size() == expected.values.size()
               && (read.values.empty()
                   || std::memcmp(read.values.data(), expected.values.data(), read.values.size() * 4) == 0));

    // Written again: the same bytes, the reserved ones zero.
    const std::string again = fuzz::ScratchPath("again.ref");
    FUZZ_CHECK(oreille::WriteReferenceFile(again, read, oreille::DefaultFrontEnd()));
    std::string original(bytes.substr(0, 76 + read.values.size() * 4));
    std::fill(original.begin() + 60, original.begin() + 76, '\0');
    FUZZ_CHECK(fuzz::ReadFile(again) == original, "the writer does not give the read file back");

    // The DTW of the rows with themselves and with their first rows.
    if (read.frameCount > 0 && read.frameCount <= 400) {
        float want = 0, got = 0;
        FUZZ_CHECK(reference::KernelsAgree(read, read, &want, &got), "DTW %.9g, whole matrix %.9g",
                   static_cast<double>(got), static_cast<double>(want));
        const oreille::Features part = FirstRows(read, 1 + data[size - 1] % read.frameCount);
        FUZZ_CHECK(reference::KernelsAgree(read, part, &want, &got), "DTW %.9g, whole matrix %.9g",
                   static_cast<double>(got), static_cast<double>(want));
    }
    return 0;
}
