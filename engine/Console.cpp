#include "Console.h"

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
    errno = savedErrno;
    std::perror(label);
    std::fflush(stderr);
}

namespace {

// One keypress on a terminal: canonical mode and echo off for one read.
void WaitForKeyOnTerminal()
{
    termios saved {};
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

}  // namespace

void Console_Pause()
{
    std::fputs("Press any key to continue . . . ", stdout);
    std::fflush(stdout);
    if (isatty(STDIN_FILENO)) {
        WaitForKeyOnTerminal();
    } else {
        std::getchar();   // one byte, or end of input
    }
    if (isatty(STDOUT_FILENO)) {
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
}

const char* Console_TempDirectory()
{
    static std::string directory;
    const char* fromEnvironment = std::getenv("TMPDIR");
    if (fromEnvironment != nullptr && fromEnvironment[0] == '/')
        directory = fromEnvironment;
    else
        directory = "/tmp";
    if (directory.back() != '/')
        directory += '/';
    return directory.c_str();
}
