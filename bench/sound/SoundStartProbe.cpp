// Measures, in a process of its own as the engine's every run is, the sound
// layer's start and close, and the first play (which starts the audio
// library itself). Prints "<init+close ns> <first play ns>" on stdout.
//   sound_start_probe RECORDING.wav
#include <chrono>
#include <cstdio>

#include "platform/sound/SoundLayer.h"

namespace {

using Clock = std::chrono::steady_clock;

long long NanosecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: sound_start_probe RECORDING.wav\n", stderr);
        return 2;
    }
    Clock::time_point start = Clock::now();
    const bool started = SoundLayer_Init(22050, 16, 0);
    SoundLayer_Close();
    const long long initClose = NanosecondsSince(start);
    if (!started) {
        std::fputs("sound_start_probe: the sound layer does not start\n", stderr);
        return 1;
    }

    SoundLayer_Init(22050, 16, 0);
    SoundStream* stream = SoundLayer_StreamOpen(argv[1], 1, 0, 0);
    if (stream == nullptr) {
        std::fputs("sound_start_probe: cannot open the recording\n", stderr);
        return 1;
    }
    start = Clock::now();
    SoundLayer_StreamPlay(-1, stream);
    const long long firstPlay = NanosecondsSince(start);
    SoundLayer_StreamStop(stream);
    SoundLayer_Close();
    std::printf("%lld %lld\n", initClose, firstPlay);
    return 0;
}
