/*
 * Opens the result file and later fills it with the word; the descriptor from ResultFile_Open
 * passes to ResultFile_Write, which closes it whether or not the write succeeded.
 */
#include "engine-shell/ResultFile.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "contracts/EngineContract.h"
#include "desktop-common/RegularFile.h"
#include "engine-shell/Console.h"

int ResultFile_Open()
{
    const int result = File_OpenRegularForWriting(contracts::kResultFileName);
    if (result < 0) {
        const int openError = errno;
        std::printf("Error: Impossible to create the result file.\n");
        Console_SystemError(contracts::kResultFileName, openError);
    }
    return result;
}

bool ResultFile_Write(int result, const std::string& word)
{
    const bool written = File_ReplaceContent(result, word.data(), word.size());
    // Kept at once, since close and printf can change errno; the write's error is the one reported
    // when both steps fail.
    const int writeError = errno;
    const bool closed = close(result) == 0;
    const int closeError = errno;
    if (written && closed)
        return true;
    std::printf("Error: Impossible to write the result file.\n");
    Console_SystemError(contracts::kResultFileName, written ? closeError : writeError);
    return false;
}
