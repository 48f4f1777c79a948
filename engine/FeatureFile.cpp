#include "FeatureFile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kStoredCoefficients = 12;
constexpr size_t kHeaderSize = 12;

void PutU32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

uint32_t GetU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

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

bool CreateRows(s_wVector* vector)
{
    vector->rows = static_cast<float**>(std::calloc(vector->frame_count, sizeof(float*)));
    if (vector->rows == nullptr && vector->frame_count != 0) {
        std::printf("Error: No enough memory!\n");
        return false;
    }
    for (uint32_t f = 0; f < vector->frame_count; ++f) {
        vector->rows[f] = static_cast<float*>(std::calloc(vector->dimension, sizeof(float)));
        if (vector->rows[f] == nullptr) {
            std::printf("Error: No enough memory!\n");
            return false;
        }
    }
    return true;
}

void FillRows(const unsigned char* bytes, s_wVector* vector)
{
    size_t at = 0;
    for (uint32_t f = 0; f < vector->frame_count; ++f) {
        for (uint32_t i = 0; i < vector->dimension; ++i, at += 2) {
            const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
            vector->rows[f][i] = static_cast<float>(static_cast<double>(v) / 8192.0);
        }
    }
}

}  // namespace

int16_t MFCC_ToFixed(float coefficient)
{
    const double scaled = static_cast<double>(coefficient) * 8192.0;   // exact
    const double truncated = std::trunc(scaled);
    if (!(truncated >= -32768.0 && truncated <= 32767.0))
        return -32768;   // out of range, infinite or NaN
    return static_cast<int16_t>(truncated);
}

bool WavFile_Create_MFCC_File(const s_wSamples* samples, const char* path)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::printf("Error: Impossible to create the output MFCC File.\n");
        return false;
    }
    unsigned char header[kHeaderSize];
    std::memcpy(header, "MFCC", 4);
    PutU32(header + 4, samples->frame_count);
    PutU32(header + 8, kStoredCoefficients);
    std::fwrite(header, 1, kHeaderSize, file);

    unsigned char row[kStoredCoefficients * 2];
    for (uint32_t f = 0; f < samples->frame_count; ++f) {
        for (uint32_t k = 1; k <= kStoredCoefficients; ++k) {
            const uint16_t v = static_cast<uint16_t>(MFCC_ToFixed(samples->cepstra[f][k]));
            row[2 * (k - 1)] = static_cast<unsigned char>(v);
            row[2 * (k - 1) + 1] = static_cast<unsigned char>(v >> 8);
        }
        std::fwrite(row, 1, sizeof row, file);
    }
    std::fclose(file);
    return true;
}

bool DTW_CreateVector(FILE* file, s_wVector* vector)
{
    unsigned char header[kHeaderSize];
    const size_t got = std::fread(header, 1, kHeaderSize, file);
    if (got < kHeaderSize || std::memcmp(header, "MFCC", 4) != 0) {
        std::printf("Error: Incorrect MFCC file format.\n");
        return false;
    }
    const uint32_t frameCount = GetU32(header + 4);
    const uint32_t dimension = GetU32(header + 8);
    if (frameCount != 0 && dimension == 0) {
        // Rows without values would be compared for nothing, frame by frame.
        std::printf("Error: Incorrect MFCC file format.\n");
        return false;
    }
    // F x D fits in 64 bits; twice that may not, and no file holds that much.
    const unsigned long long values = static_cast<unsigned long long>(frameCount) * dimension;
    bool missing = values > std::numeric_limits<unsigned long long>::max() / 2;
    unsigned char* bytes = missing ? nullptr : ReadPromisedBytes(file, values * 2, &missing);
    if (bytes == nullptr) {
        std::printf(missing ? "Error: During create DTW vectors.\n" : "Error: No enough memory!\n");
        return false;
    }
    vector->frame_count = frameCount;
    vector->dimension = dimension;
    vector->rows = nullptr;
    const bool created = CreateRows(vector);
    if (created)
        FillRows(bytes, vector);
    std::free(bytes);
    return created;
}

void DTW_DeleteVector(s_wVector* vector)
{
    if (vector->rows == nullptr)
        return;
    for (uint32_t f = 0; f < vector->frame_count; ++f)
        std::free(vector->rows[f]);
    std::free(vector->rows);
    vector->rows = nullptr;
}
