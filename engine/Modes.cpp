#include "engine/Modes.h"

#include <cstdio>
#include <memory>
#include <string>

#include <fcntl.h>

#include "contracts/EngineContract.h"
#include "desktop-common/RegularFile.h"
#include "engine-shell/Console.h"
#include "engine/Analysis.h"
#include "engine/Dictionary.h"
#include "engine/Dtw.h"
#include "engine/FeatureFile.h"
#include "engine/Records.h"

namespace {

constexpr unsigned long kFrameSize = 512;

constexpr char kBannerBody[] = "This program run with the library FMOD\n"
                               "Isolated-word recognition by MFCC features and DTW.\n"
                               "Voice commands for the robot, offline.\n\n"
                               "Command:\n"
                               "-p = Play PCM file.\n"
                               "-s = Make MFCC file.\n"
                               "-c = Compare two MFCC files.\n"
                               "-d = Compare WAV file with a dictionnary.\n\n"
                               "Usage: MFCC file or PCM file or Text file [-p][-s][-c][-d]\n\n";

// Frames, analyses and writes the feature file of the checked recording.
int AnalyseRecording(const WavRecording& recording, const char* featurePath, bool dictionaryMode)
{
    WavFile_TakeRecording(recording, &WAV_wSamples);
    if (!WavFile_AllocateWindows(kFrameSize, &WAV_wSamples)) {
        WavFile_DeleteWindows(&WAV_wSamples);
        std::printf("Error: No enough memory!");
        return 8;
    }
    WavFile_MakeWindows(recording, kFrameSize, &WAV_wSamples);
    WavFile_MFCC(kFrameSize, &WAV_wSamples);
    // The temporary feature file is made new in the run's own folder: never
    // through a link, never over a file that is already there.
    WavFile_Create_MFCC_File(&WAV_wSamples, featurePath, dictionaryMode ? O_EXCL | O_NOFOLLOW : 0);
    WavFile_DeleteWindows(&WAV_wSamples);
    return kEngineNoError;
}

// -c: the distance between two feature files.
int CompareFeatureFiles(const char* path1, const char* path2)
{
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
    return kEngineNoError;
}

// The run's private temporary folder, made when -d is asked and removed
// with its temporary feature file when the run ends, whatever the outcome.
// Any length of temporary directory fits: the path is not a fixed buffer.
struct PrivateFolder {
    std::string path;

    int Make()
    {
        path = Console_MakePrivateFolder();
        return path.empty() ? 1 : kEngineNoError;
    }
    std::string FeaturePath() const { return path + tmp_file; }
    void Remove()
    {
        if (!path.empty())
            Console_RemovePrivateFolder(path, tmp_file);
        path.clear();
    }
};

} // namespace

EngineModes Tovik_Modes()
{
    const auto folder = std::make_shared<PrivateFolder>();
    EngineModes modes;
    modes.bannerBody = kBannerBody;
    modes.dictionaryNotice = "Read the PCM file and write temporary a MFCC file.\n";
    modes.prepareDictionary = [folder] { return folder->Make(); };
    modes.makeReference = [](WavRecording& recording, const char* featurePath) {
        return AnalyseRecording(recording, featurePath, false);
    };
    modes.matchDictionary = [folder](WavRecording& recording, const char* dictionaryPath) {
        const std::string featurePath = folder->FeaturePath();
        const int code = AnalyseRecording(recording, featurePath.c_str(), true);
        if (code != kEngineNoError)
            return code;
        return Dictionary_Match(featurePath.c_str(), dictionaryPath);
    };
    modes.compare = CompareFeatureFiles;
    modes.finish = [folder] { folder->Remove(); };
    // A recording whose samples do not fit is refused as one whose frames do not.
    modes.outOfMemory = [] {
        std::printf("Error: No enough memory!");
        return 8;
    };
    return modes;
}
