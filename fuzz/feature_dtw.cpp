// Two feature files from one input: the reader against the format's own
// rules, and the engine's DTW against the whole-matrix DTW, bit for bit.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceDtw.h"

#include "engine/Dtw.h"
#include "engine/FeatureFile.h"

#include <cstring>
#include <optional>
#include <vector>

namespace {

// The values a feature file holds by the format, frame by frame; nullopt
// when the file is not one. `empty frames` flags the one case the engine
// may refuse although the format allows it: frames without coefficients.
struct Parsed {
    uint32_t frames = 0, dimension = 0;
    std::vector<float> values;
};

uint32_t Le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
        | static_cast<uint32_t>(p[3]) << 24;
}

std::optional<Parsed> ParseFeatureFile(std::string_view bytes)
{
    if (bytes.size() < 12 || bytes.substr(0, 4) != "MFCC")
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    Parsed parsed;
    parsed.frames = Le32(p + 4);
    parsed.dimension = Le32(p + 8);
    const uint64_t count = static_cast<uint64_t>(parsed.frames) * parsed.dimension;
    if (count > (bytes.size() - 12) / 2)
        return std::nullopt;
    for (uint64_t i = 0; i < count; ++i) {
        const int16_t v = static_cast<int16_t>(p[12 + 2 * i] | p[13 + 2 * i] << 8);
        parsed.values.push_back(static_cast<float>(v / 8192.0));
    }
    return parsed;
}

// Reads one file with the engine; checks it against the format.
bool ReadWithEngine(const std::string& path, std::string_view bytes, s_wVector& vector)
{
    fuzz::WriteFile(path, bytes);
    FILE* file = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(file != nullptr);
    const bool read = DTW_CreateVector(file, &vector);
    std::fclose(file);
    const std::optional<Parsed> expected = ParseFeatureFile(bytes);
    if (!read) {
        FUZZ_CHECK(!expected || (expected->frames > 0 && expected->dimension == 0),
                   "a valid file of %u frames of %u refused", expected->frames, expected->dimension);
        DTW_DeleteVector(&vector);
        return false;
    }
    FUZZ_CHECK(expected.has_value(), "a file that is none was read");
    FUZZ_CHECK(vector.frame_count == expected->frames && vector.dimension == expected->dimension);
    for (uint32_t f = 0; f < vector.frame_count; ++f)
        for (uint32_t i = 0; i < vector.dimension; ++i)
            FUZZ_CHECK(vector.rows[f][i] == expected->values[static_cast<size_t>(f) * vector.dimension + i]);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t split = std::min<size_t>(size - 2, static_cast<size_t>(data[0] | data[1] << 8));
    const std::string_view rest = fuzz::AsText(data + 2, size - 2);
    s_wVector first {}, second {};
    const bool firstRead = ReadWithEngine(fuzz::ScratchPath("first.mfc"), rest.substr(0, split), first);
    const bool secondRead = ReadWithEngine(fuzz::ScratchPath("second.mfc"), rest.substr(split), second);
    if (firstRead && secondRead && static_cast<uint64_t>(first.frame_count + 1) * (second.frame_count + 1) <= 200000) {
        const float distance = DTW_Compare(&first, &second);
        const float expected = reference::Dtw(first, second);
        FUZZ_CHECK(reference::SameBits(distance, expected), "DTW %.9g, whole matrix %.9g",
                   static_cast<double>(distance), static_cast<double>(expected));
        if (first.frame_count != second.frame_count)
            FUZZ_CHECK(reference::SameBits(DTW_Compare(&second, &first), distance), "orientation");
    }
    DTW_DeleteVector(&first);
    DTW_DeleteVector(&second);
    return 0;
}
