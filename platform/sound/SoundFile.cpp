/*
 * Turns an audio file into one run of interleaved 16-bit samples through libsndfile, whose
 * functions are reached by pointers in a single file-wide record. A decode fills that record if it
 * is empty, opens the file, checks its format, reads it block by block and closes it. Between
 * calls the record is either empty or complete. It has no lock, so decoding and unloading belong
 * on one thread.
 */
#include "platform/sound/SoundFile.h"

#include <sndfile.h>

#include "platform/sound/SharedLibrary.h"

namespace {

constexpr const char* soundFileSoname = "libsndfile.so.1";
constexpr sf_count_t framesPerRead = 4096;

struct SoundFileLibrary {
    void* handle = nullptr;
    decltype(&sf_open) Open = nullptr;
    decltype(&sf_readf_short) ReadFramesShort = nullptr;
    decltype(&sf_close) Close = nullptr;
};

SoundFileLibrary library;

bool LoadSoundFileLibrary()
{
    // A set handle means all three functions were found, because a partial load is emptied again
    // below.
    if (library.handle != nullptr)
        return true;
    // Kept mapped once loaded, like PortAudio: reloading its codecs each run
    // of the layer would only cost time.
    library.handle = dlopen(soundFileSoname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library.handle == nullptr)
        return false;
    if (SharedLibrary_Resolve(library.handle, "sf_open", library.Open)
        && SharedLibrary_Resolve(library.handle, "sf_readf_short", library.ReadFramesShort)
        && SharedLibrary_Resolve(library.handle, "sf_close", library.Close))
        return true;
    SoundFile_Unload();
    return false;
}

// Reads in blocks until the file ends, so memory follows what is in the file.
void ReadAllFrames(SNDFILE* file, DecodedSound& sound)
{
    const auto channels = static_cast<std::size_t>(sound.channels);
    for (;;) {
        const std::size_t used = sound.samples.size();
        // Room for a full block is made first, then cut back to what arrived. A stereo file of
        // 10000 frames grows to 8192, 16384 and 24576 samples; the third read brings 1808 frames,
        // so 20000 samples stay.
        sound.samples.resize(used + static_cast<std::size_t>(framesPerRead) * channels);
        const sf_count_t read = library.ReadFramesShort(file, sound.samples.data() + used, framesPerRead);
        // A negative count is taken as nothing read, which also ends the loop.
        const std::size_t framesRead = read > 0 ? static_cast<std::size_t>(read) : 0;
        sound.samples.resize(used + framesRead * channels);
        if (framesRead < static_cast<std::size_t>(framesPerRead))
            break;
    }
    sound.samples.shrink_to_fit();
}

} // namespace

bool SoundFile_Decode(const char* path, DecodedSound& sound)
{
    sound = DecodedSound {};
    if (path == nullptr || !LoadSoundFileLibrary())
        return false;
    SF_INFO info {};
    SNDFILE* file = library.Open(path, SFM_READ, &info);
    if (file == nullptr)
        return false;
    // Callers divide by the channel count, so a decoded sound must have at least one channel.
    if (info.channels <= 0 || info.samplerate <= 0) {
        library.Close(file);
        return false;
    }
    sound.channels = info.channels;
    sound.sampleRate = info.samplerate;
    ReadAllFrames(file, sound);
    library.Close(file);
    return true;
}

void SoundFile_Unload()
{
    if (library.handle != nullptr)
        dlclose(library.handle);
    library = SoundFileLibrary {};
}
