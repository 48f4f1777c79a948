// How many frames of each recording Oreille compares: one line per file,
// "FRAMES FILE" (-1 when the file cannot be read). The accuracy benchmark
// sets a test's count against its clean take's to show how much of the word
// the cut keeps.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "room-engine/FrontEnd.h"
#include "room-engine/Recognition.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::vector<int16_t> samples;
        const bool read = oreille::ReadRecording(argv[i], samples) == -1;
        const long frames = read ? static_cast<long>(oreille::AnalyseSamples(samples).frameCount) : -1L;
        std::printf("%ld %s\n", frames, argv[i]);
    }
    return 0;
}
