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

#include <fcntl.h>
#include <unistd.h>

namespace {

// Removes our own partial file after a failure; false, keeping the failure's errno.
bool RemovePartial(const std::string& partial)
{
    const int error = errno;
    unlink(partial.c_str());
    errno = error;
    return false;
}

// Written beside, then renamed: the panel never reads half a number. The
// partial file is made afresh (exclusive, no link followed): whatever already
// stands under its name, a planted link above all, is refused, not written
// through.
bool WritePidFile(const std::string& path, long value)
{
    const std::string partial = path + ".partial";
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        return RemovePartial(partial);
    }
    const bool written = std::fprintf(file, "%ld\n", value) > 0;
    const bool closed = std::fclose(file) == 0;
    if (!(closed && written && std::rename(partial.c_str(), path.c_str()) == 0))
        return RemovePartial(partial);
    return true;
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
