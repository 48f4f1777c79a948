/*
 * Writes the engine's error lines, pauses for a key, and creates and removes a run's temporary
 * folder. The folder is made under the directory taken from TMPDIR or /tmp, and its returned path
 * keeps a trailing '/', which the removal relies on to append the file name.
 */
#include "engine-shell/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <termios.h>
#include <unistd.h>

void Console_Error(const char* text)
{
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void Console_SystemError(const char* label, int savedErrno)
{
    std::fflush(stdout);
    // fflush may change errno, so the saved number is put back just before perror reads it.
    errno = savedErrno;
    std::perror(label);
    std::fflush(stderr);
}

namespace {

// One keypress on a terminal: canonical mode and echo off for one read.
void WaitForKeyOnTerminal()
{
    termios saved {};
    // With no settings to change or restore, a plain read is all that is left to do.
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        char byte;
        (void)!read(STDIN_FILENO, &byte, 1);
        return;
    }
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char byte;
    (void)!read(STDIN_FILENO, &byte, 1);
    // The rest of a key that sends several bytes (arrows, function keys) is
    // dropped, not left for the shell.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
}

} // namespace

void Console_Pause()
{
    std::fputs("Press any key to continue . . . ", stdout);
    std::fflush(stdout);
    if (isatty(STDIN_FILENO)) {
        WaitForKeyOnTerminal();
    } else {
        std::getchar(); // one byte, or end of input
    }
    if (isatty(STDOUT_FILENO)) {
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
}

const char* Console_TempDirectory()
{
    // Static, so the returned pointer outlives the call; it holds until the next call, which may
    // rewrite the string.
    static std::string directory;
    const char* fromEnvironment = std::getenv("TMPDIR");
    if (fromEnvironment == nullptr || fromEnvironment[0] == '\0')
        directory = "/tmp";
    else if (fromEnvironment[0] == '/')
        directory = fromEnvironment;
    else
        return nullptr;
    if (directory.back() != '/')
        directory += '/';
    return directory.c_str();
}

std::string Console_MakePrivateFolder()
{
    const char* base = Console_TempDirectory();
    if (base == nullptr) {
        std::printf("Error: Impossible to create the temporary folder.\n");
        // A null base means that TMPDIR is set and relative, so getenv gives no null here.
        const std::string reason = std::string("TMPDIR is not an absolute path: ") + std::getenv("TMPDIR") + "\n";
        Console_Error(reason.c_str());
        return {};
    }
    std::string folder = std::string(base) + "tovik-XXXXXX";
    // mkdtemp replaces the six X's in place, so folder then holds the real name.
    if (mkdtemp(folder.data()) == nullptr) {
        const int makeError = errno;
        std::printf("Error: Impossible to create the temporary folder.\n");
        std::string directory = base;
        if (directory.size() > 1)
            directory.pop_back(); // the trailing '/'
        Console_SystemError(directory.c_str(), makeError);
        return {};
    }
    return folder + '/';
}

void Console_RemovePrivateFolder(const std::string& folder, const char* name)
{
    // rmdir removes only an empty folder, so the file has to go first.
    unlink((folder + name).c_str());
    rmdir(folder.c_str());
}
