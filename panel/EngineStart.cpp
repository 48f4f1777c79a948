// marlo-engine-start PID_FILE PROGRAM [ARGUMENTS...]
//
// What the panel runs inside a terminal window: writes its own process id to
// PID_FILE, then becomes PROGRAM (exec, same process id). The panel waits
// for that process id to end, so the wait follows the engine whatever the
// terminal does (some terminals hand their window to a running instance and
// return at once). When PROGRAM cannot be started, PID_FILE says "-1" and
// the exit status is 127.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Written beside, then renamed: the panel never reads half a number.
bool WritePidFile(const std::string& path, long value)
{
    const std::string partial = path + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "w");
    if (!file)
        return false;
    const bool written = std::fprintf(file, "%ld\n", value) > 0;
    return std::fclose(file) == 0 && written && std::rename(partial.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: marlo-engine-start PID_FILE PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const std::string pidFile = argv[1];
    if (!WritePidFile(pidFile, static_cast<long>(getpid()))) {
        std::fprintf(stderr, "marlo-engine-start: cannot write %s: %s\n", pidFile.c_str(), std::strerror(errno));
        return 127;
    }
    execv(argv[2], argv + 2);
    const int error = errno;
    WritePidFile(pidFile, -1);
    std::fprintf(stderr, "marlo-engine-start: cannot start %s: %s\n", argv[2], std::strerror(error));
    return 127;
}
