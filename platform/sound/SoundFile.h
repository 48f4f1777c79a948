#pragma once
// Decoding of a recording into 16-bit samples with libsndfile, which is
// loaded with dlopen at the first decode: a run that plays nothing does not
// pay for loading it and its codecs.

#include <cstdint>
#include <vector>

struct DecodedSound {
    std::vector<std::int16_t> samples; // interleaved frames
    int channels = 0;
    int sampleRate = 0;
};

// Decodes every frame the file really holds (a data size in the header that
// promises more is not trusted). False when the file cannot be opened as
// audio, or libsndfile cannot be loaded.
bool SoundFile_Decode(const char* path, DecodedSound& sound);

// Gives libsndfile back when it was loaded (it stays mapped); the next
// decode takes it again.
void SoundFile_Unload();
