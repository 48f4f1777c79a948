/*
 * Plays a sound stream until standard input yields a character or ends.
 */
#include "PlayWav.h"

#include <cstdio>

#include "SoundLayer.h"

bool PlayWav_Read(const char* path)
{
    SoundStream* stream = SoundLayer_StreamOpen(path, 1, 0, 0);
    if (stream == nullptr)
        return false;
    SoundLayer_StreamPlay(-1, stream);
    // Without this wait the stream would be stopped right after starting.
    std::getchar();
    SoundLayer_StreamStop(stream);
    return true;
}
