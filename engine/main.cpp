// Tovik: the console recognition engine's driver.

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>

#include "engine/Analysis.h"
#include "engine/CommandLine.h"
#include "engine/Console.h"
#include "engine/Dictionary.h"
#include "engine/Dtw.h"
#include "contracts/EngineContract.h"
#include "engine/FeatureFile.h"
#include "engine/FileAccess.h"
#include "engine/PlayWav.h"
#include "engine/Records.h"
#include "platform/sound/SoundLayer.h"
#include "engine/Wav.h"

namespace {

constexpr int kNoError = -1;
constexpr unsigned long kFrameSize = 512;

void PrintBanner()
{
    std::printf("Tovik v0.21\n");
    std::printf("This program run with the library FMOD\n");
    std::printf("Isolated-word recognition by MFCC features and DTW.\n");
    std::printf("Voice commands for the robot, offline.\n\n");
    std::printf("Command:\n");
    std::printf("-p = Play PCM file.\n");
    std::printf("-s = Make MFCC file.\n");
    std::printf("-c = Compare two MFCC files.\n");
    std::printf("-d = Compare WAV file with a dictionnary.\n\n");
    std::printf("Usage: MFCC file or PCM file or Text file [-p][-s][-c][-d]\n\n");
}

// Frames, analyses and writes the feature file of the checked recording.
int AnalyseRecording(const char* featurePath, bool dictionaryMode)
{
    if (!WavFile_AllocateWindows(kFrameSize, &WAV_wSamples)) {
        WavFile_DeleteWindows(&WAV_wSamples);
        std::printf("Error: No enough memory!");
        return 8;
    }
    WavFile_MakeWindows(WAV_FILE, kFrameSize, &WAV_wSamples);
    WavFile_MFCC(kFrameSize, &WAV_wSamples);
    // The temporary feature file is made new in the run's own folder: never
    // through a link, never over a file that is already there.
    WavFile_Create_MFCC_File(&WAV_wSamples, featurePath, dictionaryMode ? O_EXCL | O_NOFOLLOW : 0);
    WavFile_DeleteWindows(&WAV_wSamples);
    if (WAV_FILE != nullptr) {
        std::fclose(WAV_FILE);
        WAV_FILE = nullptr;
    }
    return kNoError;
}

// The recording modes -p, -s, -d up to the dictionary matching.
int RunRecordingModes(const s_wOptions& options, const char* path1, const char* path2)
{
    if (path1 == nullptr || (path2 == nullptr && options.make)) {
        std::printf("Error: Too few argument.\n");
        return 1;
    }
    if (options.compare) {
        std::printf("Error: Too lot arguments.\n");
        return 1;
    }
    const int check = WavFile_CheckFormat(path1, &WAV_wSamples);
    if (check != kNoError)
        return check;
    if (options.play) {
        std::fflush(stdout);
        if (!PlayWav_Read(path1)) {
            std::printf("Error: Impossible to play the PCM file!\n");
            return 6;
        }
    }
    if (options.make || options.dictionary)
        return AnalyseRecording(path2, options.dictionary);
    return kNoError;
}

// -c: the distance between two feature files.
int RunComparison(const char* path1, const char* path2)
{
    if (path1 == nullptr || path2 == nullptr) {
        std::printf("Error: Too few argument.\n");
        return 1;
    }
    FILE* file1 = File_OpenRegularStream(path1, "rb");
    FILE* file2 = file1 != nullptr ? File_OpenRegularStream(path2, "rb") : nullptr;
    if (file1 == nullptr || file2 == nullptr) {
        if (file1 != nullptr)
            std::fclose(file1);
        std::printf("Error: Impossible to open MFCC files.\n");
        return 1;
    }
    if (DTW_CreateVector(file1, &MFCC_wVector1)) {
        if (DTW_CreateVector(file2, &MFCC_wVector2)) {
            const float distance = DTW_Compare(&MFCC_wVector1, &MFCC_wVector2);
            std::puts(contracts::ComparisonLine(static_cast<double>(distance)).c_str());
        }
        DTW_DeleteVector(&MFCC_wVector2);
    }
    DTW_DeleteVector(&MFCC_wVector1);
    std::fclose(file1);
    std::fclose(file2);
    return kNoError;
}

// The run's private temporary folder, removed with its temporary feature
// file when the run ends, whatever the outcome.
struct PrivateFolder {
    std::string path;
    ~PrivateFolder()
    {
        if (!path.empty())
            Console_RemovePrivateFolder(path, tmp_file);
    }
};

int RunModes(int argc, char** argv)
{
    s_wOptions options;
    const char* path1 = nullptr;
    const char* path2 = nullptr;
    if (!CommandLine_Parse(argc, argv, options, path1, path2))
        return 7;

    // Any length of temporary directory fits: the path is not a fixed buffer.
    PrivateFolder folder;
    std::string tempFeaturePath;
    if (options.dictionary) {
        std::printf("Read the PCM file and write temporary a MFCC file.\n");
        folder.path = Console_MakePrivateFolder();
        if (folder.path.empty())
            return 1;
        tempFeaturePath = folder.path + tmp_file;
    }
    const char* dictionaryPath = path2;
    if (options.dictionary)
        path2 = tempFeaturePath.c_str();

    if (options.play || options.make || options.dictionary) {
        const int code = RunRecordingModes(options, path1, path2);
        if (code != kNoError || !options.dictionary)
            return code;
        return Dictionary_Match(tempFeaturePath.c_str(), dictionaryPath);
    }
    if (options.compare)
        return RunComparison(path1, path2);
    return kNoError;
}

} // namespace

int main(int argc, char** argv)
{
    PrintBanner();
    WAV_wSamples = s_wSamples {};
    if (!SoundLayer_Init(contracts::kWavSampleRate, contracts::kWavBitsPerSample, 0)) {
        std::printf("Error during initialization of FMOD.\n");
        Console_Pause();
        return 4;
    }
    const int code = RunModes(argc, argv);
    SoundLayer_Close();
    if (WAV_FILE != nullptr) {
        std::fclose(WAV_FILE);
        WAV_FILE = nullptr;
    }
    if (code != kNoError)
        Console_Pause();
    std::fflush(stdout);
    return code;
}
