// The simulated port: the byte of each address lives in a one-byte file
// (port-0378 for 0x378) in a private directory, so that a robot simulator,
// a test or a second program sees every write and can set the byte itself.
// Every access opens the file afresh and reads or writes offset 0 in place,
// so a file replaced or recreated by the other side is followed at once.
#include "platform/port/PortBackend.h"

#include "contracts/SimulatedPortPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace port {

namespace {

std::string SystemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Opens the address's file for reading and writing, creating it (0600,
// holding 0) when it is absent. -1 on failure.
int OpenPortFile(int directoryFd, const std::string& name)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = openat(directoryFd, name.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int created = openat(directoryFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (created >= 0) {
            const unsigned char zero = 0;
            if (pwrite(created, &zero, 1, 0) != 1) {
                close(created);
                return -1;
            }
            return created;
        }
        if (errno != EEXIST) // another process may just have created it
            return -1;
    }
    return -1;
}

class SimulatedPort final : public PortBackend {
public:
    SimulatedPort(int directoryFd, std::string file) : directoryFd_(directoryFd), file_(std::move(file)) { }
    ~SimulatedPort() override { close(directoryFd_); }

    std::string Description() const override { return "simulated port file " + file_; }

    // Reads open the file read-only: a watcher of the file sees writes only.
    bool Read(uint16_t address, uint8_t& value) override
    {
        const std::string name = contracts::SimulatedPortFileName(address);
        int fd = openat(directoryFd_, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            fd = OpenPortFile(directoryFd_, name);
        if (fd < 0)
            return false;
        unsigned char byte = 0;
        const ssize_t got = pread(fd, &byte, 1, 0);
        close(fd);
        if (got < 0)
            return false;
        value = got == 1 ? byte : 0; // a file just created by the other side may still be empty
        return true;
    }

    bool Write(uint16_t address, uint8_t value) override
    {
        const int fd = OpenPortFile(directoryFd_, contracts::SimulatedPortFileName(address));
        if (fd < 0)
            return false;
        const unsigned char byte = value;
        const bool written = pwrite(fd, &byte, 1, 0) == 1;
        close(fd);
        return written;
    }

private:
    int directoryFd_;
    std::string file_; // of the address asked for at opening
};

// Creates `directory` (0700) when absent; the directory must be a real
// directory. The default one (possibly in the shared temporary directory)
// must also be our own, not a symbolic link and writable by nobody else, so
// that nobody can plant or replace our port files.
OpenResult OpenDirectory(const std::string& directory, bool mustBeOwnPrivate, int& directoryFd)
{
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return {nullptr, SystemError(directory)};
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (mustBeOwnPrivate ? O_NOFOLLOW : 0);
    directoryFd = open(directory.c_str(), flags);
    if (directoryFd < 0)
        return {nullptr, SystemError(directory)};
    struct stat info { };
    if (mustBeOwnPrivate && (fstat(directoryFd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 022) != 0)) {
        close(directoryFd);
        directoryFd = -1;
        return {nullptr, directory + ": not a directory of this user only"};
    }
    return {nullptr, ""};
}

} // namespace

OpenResult OpenSimulatedPort(uint16_t address, const std::string& directory)
{
    const bool useDefault = directory.empty();
    const std::string path = useDefault ? contracts::SimulatedPortFolder() : directory;
    int directoryFd = -1;
    OpenResult opened = OpenDirectory(path, useDefault, directoryFd);
    if (directoryFd < 0)
        return opened;
    // The file exists from the start, so that the other side can watch it.
    const int fd = OpenPortFile(directoryFd, contracts::SimulatedPortFileName(address));
    if (fd < 0) {
        OpenResult result {nullptr, SystemError(path + "/" + contracts::SimulatedPortFileName(address))};
        close(directoryFd);
        return result;
    }
    close(fd);
    return {std::make_unique<SimulatedPort>(directoryFd, path + "/" + contracts::SimulatedPortFileName(address)), ""};
}

} // namespace port
