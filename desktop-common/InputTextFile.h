// A text file opened for reading only when it is a regular file
// (desktop-common/RegularFile.h): a FIFO would block the open until some
// writer came, and a device such as /dev/zero never ends: both, and
// directories, are refused at once, as a file that cannot be opened.
#pragma once

#include <istream>
#include <memory>
#include <streambuf>
#include <string>

class InputTextFile : public std::istream {
public:
    explicit InputTextFile(const std::string& path);
    ~InputTextFile() override;
    InputTextFile(const InputTextFile&) = delete;
    InputTextFile& operator=(const InputTextFile&) = delete;

    // False when the path names no regular file that could be opened; the
    // stream is then in a failed state and every read fails.
    bool is_open() const { return buffer_ != nullptr; }

private:
    std::unique_ptr<std::streambuf> buffer_;
};
