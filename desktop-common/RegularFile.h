#pragma once
// How the programs open the files they are given: only regular files are
// taken, and no open can block (a FIFO, a terminal or a device would wait for
// a writer or never end). The check is made on the open descriptor (opened
// without waiting, then fstat), so the file cannot be swapped for another
// between the check and the reads. A refused file fails like a file that
// cannot be opened, with errno set (EISDIR for a directory, EINVAL for any
// other kind).

#include <cstddef>
#include <cstdio>

// Opens path read-only (O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
// extraFlags) and keeps it only when it is a regular file, O_NONBLOCK then
// cleared. The descriptor, or -1 with errno.
int File_OpenRegular(const char* path, int extraFlags = 0);

// File_OpenRegular as a stdio stream ("r" or "rb"); null with errno.
FILE* File_OpenRegularStream(const char* path, const char* mode, int extraFlags = 0);

// Opens path for writing, creating it (mode 0666 less the umask) but not
// truncating it, and keeps it only when it is a regular file. The
// descriptor, or -1 with errno.
int File_OpenRegularForWriting(const char* path, int extraFlags = 0);

// Makes the open file hold exactly `size` bytes: written from offset 0 over
// what was there, then the rest cut off. Cheaper than a truncating open,
// which gives the file's blocks back before the same bytes need new ones.
// After a failed write the file is cut where the writing stopped. False with
// errno on a failed write or cut.
bool File_ReplaceContent(int fd, const void* bytes, size_t size);
