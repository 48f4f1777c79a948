// Oreille: the recognition engine for real voices in real rooms, with the
// command line of the MFCC engine (-p, -s, -c, -d), its exit codes, its
// messages and its result file.

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/CommandLine.h"
#include "engine/Console.h"
#include "room-engine/FrontEnd.h"
#include "engine/PlayWav.h"
#include "room-engine/Recognition.h"
#include "platform/sound/SoundLayer.h"

namespace oreille {
namespace {

void PrintBanner()
{
    std::printf("Oreille v1.0\n");
    std::printf("Isolated-word recognition for real voices in real rooms.\n");
    std::printf("Speech frames only, room noise taken off, normalised cepstra, DTW with slope limits.\n\n");
    std::printf("Command:\n");
    std::printf("-p = Play PCM file.\n");
    std::printf("-s = Make reference file.\n");
    std::printf("-c = Compare two reference files.\n");
    std::printf("-d = Compare WAV file with a dictionnary.\n\n");
    std::printf("Usage: reference file or PCM file or Text file [-p][-s][-c][-d]\n\n");
}

// The recording modes: -p plays first, then -s makes a reference or -d
// recognises (-s with -d recognises and writes nothing at the dictionary).
int RunRecordingModes(const s_wOptions& options, const char* path1, const char* path2)
{
    if (path1 == nullptr || (path2 == nullptr && options.make && !options.dictionary)) {
        std::printf("Error: Too few argument.\n");
        return 1;
    }
    if (options.compare) {
        std::printf("Error: Too lot arguments.\n");
        return 1;
    }
    std::vector<int16_t> samples;
    const int check = ReadRecording(path1, samples);
    if (check != kNoError)
        return check;
    if (options.play) {
        std::fflush(stdout);
        if (!PlayWav_Read(path1)) {
            std::printf("Error: Impossible to play the PCM file!\n");
            return 6;
        }
    }
    if (options.dictionary)
        return MatchDictionary(AnalyseSamples(samples), path2);
    if (options.make)
        return MakeReference(samples, path2);
    return kNoError;
}

int RunModes(int argc, char** argv)
{
    s_wOptions options;
    const char* path1 = nullptr;
    const char* path2 = nullptr;
    if (!CommandLine_Parse(argc, argv, options, path1, path2))
        return 7;
    // Only playing needs the audio library: every other run leaves it unloaded.
    if (options.play && !SoundLayer_Init(22050, 16, 0)) {
        std::printf("Error during initialization of FMOD.\n");
        return 4;
    }
    if (options.dictionary)
        std::printf("Read the PCM file and analyse it.\n");
    if (options.play || options.make || options.dictionary)
        return RunRecordingModes(options, path1, path2);
    if (options.compare) {
        if (path1 == nullptr || path2 == nullptr) {
            std::printf("Error: Too few argument.\n");
            return 1;
        }
        return CompareReferences(path1, path2);
    }
    return kNoError;
}

int Run(int argc, char** argv)
{
    PrintBanner();
    int code;
    try {
        code = RunModes(argc, argv);
    } catch (const std::bad_alloc&) { // a recording or a reference beyond this machine's memory
        std::printf("Error: Not enough memory for this recording and its references.\n");
        code = 1;
    }
    SoundLayer_Close();
    if (code != kNoError)
        Console_Pause();
    std::fflush(stdout);
    return code;
}

} // namespace
} // namespace oreille

int main(int argc, char** argv)
{
    return oreille::Run(argc, argv);
}
