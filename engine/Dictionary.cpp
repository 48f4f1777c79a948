#include "engine/Dictionary.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/Console.h"
#include "contracts/EngineContract.h"
#include "engine/Dtw.h"
#include "engine/FeatureFile.h"
#include "engine/FileAccess.h"
#include "engine/Functions.h"
#include "engine/Records.h"

namespace {

constexpr const char* kResultFile = contracts::kResultFileName;
constexpr int kCompared = -1;

bool IsBlank(int c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// How far the rest of an over-long entry is skipped: never past the file's
// size, so a file that never reaches a blank (a device, a growing file)
// still ends the skip. Nothing is skipped where the size cannot be known.
long long SkipBound(FILE* dictionary)
{
    struct stat status { };
    const int fd = fileno(dictionary);
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return static_cast<long long>(status.st_size);
}

// Reads one entry and compares it with MFCC_wVector1, keeping the best in
// DTW_value and bestName. kCompared, or the code of a failure (reported).
int CompareEntry(const char* entry, char* bestName)
{
    const int reference = File_OpenRegular(entry);
    if (reference < 0) {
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
    DTW_tmp = DTW_Compare(&MFCC_wVector1, &MFCC_wVector2);
    std::puts(contracts::DictionaryLine(entry, static_cast<double>(DTW_tmp)).c_str());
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

// The verdict: the best word into "output.txt", or an empty file. The file
// is rewritten in place (same bytes, then cut to length); it is refused
// when it is not a regular file.
int WriteVerdict(const char* bestName)
{
    const int result = File_OpenRegularForWriting(kResultFile);
    if (result < 0) {
        const int openError = errno;
        std::printf("Error: Impossible to create the result file.\n");
        Console_SystemError(kResultFile, openError);
        return 1;
    }
    int code = -1;
    const char* word = "";
    if (static_cast<double>(DTW_value) > contracts::kRecognitionThreshold) {
        std::puts(contracts::kNotRecognizedLine);
        code = 1;
    } else {
        std::puts(contracts::RecognizedLine(bestName, static_cast<double>(DTW_value)).c_str());
        word = bestName;
    }
    const bool written = File_ReplaceContent(result, word, std::strlen(word));
    const int writeError = errno;
    if (close(result) != 0 || !written) {
        std::printf("Error: Impossible to write the result file.\n");
        Console_SystemError(kResultFile, written ? errno : writeError);
        code = 1;
    }
    return code;
}

} // namespace

int Dictionary_ReportReadProblem(EntryRead read, const char* dictionaryPath)
{
    if (read == EntryRead::Failed) {
        const int readError = errno;
        std::printf("Error: Impossible to read dictionnary file!\n");
        Console_SystemError(dictionaryPath, readError);
        return 6;
    }
    std::printf("Error: Dictionary entry longer than %zu characters.\n", kMaxEntryLength);
    return 1;
}

// One thread reads the dictionary: the stream's lock is not taken per character.
EntryRead Dictionary_ReadEntry(FILE* dictionary, char* entry)
{
    int c = getc_unlocked(dictionary);
    while (c != EOF && IsBlank(c))
        c = getc_unlocked(dictionary);
    size_t length = 0;
    while (c != EOF && !IsBlank(c) && length < kMaxEntryLength) {
        entry[length++] = static_cast<char>(c);
        c = getc_unlocked(dictionary);
    }
    entry[length] = '\0';
    bool tooLong = false;
    if (c != EOF && !IsBlank(c)) {
        tooLong = true;
        for (long long skipped = 0, bound = SkipBound(dictionary); c != EOF && !IsBlank(c) && skipped < bound;
             ++skipped)
            c = getc_unlocked(dictionary);
    }
    // A read error is no end of the dictionary.
    if (c == EOF && std::ferror(dictionary))
        return EntryRead::Failed;
    if (tooLong)
        return EntryRead::TooLong;
    return length == 0 ? EntryRead::End : EntryRead::Entry;
}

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
