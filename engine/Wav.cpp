#include "Wav.h"

#include <cstddef>
#include <cstring>

#include "Console.h"
#include "FileAccess.h"

namespace {

constexpr size_t kHeaderSize = 44;
constexpr size_t kFormatFieldsEnd = 36;   // riff_id .. bits_per_sample

uint16_t ReadU16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void ParseHeader(const unsigned char* bytes, s_wSamples* header)
{
    std::memcpy(header->riff_id, bytes + 0, 4);
    header->riff_size = ReadU32(bytes + 4);
    std::memcpy(header->wave_id, bytes + 8, 4);
    std::memcpy(header->fmt_id, bytes + 12, 4);
    header->fmt_size = ReadU32(bytes + 16);
    header->format_tag = ReadU16(bytes + 20);
    header->channels = ReadU16(bytes + 22);
    header->sample_rate = ReadU32(bytes + 24);
    header->byte_rate = ReadU32(bytes + 28);
    header->block_align = ReadU16(bytes + 32);
    header->bits_per_sample = ReadU16(bytes + 34);
    std::memcpy(header->data_id, bytes + 36, 4);
    header->data_size = ReadU32(bytes + 40);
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

}  // namespace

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

    if (got < kFormatFieldsEnd || std::memcmp(header.riff_id, "RIFF", 4) != 0 ||
        std::memcmp(header.wave_id, "WAVE", 4) != 0 || std::memcmp(header.fmt_id, "fmt ", 4) != 0) {
        Console_Error("Error: Input file is not a PCM file.\n");
        return 2;
    }
    if (header.format_tag != 1 && header.format_tag != 7) {
        Console_Error("Error: Incorrect WAV file format.\n");
        return 2;
    }
    if (header.channels != 1 || header.sample_rate != 22050 || header.bits_per_sample != 16) {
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
    header.data_size = ReadU32(dataSize);
    if (header.format_tag == 1)
        header.data_size >>= 1;
    header.data_size = CountAvailable(WAV_FILE, header.format_tag, header.data_size);

    std::memcpy(record, &header, offsetof(s_wSamples, sample_count));
    record->sample_count = header.data_size;
    return kWavAccepted;
}
