// The WAV check, then the analysis of an accepted recording into a feature
// file, and that file read back: every value read is the coefficient cut to
// its fixed-point step, the frame count follows the framing rule, and a
// recording compared with itself is at distance 0.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceDtw.h"

#include "engine/Analysis.h"
#include "engine/Dtw.h"
#include "engine/FeatureFile.h"
#include "engine-shell/WavInput.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned long kFrameSize = 512;

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
        | static_cast<uint32_t>(p[3]) << 24;
}

// Where the samples of an accepted recording start: after "data" and its
// size, found right after the format chunk or after one foreign chunk of 4
// bytes of content.
size_t DataStart(const uint8_t* data, size_t size, uint32_t fmtSize)
{
    size_t id = static_cast<size_t>(fmtSize) + 20;
    if (id + 4 > size || std::memcmp(data + id, "data", 4) != 0)
        id += 12;
    FUZZ_CHECK(id + 8 <= size && std::memcmp(data + id, "data", 4) == 0, "accepted without a data chunk");
    return id + 8;
}

// What the header of an accepted recording must say. The sample count is in
// the format's units, 16-bit samples for PCM (tag 1) and bytes for tag 7: the
// declared count, cut to what the file holds.
void CheckAcceptedHeader(const s_wSamples& record, const uint8_t* data, size_t size)
{
    FUZZ_CHECK(record.channels == 1 && record.sample_rate == 22050 && record.bits_per_sample == 16,
               "channels %u rate %u bits %u", record.channels, record.sample_rate, record.bits_per_sample);
    FUZZ_CHECK(record.format_tag == 1 || record.format_tag == 7, "format tag %u", record.format_tag);
    const size_t start = DataStart(data, size, record.fmt_size);
    const size_t unitBytes = record.format_tag == 1 ? 2 : 1;
    const uint64_t declared = Le32(data + start - 4) / unitBytes;
    const uint64_t held = (size - start) / unitBytes;
    FUZZ_CHECK(record.sample_count == std::min(declared, held), "tag %u: %u units from %zu bytes at %zu",
               record.format_tag, record.sample_count, size, start);
}

void CheckFeatureFile(const s_wSamples& record, const std::string& path)
{
    const std::string bytes = fuzz::ReadFile(path);
    FUZZ_CHECK(bytes.size() == 12 + 24 * static_cast<size_t>(record.frame_count), "feature file of %zu bytes",
               bytes.size());
    FILE* file = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(file != nullptr);
    s_wVector vector {};
    const bool read = DTW_CreateVector(file, &vector);
    std::fclose(file);
    FUZZ_CHECK(read, "the engine's own feature file was refused");
    FUZZ_CHECK(vector.frame_count == record.frame_count && vector.dimension == 12);
    for (uint32_t f = 0; f < record.frame_count; ++f)
        for (unsigned k = 1; k <= 12; ++k) {
            const float c = record.cepstra[f][k];
            const double product = static_cast<double>(c) * 8192.0;
            const double cut = std::trunc(product);
            const int16_t fixed = (std::isfinite(product) && cut >= -32768.0 && cut <= 32767.0)
                ? static_cast<int16_t>(cut)
                : int16_t {-32768};
            const int16_t stored = static_cast<int16_t>(
                Le16(reinterpret_cast<const uint8_t*>(bytes.data()) + 12 + 2 * (static_cast<size_t>(f) * 12 + k - 1)));
            FUZZ_CHECK(stored == fixed, "frame %u coefficient %u: %g stored as %d", f, k, static_cast<double>(c),
                       stored);
            FUZZ_CHECK(vector.rows[f][k - 1] == static_cast<float>(fixed / 8192.0));
        }
    if (vector.frame_count > 0 && vector.frame_count <= 256) {
        FUZZ_CHECK(DTW_Compare(&vector, &vector) == 0.0f, "a recording against itself");
        FUZZ_CHECK(reference::SameBits(DTW_Compare(&vector, &vector), reference::Dtw(vector, vector)));
    }
    DTW_DeleteVector(&vector);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string wavPath = fuzz::ScratchPath("recording.wav");
    const std::string featurePath = fuzz::ScratchPath("recording.mfc");
    fuzz::WriteFile(wavPath, fuzz::AsText(data, size));

    WavRecording recording;
    const int check = WavFile_CheckFormat(wavPath.c_str(), recording);
    FUZZ_CHECK(check == kWavAccepted || check == 2 || check == 3, "check code %d", check);
    if (check != kWavAccepted)
        return 0;
    s_wSamples record {};
    WavFile_TakeRecording(recording, &record);
    CheckAcceptedHeader(record, data, size);
    FUZZ_CHECK(WavFile_AllocateWindows(kFrameSize, &record));
    FUZZ_CHECK(record.frame_count == WavFile_FrameCount(record.sample_count, kFrameSize));
    WavFile_MakeWindows(recording, kFrameSize, &record);
    WavFile_MFCC(kFrameSize, &record);
    FUZZ_CHECK(WavFile_Create_MFCC_File(&record, featurePath.c_str()));
    CheckFeatureFile(record, featurePath);
    WavFile_DeleteWindows(&record);
    return 0;
}
