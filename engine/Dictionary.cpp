#include "Dictionary.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "Console.h"
#include "Dtw.h"
#include "FeatureFile.h"
#include "Functions.h"
#include "Records.h"

namespace {

constexpr char kResultFile[] = "output.txt";

bool IsBlank(int c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Compares every entry with MFCC_wVector1, keeping the best in DTW_value and
// bestName. False when an entry fails (already reported; code 1).
bool CompareEntries(FILE* dictionary, char* bestName)
{
    char entry[kMaxEntryLength + 1];
    for (;;) {
        const EntryRead read = Dictionary_ReadEntry(dictionary, entry);
        if (read == EntryRead::End)
            return true;
        if (read == EntryRead::TooLong) {
            std::printf("Error: Dictionary entry longer than %zu characters.\n", kMaxEntryLength);
            return false;
        }
        FILE* reference = std::fopen(entry, "rb");
        if (reference == nullptr) {
            const int openError = errno;
            std::printf("Error: Impossible to open MFCC file.\n");
            Console_SystemError(entry, openError);
            return false;
        }
        if (!DTW_CreateVector(reference, &MFCC_wVector2)) {
            DTW_DeleteVector(&MFCC_wVector2);
            std::fclose(reference);
            return false;
        }
        DTW_tmp = DTW_Compare(&MFCC_wVector1, &MFCC_wVector2);
        std::printf("Fichier %s: Resultat DTW: %0.5f\n", entry, static_cast<double>(DTW_tmp));
        if (DTW_tmp < DTW_value) {
            DTW_value = DTW_tmp;
            GetFileName(entry, bestName);
        }
        DTW_DeleteVector(&MFCC_wVector2);
        std::fclose(reference);
    }
}

// The verdict: the best word into "output.txt", or an empty file.
int WriteVerdict(const char* bestName)
{
    FILE* result = std::fopen(kResultFile, "w");
    if (result == nullptr) {
        const int openError = errno;
        std::printf("Error: Impossible to create the result file.\n");
        Console_SystemError(kResultFile, openError);
        return 1;
    }
    int code = -1;
    if (static_cast<double>(DTW_value) > 0.5) {
        std::printf("No file recognized!\n");
        code = 1;
    } else {
        std::printf("File recognized: '%s' - DTW value: %0.5f\n", bestName, static_cast<double>(DTW_value));
        std::fputs(bestName, result);
    }
    if (std::fclose(result) != 0) {
        const int closeError = errno;
        std::printf("Error: Impossible to write the result file.\n");
        Console_SystemError(kResultFile, closeError);
        code = 1;
    }
    return code;
}

}  // namespace

EntryRead Dictionary_ReadEntry(FILE* dictionary, char* entry)
{
    int c = std::fgetc(dictionary);
    while (c != EOF && IsBlank(c))
        c = std::fgetc(dictionary);
    if (c == EOF)
        return EntryRead::End;
    size_t length = 0;
    bool tooLong = false;
    while (c != EOF && !IsBlank(c)) {
        if (length < kMaxEntryLength)
            entry[length++] = static_cast<char>(c);
        else
            tooLong = true;
        c = std::fgetc(dictionary);
    }
    entry[length] = '\0';
    return tooLong ? EntryRead::TooLong : EntryRead::Entry;
}

int Dictionary_Match(const char* tempFeaturePath, const char* dictionaryPath)
{
    std::printf("Compare PCM file with each files in the dictionnary.\n\n");
    FILE* features = std::fopen(tempFeaturePath, "rb");
    if (features == nullptr) {
        std::printf("Error: Impossible to open tempory file.\n");
        return 1;
    }
    if (!DTW_CreateVector(features, &MFCC_wVector1)) {
        DTW_DeleteVector(&MFCC_wVector1);
        std::fclose(features);
        return -1;
    }
    FILE* dictionary = dictionaryPath != nullptr ? std::fopen(dictionaryPath, "r") : nullptr;
    if (dictionary == nullptr) {
        std::printf("Error: Impossible to open dictionnary file!\n");
        DTW_DeleteVector(&MFCC_wVector1);
        std::fclose(features);
        return 6;
    }

    DTW_value = 100000.0f;
    char bestName[kMaxEntryLength + 1] = "";
    int code = 1;
    if (CompareEntries(dictionary, bestName))
        code = WriteVerdict(bestName);

    DTW_DeleteVector(&MFCC_wVector1);
    std::fclose(dictionary);
    std::fclose(features);
    return code;
}
