/*
 * Scores one recording against a list of reference feature files and writes the closest one's name
 * as the result. Dictionary_Match loads the recording into MFCC_wVector1, CompareEntries walks the
 * list, and CompareEntry loads each reference into MFCC_wVector2 and keeps the lowest distance in
 * DTW_value. WriteVerdict runs only after the list was read to its end, so an earlier failure
 * returns before the result file is opened. The vectors and distances live outside these
 * functions, so two matches must not overlap.
 */
#include "engine/Dictionary.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "contracts/EngineContract.h"
#include "desktop-common/RegularFile.h"
#include "engine-shell/Console.h"
#include "engine-shell/DictionaryEntries.h"
#include "engine-shell/FileName.h"
#include "engine-shell/ResultFile.h"
#include "engine/Dtw.h"
#include "engine/FeatureFile.h"
#include "engine/Records.h"

namespace {

constexpr int kCompared = -1;

// Reads one entry and compares it with MFCC_wVector1, keeping the best in
// DTW_value and bestName. kCompared, or the code of a failure (reported).
int CompareEntry(const char* entry, char* bestName)
{
    const int reference = File_OpenRegular(entry);
    if (reference < 0) {
        // Saved before printf, which may change errno.
        const int openError = errno;
        std::printf("Error: Impossible to open MFCC file.\n");
        Console_SystemError(entry, openError);
        return 1;
    }
    const bool read = DTW_ReadVectorFile(reference, &MFCC_wVector2);
    close(reference);
    if (!read) {
        DTW_DeleteVector(&MFCC_wVector2);
        return 1;
    }
    // The recording goes first because DTW_Compare keeps the layouts of its first argument between
    // calls, which pays off while that sequence stays the same.
    DTW_tmp = DTW_Compare(&MFCC_wVector1, &MFCC_wVector2);
    std::puts(contracts::DictionaryLine(entry, static_cast<double>(DTW_tmp)).c_str());
    // Strictly less, so the earlier of two equal entries stays the best. A NaN distance, returned
    // when the comparison runs out of memory, fails this test and is passed over.
    if (DTW_tmp < DTW_value) {
        DTW_value = DTW_tmp;
        GetFileName(entry, bestName);
    }
    DTW_DeleteVector(&MFCC_wVector2);
    return kCompared;
}

// Compares every entry of the dictionary. kCompared once it has been read to
// its end, else the code of the first failure (reported).
int CompareEntries(FILE* dictionary, const char* dictionaryPath, char* bestName)
{
    char entry[kMaxEntryLength + 1];
    for (;;) {
        const EntryRead read = Dictionary_ReadEntry(dictionary, entry);
        if (read == EntryRead::End)
            return kCompared;
        if (read != EntryRead::Entry)
            return Dictionary_ReportReadProblem(read, dictionaryPath);
        const int code = CompareEntry(entry, bestName);
        if (code != kCompared)
            return code;
    }
}

// The verdict: the best word into "output.txt", or an empty file.
int WriteVerdict(const char* bestName)
{
    const int result = ResultFile_Open();
    if (result < 0)
        return 1;
    int code = -1; // recognised
    std::string word;
    // A distance exactly at the threshold still counts as recognised.
    if (static_cast<double>(DTW_value) > contracts::kRecognitionThreshold) {
        std::puts(contracts::kNotRecognizedLine);
        code = 1;
    } else {
        std::puts(contracts::RecognizedLine(bestName, static_cast<double>(DTW_value)).c_str());
        word = bestName;
    }
    // A failed write turns even a recognised word into code 1.
    return ResultFile_Write(result, word) ? code : 1;
}

} // namespace

int Dictionary_Match(const char* tempFeaturePath, const char* dictionaryPath)
{
    std::printf("Compare PCM file with each files in the dictionnary.\n\n");
    FILE* features = File_OpenRegularStream(tempFeaturePath, "rb", O_NOFOLLOW);
    if (features == nullptr) {
        std::printf("Error: Impossible to open tempory file.\n");
        return 1;
    }
    if (!DTW_CreateVector(features, &MFCC_wVector1)) {
        DTW_DeleteVector(&MFCC_wVector1);
        std::fclose(features);
        return -1;
    }
    FILE* dictionary = dictionaryPath != nullptr ? File_OpenRegularStream(dictionaryPath, "r") : nullptr;
    if (dictionary == nullptr) {
        std::printf("Error: Impossible to open dictionnary file!\n");
        DTW_DeleteVector(&MFCC_wVector1);
        std::fclose(features);
        return 6;
    }

    // Reset for each run, since DTW_value outlives the call and an older, lower distance would
    // block every new entry.
    DTW_value = 100000.0f;
    char bestName[kMaxEntryLength + 1] = "";
    int code = CompareEntries(dictionary, dictionaryPath, bestName);
    if (code == kCompared)
        code = WriteVerdict(bestName);

    DTW_DeleteVector(&MFCC_wVector1);
    std::fclose(dictionary);
    std::fclose(features);
    return code;
}
