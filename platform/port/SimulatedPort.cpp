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

// Opens the address's file for reading and writing, creating it (0600,
// holding 0) when it is absent; by the folder rule of
// contracts/SimulatedPortPath.h (no link followed, no wait on a FIFO, a
// regular file only). -1 on failure, and why in `reason` when asked.
int OpenPortFile(int directoryFd, const std::string& name, std::string* reason = nullptr)
{
    std::string failure = "cannot be created";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const contracts::SimulatedPortFileOpening opened = contracts::OpenSimulatedPortFile(directoryFd, name, O_RDWR);
        if (opened.fd >= 0)
            return opened.fd;
        failure = opened.refusal;
        if (!opened.missing)
            break;
        const int created = openat(directoryFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (created >= 0) {
            const unsigned char zero = 0;
            if (pwrite(created, &zero, 1, 0) == 1)
                return created;
            failure = std::strerror(errno);
            close(created);
            break;
        }
        failure = std::strerror(errno);
        if (errno != EEXIST) // another process may just have created it
            break;
    }
    if (reason)
        *reason = failure;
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
        const contracts::SimulatedPortFileOpening opened =
            contracts::OpenSimulatedPortFile(directoryFd_, name, O_RDONLY);
        const int fd = opened.missing ? OpenPortFile(directoryFd_, name) : opened.fd;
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

} // namespace

// The folder named, or the default one, by the folder rule of
// contracts/SimulatedPortPath.h: only this user's own, writable by nobody
// else, no link; a refused folder says why.
OpenResult OpenSimulatedPort(uint16_t address, const std::string& directory)
{
    const contracts::SimulatedPortFolderOpening folder =
        directory.empty() ? contracts::OpenDefaultSimulatedPortFolder() : contracts::OpenSimulatedPortFolder(directory);
    if (folder.fd < 0)
        return {nullptr, folder.refusal};
    // The file exists from the start, so that the other side can watch it.
    const std::string file = folder.path + "/" + contracts::SimulatedPortFileName(address);
    std::string reason;
    const int fd = OpenPortFile(folder.fd, contracts::SimulatedPortFileName(address), &reason);
    if (fd < 0) {
        close(folder.fd);
        return {nullptr, file + ": " + reason};
    }
    close(fd);
    return {std::make_unique<SimulatedPort>(folder.fd, file), ""};
}

} // namespace port
