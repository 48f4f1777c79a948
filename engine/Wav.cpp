#include "engine/Wav.h"

#include <cstddef>
#include <cstring>
#include <sys/stat.h>

#include "engine/Console.h"
#include "engine/FileAccess.h"
#include "contracts/LittleEndian.h"
#include "contracts/WavFormat.h"

namespace {

constexpr size_t kHeaderSize = contracts::kWavHeaderBytes;
constexpr size_t kFormatFieldsEnd = contracts::kWavFormatFieldsEnd; // riff_id .. bits_per_sample

// The engine's record of the header, from the shared reader.
void ParseHeader(const unsigned char* bytes, s_wSamples* header)
{
    const contracts::WavHeader read = contracts::ReadWavHeader(bytes);
    std::memcpy(header->riff_id, read.riffId, 4);
    header->riff_size = read.riffSize;
    std::memcpy(header->wave_id, read.waveId, 4);
    std::memcpy(header->fmt_id, read.fmtId, 4);
    header->fmt_size = read.fmtSize;
    header->format_tag = read.formatTag;
    header->channels = read.channels;
    header->sample_rate = read.sampleRate;
    header->byte_rate = read.byteRate;
    header->block_align = read.blockAlign;
    header->bits_per_sample = read.bitsPerSample;
    std::memcpy(header->data_id, read.dataId, 4);
    header->data_size = read.dataSize;
}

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

} // namespace

int WavFile_CheckFormat(const char* path, s_wSamples* record)
{
    WAV_FILE = File_OpenRegularStream(path, "rb");
    if (WAV_FILE == nullptr) {
        Console_Error("Error: Impossible to open the input file.\n");
        return 1;
    }

    // The format fields only: the data chunk is looked for right after them.
    unsigned char bytes[kHeaderSize] = {};
    const size_t got = std::fread(bytes, 1, kFormatFieldsEnd, WAV_FILE);
    s_wSamples header {};
    ParseHeader(bytes, &header);

    if (got < kFormatFieldsEnd || std::memcmp(header.riff_id, "RIFF", 4) != 0
        || std::memcmp(header.wave_id, "WAVE", 4) != 0 || std::memcmp(header.fmt_id, "fmt ", 4) != 0) {
        Console_Error("Error: Input file is not a PCM file.\n");
        return 2;
    }
    if (header.format_tag != 1 && header.format_tag != 7) {
        Console_Error("Error: Incorrect WAV file format.\n");
        return 2;
    }
    if (header.channels != contracts::kWavChannels || header.sample_rate != contracts::kWavSampleRate
        || header.bits_per_sample != contracts::kWavBitsPerSample) {
        Console_Error("Error: Incorrect format!\n");
        Console_Error("Correct format is 'Mono 16 bits at 22050 Hz'.\n");
        return 3;
    }

    unsigned char dataId[4];
    unsigned char dataSize[4];
    long dataStart = 0;
    if (!FindDataChunk(WAV_FILE, header.fmt_size, dataId, dataSize, dataStart)) {
        Console_Error("Error: Impossible to open the WAV file.\n");
        return 2;
    }
    std::memcpy(header.data_id, dataId, 4);
    header.data_size = contracts::ReadLe32(dataSize);
    if (header.format_tag == 1)
        header.data_size >>= 1;
    header.data_size = CountAvailable(WAV_FILE, dataStart, header.format_tag, header.data_size);

    std::memcpy(record, &header, offsetof(s_wSamples, sample_count));
    record->sample_count = header.data_size;
    return kWavAccepted;
}
