/*
 * Prints the banner, starts the sound layer, runs the modes that the command line asks for and
 * turns their result into the exit code. EngineMain frames the run and RunModes reads the options;
 * the recording modes share one checked WavRecording, while -c needs only two paths. The modes
 * hand back a code, and one other than kEngineNoError leads to the pause before the exit.
 */
#include "engine-shell/EngineMain.h"

#include <cstdio>
#include <new>

#include "contracts/WavFormat.h"
#include "engine-shell/CommandLine.h"
#include "engine-shell/Console.h"
#include "engine-shell/PlayWav.h"
#include "platform/sound/SoundLayer.h"

namespace {

void PrintBanner(const contracts::EngineProfile& profile, const EngineModes& modes)
{
    std::printf("%s\n%s", profile.banner, modes.bannerBody);
}

// The audio library for playback; false once its failure is reported.
bool StartSound()
{
    if (SoundLayer_Init(contracts::kWavSampleRate, contracts::kWavBitsPerSample, 0))
        return true;
    std::printf("Error during initialization of FMOD.\n");
    return false;
}

int TooFewArguments()
{
    std::printf("Error: Too few argument.\n");
    return 1;
}

// The recording modes: -p plays first, then -d recognises or -s makes a
// reference (-s with -d recognises and makes nothing at the dictionary's path).
int RunRecordingModes(const EngineModes& modes, const s_wOptions& options, const char* path1, const char* path2)
{
    // The second path is required only for -s without -d: -p needs just the recording, and -d
    // without a dictionary passes null to matchDictionary.
    if (path1 == nullptr || (path2 == nullptr && options.make && !options.dictionary))
        return TooFewArguments();
    // -c cannot be joined with -p, -s or -d; as this comes after the path check, a missing path is
    // reported first.
    if (options.compare) {
        std::printf("Error: Too lot arguments.\n");
        return 1;
    }
    WavRecording recording;
    const int check = WavFile_CheckFormat(path1, recording);
    if (check != kWavAccepted)
        return check;
    if (options.play) {
        // Playback waits for the user, so the lines printed so far are pushed out first.
        std::fflush(stdout);
        if (!PlayWav_Read(path1)) {
            std::printf("Error: Impossible to play the PCM file!\n");
            return 6;
        }
    }
    if (options.dictionary)
        return modes.matchDictionary(recording, path2);
    if (options.make)
        return modes.makeReference(recording, path2);
    return kEngineNoError;
}

int RunModes(const EngineModes& modes, int argc, char** argv)
{
    s_wOptions options;
    const char* path1 = nullptr;
    const char* path2 = nullptr;
    if (!CommandLine_Parse(argc, argv, options, path1, path2))
        return 7;
    if (modes.soundOnlyToPlay && options.play && !StartSound())
        return 4;
    if (options.dictionary) {
        std::printf("%s", modes.dictionaryNotice);
        if (modes.prepareDictionary) {
            const int prepared = modes.prepareDictionary();
            if (prepared != kEngineNoError)
                return prepared;
        }
    }
    if (options.play || options.make || options.dictionary)
        return RunRecordingModes(modes, options, path1, path2);
    if (options.compare) {
        if (path1 == nullptr || path2 == nullptr)
            return TooFewArguments();
        return modes.compare(path1, path2);
    }
    // No option was given: paths alone start no mode.
    return kEngineNoError;
}

} // namespace

int EngineMain(int argc, char** argv, const contracts::EngineProfile& profile, const EngineModes& modes)
{
    PrintBanner(profile, modes);
    // A failed start returns from here, before finish and SoundLayer_Close.
    if (!modes.soundOnlyToPlay && !StartSound()) {
        Console_Pause();
        return 4;
    }
    int code;
    try {
        code = RunModes(modes, argc, argv);
    } catch (const std::bad_alloc&) {
        if (!modes.outOfMemory)
            throw;
        code = modes.outOfMemory();
    }
    // Reached after an error code and after a handled bad_alloc as well, so finish must not count
    // on the modes having completed.
    if (modes.finish)
        modes.finish();
    SoundLayer_Close();
    if (code != kEngineNoError)
        Console_Pause();
    std::fflush(stdout);
    return code;
}
