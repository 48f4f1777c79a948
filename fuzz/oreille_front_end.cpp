// Oreille's front end on samples from the input: rows of the promised shape,
// every value a number, the level normalised to the word's loudest frame,
// the same bits again and on a fresh thread (its tables made anew), the same
// rows from the two stages, and the bands through the reference file's
// writer and reader giving the rows unchanged.
#include "fuzz/FuzzSupport.h"

#include "room-engine/FrontEnd.h"
#include "room-engine/ReferenceFile.h"

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

bool SameRows(const oreille::Features& a, const oreille::Features& b)
{
    return a.frameCount == b.frameCount && a.dimension == b.dimension && a.values.size() == b.values.size()
        && (a.values.empty() || std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<int16_t> samples(size / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8);
    const oreille::FrontEndSettings& settings = oreille::DefaultFrontEnd();
    const oreille::Features rows = oreille::AnalyseSamples(samples);

    const std::size_t frames =
        (std::max<std::size_t>(samples.size(), settings.frameLength) - settings.frameLength) / settings.hop + 1;
    FUZZ_CHECK(rows.dimension == oreille::FeatureDimension(settings));
    FUZZ_CHECK(rows.frameCount <= frames, "%u rows of %zu frames", rows.frameCount, frames);
    FUZZ_CHECK(rows.values.size() == static_cast<std::size_t>(rows.frameCount) * rows.dimension);
    bool allZero = true;
    for (int16_t s : samples)
        allZero = allZero && s == 0;
    if (allZero)
        FUZZ_CHECK(rows.frameCount == 0, "digital silence gave %u rows", rows.frameCount);
    float loudest = -1.0f;
    for (std::size_t f = 0; f < rows.frameCount; ++f) {
        for (std::size_t i = 0; i < rows.dimension; ++i)
            FUZZ_CHECK(std::isfinite(rows.Row(f)[i]), "row %zu value %zu is %g", f, i,
                       static_cast<double>(rows.Row(f)[i]));
        FUZZ_CHECK(rows.Row(f)[0] <= 0.0f, "c0 above the loudest frame's");
        loudest = std::max(loudest, rows.Row(f)[0]);
    }
    if (rows.frameCount > 0)
        FUZZ_CHECK(loudest == 0.0f, "the loudest frame's c0 is %g", static_cast<double>(loudest));

    FUZZ_CHECK(SameRows(oreille::AnalyseSamples(samples), rows), "a second analysis differs");
    if (size % 7 == 0) {
        oreille::Features fresh;
        std::thread([&] { fresh = oreille::AnalyseSamples(samples); }).join();
        FUZZ_CHECK(SameRows(fresh, rows), "the analysis on a fresh thread differs");
    }

    if (rows.frameCount > 0) {
        const oreille::WordBands bands = oreille::AnalyseBands(samples);
        FUZZ_CHECK(SameRows(oreille::RowsFromBands(bands), rows), "the two stages differ from the analysis");
        const std::string path = fuzz::ScratchPath("word.ref");
        FUZZ_CHECK(oreille::WriteReferenceFile(path, bands, settings));
        FILE* file = std::fopen(path.c_str(), "rb");
        FUZZ_CHECK(file != nullptr);
        oreille::Reference read;
        const oreille::ReferenceRead result = oreille::ReadReferenceFile(file, settings, read);
        std::fclose(file);
        FUZZ_CHECK(result == oreille::ReferenceRead::Read, "its own reference refused: %d", static_cast<int>(result));
        FUZZ_CHECK(SameRows(oreille::RowsFromBands(read.bands), rows), "the reference does not give the rows");
        // In its own noise too, a word lies at 0 from itself.
        const oreille::Features noisy = oreille::RowsFromBands(oreille::WithNoiseAdded(read.bands, bands.noise));
        FUZZ_CHECK(SameRows(noisy, oreille::RowsFromBands(oreille::WithNoiseAdded(bands, read.bands.noise))));
    }
    return 0;
}
