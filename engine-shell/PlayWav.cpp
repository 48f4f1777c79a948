#include "engine-shell/PlayWav.h"

#include <cstdio>

#include "platform/sound/SoundLayer.h"

bool PlayWav_Read(const char* path)
{
    // Play once (mode 1), the whole file (offset 0, length 0).
    SoundStream* stream = SoundLayer_StreamOpen(path, 1, 0, 0);
    if (stream == nullptr)
        return false;
    // Any free channel; whether a device took the sound is not the caller's
    // concern.
    SoundLayer_StreamPlay(-1, stream);
    // The sound plays on until the user answers, however long ago it ended;
    // at the end of input the read returns at once.
    std::getchar();
    SoundLayer_StreamStop(stream);
    // The stream stays with the sound layer, which releases it at its close.
    return true;
}
