/*
 * Converts between the 44 bytes of a WAV header and its fields, using the same fixed offsets both
 * ways. Reading does not search for chunks, so the fields mean something only when "data" directly
 * follows a 16-byte "fmt " chunk.
 */
#include "contracts/WavFormat.h"

#include "contracts/LittleEndian.h"

#include <cstring>

namespace contracts {

namespace {

// The array type admits only four-character literals; their closing NUL is not copied.
void PutId(unsigned char* at, const char (&id)[5])
{
    std::memcpy(at, id, 4);
}

} // namespace

// `bytes` must hold at least kWavHeaderBytes bytes. The copied ids have no closing NUL, so compare
// them by length.
WavHeader ReadWavHeader(const unsigned char* bytes)
{
    WavHeader header {};
    std::memcpy(header.riffId, bytes + 0, 4);
    header.riffSize = ReadLe32(bytes + 4);
    std::memcpy(header.waveId, bytes + 8, 4);
    std::memcpy(header.fmtId, bytes + 12, 4);
    header.fmtSize = ReadLe32(bytes + 16);
    header.formatTag = ReadLe16(bytes + 20);
    header.channels = ReadLe16(bytes + 22);
    header.sampleRate = ReadLe32(bytes + 24);
    header.byteRate = ReadLe32(bytes + 28);
    header.blockAlign = ReadLe16(bytes + 32);
    header.bitsPerSample = ReadLe16(bytes + 34);
    std::memcpy(header.dataId, bytes + 36, 4);
    header.dataSize = ReadLe32(bytes + 40);
    return header;
}

std::array<unsigned char, kWavHeaderBytes> CanonicalWavHeader(uint32_t dataBytes)
{
    std::array<unsigned char, kWavHeaderBytes> header {};
    unsigned char* h = header.data();
    PutId(h + 0, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, so 44100 bytes of samples give
    // 44136. Above 4294967259 the sum wraps.
    WriteLe32(h + 4, 36u + dataBytes);
    PutId(h + 8, "WAVE");
    PutId(h + 12, "fmt ");
    WriteLe32(h + 16, 16u);
    WriteLe16(h + 20, kWavFormatPcm);
    WriteLe16(h + 22, kWavChannels);
    WriteLe32(h + 24, kWavSampleRate);
    WriteLe32(h + 28, kWavBytesPerSecond);
    WriteLe16(h + 32, kWavBlockAlign);
    WriteLe16(h + 34, kWavBitsPerSample);
    PutId(h + 36, "data");
    WriteLe32(h + 40, dataBytes);
    return header;
}

} // namespace contracts
