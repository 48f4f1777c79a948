#include "desktop-common/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps fd when it is a regular file; else closes it and sets errno.
int KeepRegular(int fd)
{
    if (fd < 0)
        return -1;
    struct stat status { };
    if (fstat(fd, &status) != 0) {
        const int statError = errno;
        close(fd);
        errno = statError;
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd;
}

} // namespace

int File_OpenRegular(const char* path, int extraFlags)
{
    const int fd = KeepRegular(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extraFlags));
    // O_NONBLOCK only kept the open of a FIFO from waiting for a writer.
    if (fd >= 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

FILE* File_OpenRegularStream(const char* path, const char* mode, int extraFlags)
{
    const int fd = File_OpenRegular(path, extraFlags);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, mode);
    if (stream == nullptr) {
        const int openError = errno;
        close(fd);
        errno = openError;
    }
    return stream;
}

int File_OpenRegularForWriting(const char* path, int extraFlags)
{
    return KeepRegular(open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extraFlags, 0666));
}

bool File_ReplaceContent(int fd, const void* bytes, size_t size)
{
    const char* at = static_cast<const char*>(bytes);
    size_t written = 0;
    int writeError = 0;
    while (written < size) {
        const ssize_t got = pwrite(fd, at + written, size - written, static_cast<off_t>(written));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            writeError = got == 0 ? EIO : errno;
            break;
        }
        written += static_cast<size_t>(got);
    }
    // Cut at what was written, also after a failed write: no old bytes may
    // stay behind the new ones to make a file that reads as whole.
    if (ftruncate(fd, static_cast<off_t>(written)) != 0 && writeError == 0)
        writeError = errno;
    errno = writeError;
    return writeError == 0;
}
