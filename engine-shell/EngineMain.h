#pragma once
// The one `main` of the engines: the banner, the command line (-p, -s, -c,
// -d and up to two paths), its checks, the recording's check and playback,
// the sound layer's start and stop, the pause after an error and the exit
// code. An engine gives its banner and its modes; each mode returns the
// engine's result code (kEngineNoError: no error) and prints its own lines.

#include <functional>

#include "contracts/EngineProfiles.h"
#include "engine-shell/WavInput.h"

constexpr int kEngineNoError = -1;

struct EngineModes {
    // The banner's lines after the profile's first line.
    const char* bannerBody = "";
    // Printed first when -d is asked.
    const char* dictionaryNotice = "";
    // Run right after that notice (the engine's preparations for -d); a code
    // other than kEngineNoError ends the run.
    std::function<int()> prepareDictionary;
    // -s: the reference of the checked recording at referencePath.
    // The modes may take the recording's samples.
    std::function<int(WavRecording& recording, const char* referencePath)> makeReference;
    // -d: the checked recording recognised against the dictionary (null
    // when none was given).
    std::function<int(WavRecording& recording, const char* dictionaryPath)> matchDictionary;
    // -c: two references compared.
    std::function<int(const char* firstPath, const char* secondPath)> compare;
    // Run once the modes are done, whatever their outcome.
    std::function<void()> finish;
    // The audio library started only when -p asks for playback (after the
    // command line is read), rather than before anything else.
    bool soundOnlyToPlay = false;
    // A recording or a reference beyond this machine's memory: prints the
    // engine's reason and gives the code that ends the run.
    std::function<int()> outOfMemory;
};

// Runs the engine and gives the code main returns (-1, the normal end, is
// exit status 255).
int EngineMain(int argc, char** argv, const contracts::EngineProfile& profile, const EngineModes& modes);
