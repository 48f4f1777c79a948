#include "engine/Wav.h"

#include <cstddef>
#include <cstring>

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

bool ReadFour(FILE* file, unsigned char* out)
{
    return std::fread(out, 1, 4, file) == 4;
}

// Looks for "data" right after the format chunk, or after one foreign chunk
// of exactly 4 bytes of content; reads the chunk's id and size.
bool FindDataChunk(FILE* file, uint32_t fmtSize, unsigned char* id, unsigned char* size)
{
    const long position = static_cast<long>(fmtSize) + 20;
    if (std::fseek(file, position, SEEK_SET) != 0 || !ReadFour(file, id))
        return false;
    if (std::memcmp(id, "data", 4) != 0) {
        if (std::fseek(file, 8, SEEK_CUR) != 0 || !ReadFour(file, id))
            return false;
        if (std::memcmp(id, "data", 4) != 0)
            return false;
    }
    return ReadFour(file, size);
}

// Number of sample units (16-bit samples for tag 1, bytes for tag 7) that
// the file holds from its current position; the declared count when the
// file's size cannot be learnt.
uint32_t CountAvailable(FILE* file, uint16_t formatTag, uint32_t declared)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return declared;
    const long end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    if (end < here)
        return declared;
    const unsigned long bytes = static_cast<unsigned long>(end - here);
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

    unsigned char bytes[kHeaderSize] = {};
    const size_t got = std::fread(bytes, 1, kHeaderSize, WAV_FILE);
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
    if (!FindDataChunk(WAV_FILE, header.fmt_size, dataId, dataSize)) {
        Console_Error("Error: Impossible to open the WAV file.\n");
        return 2;
    }
    std::memcpy(header.data_id, dataId, 4);
    header.data_size = contracts::ReadLe32(dataSize);
    if (header.format_tag == 1)
        header.data_size >>= 1;
    header.data_size = CountAvailable(WAV_FILE, header.format_tag, header.data_size);

    std::memcpy(record, &header, offsetof(s_wSamples, sample_count));
    record->sample_count = header.data_size;
    return kWavAccepted;
}
