// Small helpers for the port tests: raw access to a simulated port file, as
// a robot simulator would do it, and a scoped environment variable.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

// The whole content of a file, as bytes.
inline std::optional<std::vector<unsigned char>> FileBytes(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    unsigned char buffer[64];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    close(fd);
    return bytes;
}

// The whole content of a file as text; empty when it cannot be read.
inline std::string FileText(const std::string& path)
{
    const auto bytes = FileBytes(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Writes `value` in place at offset 0 from a separate process, the way the
// robot simulator sets the port.
inline bool WriteByteFromOtherProcess(const std::string& path, unsigned char value)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int fd = open(path.c_str(), O_WRONLY);
        const bool ok = fd >= 0 && pwrite(fd, &value, 1, 0) == 1;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sets (or with nullopt removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Learns whether a file was written to (opened for writing or modified).
class WriteWatch {
public:
    explicit WriteWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(fd_, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    }
    ~WriteWatch() { close(fd_); }
    bool SawWrite() const
    {
        alignas(inotify_event) char buffer[4096];
        return read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
};
