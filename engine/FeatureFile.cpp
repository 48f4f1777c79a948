#include "engine/FeatureFile.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <unistd.h>

#include "desktop-common/RegularFile.h"
#include "contracts/LittleEndian.h"

namespace {

constexpr uint32_t kStoredCoefficients = 12;
constexpr size_t kHeaderSize = 12;

// The value bytes a header promises, read up to that many and no more: the
// buffer grows with what the file really holds, so a header promising
// billions of values costs nothing when the file is short. Null when the file
// ends first (or memory runs out); *missing tells which.
unsigned char* ReadPromisedBytes(FILE* file, unsigned long long promised, bool* missing)
{
    constexpr size_t kChunk = 1 << 16;
    *missing = false;
    unsigned char* buffer = nullptr;
    unsigned long long held = 0;
    while (held < promised) {
        const unsigned long long want = promised - held < kChunk ? promised - held : kChunk;
        unsigned char* grown = static_cast<unsigned char*>(std::realloc(buffer, held + want));
        if (grown == nullptr) {
            std::free(buffer);
            return nullptr;
        }
        buffer = grown;
        const size_t got = std::fread(buffer + held, 1, want, file);
        held += got;
        if (got < want) {
            std::free(buffer);
            *missing = true;
            return nullptr;
        }
    }
    if (buffer == nullptr)
        buffer = static_cast<unsigned char*>(std::malloc(1));
    return buffer;
}

// A vector's row table and all its rows in one block: [capacity][row
// table][values]. One block is kept aside when a vector is released, for the
// next vector to take: the dictionary reads a vector per entry, and after the
// first entry no entry needs memory of its own.
struct BlockHead {
    size_t capacity; // bytes after the head
    size_t pad; // keeps the row table 16-byte aligned
};

BlockHead* spareBlock = nullptr;

BlockHead* HeadOf(float** rows)
{
    return reinterpret_cast<BlockHead*>(rows) - 1;
}

// The row table and rows of a frames x dimension vector; null when the
// memory cannot be had.
float** TakeBlock(uint32_t frames, uint32_t dimension)
{
    const size_t table = static_cast<size_t>(frames) * sizeof(float*);
    const size_t values = static_cast<size_t>(frames) * dimension * sizeof(float);
    const size_t need = table + values;
    BlockHead* block = spareBlock;
    spareBlock = nullptr;
    if (block == nullptr || block->capacity < need) {
        std::free(block);
        block = static_cast<BlockHead*>(std::malloc(sizeof(BlockHead) + need));
        if (block == nullptr)
            return nullptr;
        block->capacity = need;
    }
    float** rows = reinterpret_cast<float**>(block + 1);
    float* first = reinterpret_cast<float*>(reinterpret_cast<char*>(rows) + table);
    for (uint32_t f = 0; f < frames; ++f)
        rows[f] = first + static_cast<size_t>(f) * dimension;
    return rows;
}

// Checks the 12-byte header (got of them read); false with the message.
bool ReadHeader(const unsigned char* header, size_t got, uint32_t* frameCount, uint32_t* dimension)
{
    if (got < kHeaderSize || std::memcmp(header, "MFCC", 4) != 0) {
        std::printf("Error: Incorrect MFCC file format.\n");
        return false;
    }
    *frameCount = contracts::ReadLe32(header + 4);
    *dimension = contracts::ReadLe32(header + 8);
    if (*frameCount != 0 && *dimension == 0) {
        // Rows without values would be compared for nothing, frame by frame.
        std::printf("Error: Incorrect MFCC file format.\n");
        return false;
    }
    return true;
}

// The value bytes a header promises; 0 when they could not be counted in
// 64 bits (no file holds that much).
unsigned long long PromisedBytes(uint32_t frameCount, uint32_t dimension)
{
    const unsigned long long values = static_cast<unsigned long long>(frameCount) * dimension;
    return values > std::numeric_limits<unsigned long long>::max() / 2 ? 0 : values * 2;
}

// Fills vector from the promised value bytes; false with the message when
// its memory cannot be had.
bool FillVector(const unsigned char* bytes, uint32_t frameCount, uint32_t dimension, s_wVector* vector)
{
    vector->frame_count = frameCount;
    vector->dimension = dimension;
    vector->rows = frameCount == 0 ? nullptr : TakeBlock(frameCount, dimension);
    if (vector->rows == nullptr && frameCount != 0) {
        std::printf("Error: No enough memory!\n");
        return false;
    }
    // The rows lie back to back in their block: one pass over all values.
    // v / 8192 is exact in single precision, so scaling by 2^-13 gives it.
    float* __restrict values = frameCount == 0 ? nullptr : vector->rows[0];
    const size_t count = static_cast<size_t>(frameCount) * dimension;
    for (size_t k = 0; k < count; ++k) {
        int16_t v;
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(&v, bytes + 2 * k, sizeof v); // the file's order is the machine's: one vector load for many
        else
            v = contracts::ReadLeInt16(bytes + 2 * k);
        values[k] = static_cast<float>(v) * (1.0f / 8192.0f);
    }
    return true;
}

// The buffer the entries are read into, kept for the whole run.
struct ReadBuffer {
    unsigned char* bytes = nullptr;
    size_t capacity = 0;
    bool Reserve(size_t size)
    {
        if (size <= capacity)
            return true;
        unsigned char* grown = static_cast<unsigned char*>(std::realloc(bytes, size));
        if (grown == nullptr)
            return false;
        bytes = grown;
        capacity = size;
        return true;
    }
};

ReadBuffer entryBuffer;

// One read from fd into entryBuffer at `held`, up to `want` bytes in all.
// The bytes held after it; errno is set when the read failed.
size_t ReadOnce(int fd, size_t held, size_t want)
{
    for (;;) {
        errno = 0;
        const ssize_t got = read(fd, entryBuffer.bytes + held, want - held);
        if (got < 0 && errno == EINTR)
            continue;
        return got > 0 ? held + static_cast<size_t>(got) : held;
    }
}

// Reads on until `want` bytes are held or the file ends.
size_t ReadUpTo(int fd, size_t held, size_t want)
{
    while (held < want) {
        const size_t before = held;
        held = ReadOnce(fd, held, want);
        if (held == before)
            break;
    }
    return held;
}

} // namespace

