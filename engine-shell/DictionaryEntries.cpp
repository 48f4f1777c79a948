#include "engine-shell/DictionaryEntries.h"

#include <cctype>
#include <cerrno>

#include <sys/stat.h>

#include "engine-shell/Console.h"

namespace {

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
