#include "desktop-common/InputTextFile.h"

#include <ext/stdio_filebuf.h>

#include "desktop-common/RegularFile.h"

InputTextFile::InputTextFile(const std::string& path) : std::istream(nullptr)
{
    const int fd = File_OpenRegular(path.c_str());
    if (fd < 0) {
        setstate(std::ios::failbit);
        return;
    }
    // The buffer owns the descriptor and closes it with the stream.
    buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::in | std::ios::binary);
    rdbuf(buffer_.get());
}

InputTextFile::~InputTextFile()
{
    rdbuf(nullptr);
}