int16_t MFCC_ToFixed(float coefficient)
{
    const double scaled = static_cast<double>(coefficient) * 8192.0; // exact
    const double truncated = std::trunc(scaled);
    if (!(truncated >= -32768.0 && truncated <= 32767.0))
        return -32768; // out of range, infinite or NaN
    return static_cast<int16_t>(truncated);
}

bool WavFile_Create_MFCC_File(const s_wSamples* samples, const char* path, int openFlags)
{
    const int fd = File_OpenRegularForWriting(path, openFlags);
    if (fd < 0) {
        std::printf("Error: Impossible to create the output MFCC File.\n");
        return false;
    }
    std::vector<unsigned char> bytes(kHeaderSize + static_cast<size_t>(samples->frame_count) * kStoredCoefficients * 2);
    std::memcpy(bytes.data(), "MFCC", 4);
    contracts::WriteLe32(bytes.data() + 4, samples->frame_count);
    contracts::WriteLe32(bytes.data() + 8, kStoredCoefficients);
    unsigned char* at = bytes.data() + kHeaderSize;
    for (uint32_t f = 0; f < samples->frame_count; ++f) {
        for (uint32_t k = 1; k <= kStoredCoefficients; ++k, at += 2) {
            const uint16_t v = static_cast<uint16_t>(MFCC_ToFixed(samples->cepstra[f][k]));
            at[0] = static_cast<unsigned char>(v);
            at[1] = static_cast<unsigned char>(v >> 8);
        }
    }
    // A failed write leaves a short file, which the reader refuses.
    File_ReplaceContent(fd, bytes.data(), bytes.size());
    close(fd);
    return true;
}

bool DTW_CreateVector(FILE* file, s_wVector* vector)
{
    unsigned char header[kHeaderSize];
    const size_t got = std::fread(header, 1, kHeaderSize, file);
    uint32_t frameCount = 0;
    uint32_t dimension = 0;
    if (!ReadHeader(header, got, &frameCount, &dimension))
        return false;
    const unsigned long long promised = PromisedBytes(frameCount, dimension);
    bool missing = promised == 0 && frameCount != 0;
    unsigned char* bytes = missing ? nullptr : ReadPromisedBytes(file, promised, &missing);
    if (bytes == nullptr) {
        std::printf(missing ? "Error: During create DTW vectors.\n" : "Error: No enough memory!\n");
        return false;
    }
    const bool filled = FillVector(bytes, frameCount, dimension, vector);
    std::free(bytes);
    return filled;
}

bool DTW_ReadVectorFile(int fd, s_wVector* vector)
{
    // One read takes a whole entry of any usual size; the header says how
    // long the file is, so no read is spent on finding its end.
    constexpr size_t kStep = 1 << 16;
    if (!entryBuffer.Reserve(kStep)) {
        std::printf("Error: No enough memory!\n");
        return false;
    }
    size_t held = ReadOnce(fd, 0, kStep);
    if (held < kHeaderSize)
        held = ReadUpTo(fd, held, kHeaderSize);
    uint32_t frameCount = 0;
    uint32_t dimension = 0;
    if (!ReadHeader(entryBuffer.bytes, held, &frameCount, &dimension))
        return false;
    const unsigned long long promised = PromisedBytes(frameCount, dimension);
    if (promised == 0 && frameCount != 0) {
        std::printf("Error: During create DTW vectors.\n");
        return false;
    }
    // A longer entry is read on in steps, the buffer growing only with what
    // the file really holds.
    const unsigned long long whole = kHeaderSize + promised;
    while (held < whole) {
        const size_t want = whole - held < kStep ? static_cast<size_t>(whole) : held + kStep;
        if (!entryBuffer.Reserve(want)) {
            std::printf("Error: No enough memory!\n");
            return false;
        }
        const size_t before = held;
        held = ReadUpTo(fd, held, want);
        if (held == before || held < want)
            break;
    }
    if (held < whole) {
        std::printf("Error: During create DTW vectors.\n");
        return false;
    }
    return FillVector(entryBuffer.bytes + kHeaderSize, frameCount, dimension, vector);
}

void DTW_DeleteVector(s_wVector* vector)
{
    if (vector->rows == nullptr)
        return;
    BlockHead* block = HeadOf(vector->rows);
    if (spareBlock == nullptr || spareBlock->capacity < block->capacity) {
        std::free(spareBlock);
        spareBlock = block;
    } else {
        std::free(block);
    }
    vector->rows = nullptr;
}
