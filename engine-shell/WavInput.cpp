#include "engine-shell/WavInput.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "contracts/LittleEndian.h"
#include "desktop-common/RegularFile.h"
#include "engine-shell/Console.h"

namespace {

constexpr size_t kHeaderSize = contracts::kWavHeaderBytes;
constexpr size_t kFormatFieldsEnd = contracts::kWavFormatFieldsEnd; // riff_id .. bits_per_sample

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadBytes(FILE* file, unsigned char* out, size_t count)
{
    return std::fread(out, 1, count, file) == count;
}

bool ReadFour(FILE* file, unsigned char* out)
{
    return ReadBytes(file, out, 4);
}

// Looks for "data" right after the format chunk, or after one foreign chunk
// of exactly 4 bytes of content; reads the chunk's id and size, and leaves
// at `position` the offset of the byte after them. The stream stands right
// after the format fields: the usual 16-byte format chunk ends there, and the
// chunks are read on from it (a seek would make the stream read its first
// block again); a format chunk of another size is reached with a seek.
bool FindDataChunk(FILE* file, uint32_t fmtSize, unsigned char* id, unsigned char* size, long& position)
{
    position = static_cast<long>(fmtSize) + 20;
    if (fmtSize != kFormatFieldsEnd - 20 && std::fseek(file, position, SEEK_SET) != 0)
        return false;
    if (!ReadFour(file, id))
        return false;
    position += 4;
    if (std::memcmp(id, "data", 4) != 0) {
        unsigned char skipped[8];
        if (!ReadBytes(file, skipped, sizeof skipped) || !ReadFour(file, id))
            return false;
        position += 12;
        if (std::memcmp(id, "data", 4) != 0)
            return false;
    }
    position += 4;
    return ReadFour(file, size);
}

// Number of sample units (16-bit samples for tag 1, bytes for tag 7) that
// the file holds from offset `here`; the declared count when the file's size
// cannot be learnt.
uint32_t CountAvailable(FILE* file, long here, uint16_t formatTag, uint32_t declared)
{
    struct stat status { };
    if (fstat(fileno(file), &status) != 0 || status.st_size < here)
        return declared;
    const unsigned long bytes = static_cast<unsigned long>(status.st_size - here);
    const unsigned long units = formatTag == 1 ? bytes / 2 : bytes;
    return units < declared ? static_cast<uint32_t>(units) : declared;
}

// The 16-bit samples from the stream's position on: `count` of them, fewer
// where the file ends first; each little-endian on every host.
std::vector<int16_t> ReadSamples(FILE* file, uint32_t count)
{
    std::vector<int16_t> samples(count);
    samples.resize(std::fread(samples.data(), 2, count, file));
    for (int16_t& sample : samples) { // the file's bytes, in place
        unsigned char bytes[2];
        std::memcpy(bytes, &sample, 2);
        sample = contracts::ReadLeInt16(bytes);
    }
    return samples;
}

} // namespace

int WavFile_CheckFormat(const char* path, WavRecording& recording)
{
    File file(File_OpenRegularStream(path, "rb"));
    if (!file) {
        Console_Error("Error: Impossible to open the input file.\n");
        return 1;
    }

    // The format fields only: the data chunk is looked for right after them.
    unsigned char bytes[kHeaderSize] = {};
    const size_t got = std::fread(bytes, 1, kFormatFieldsEnd, file.get());
    contracts::WavHeader header = contracts::ReadWavHeader(bytes);

    if (got < kFormatFieldsEnd || std::memcmp(header.riffId, "RIFF", 4) != 0
        || std::memcmp(header.waveId, "WAVE", 4) != 0 || std::memcmp(header.fmtId, "fmt ", 4) != 0) {
        Console_Error("Error: Input file is not a PCM file.\n");
        return 2;
    }
    if (header.formatTag != 1 && header.formatTag != 7) {
        Console_Error("Error: Incorrect WAV file format.\n");
        return 2;
    }
    if (header.channels != contracts::kWavChannels || header.sampleRate != contracts::kWavSampleRate
        || header.bitsPerSample != contracts::kWavBitsPerSample) {
        Console_Error("Error: Incorrect format!\n");
        Console_Error("Correct format is 'Mono 16 bits at 22050 Hz'.\n");
        return 3;
    }

    unsigned char dataId[4];
    unsigned char dataSize[4];
    long dataStart = 0;
    if (!FindDataChunk(file.get(), header.fmtSize, dataId, dataSize, dataStart)) {
        Console_Error("Error: Impossible to open the WAV file.\n");
        return 2;
    }
    std::memcpy(header.dataId, dataId, 4);
    header.dataSize = contracts::ReadLe32(dataSize);
    if (header.formatTag == 1)
        header.dataSize >>= 1;
    header.dataSize = CountAvailable(file.get(), dataStart, header.formatTag, header.dataSize);

    recording.header = header;
    recording.sampleCount = header.dataSize;
    recording.samples = ReadSamples(file.get(), header.dataSize);
    return kWavAccepted;
}
