// Small spectrum files written to a temporary folder for the tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeppa-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Writes `content` byte for byte and returns the file's path.
    std::string Write(const std::string& name, const std::string& content) const
    {
        std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out << content;
        return file.string();
    }
    std::string PathOf(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// `count` lines, line k holding value(k), each ended by CR LF.
template <typename ValueOf> std::string SpectrumText(int count, ValueOf value)
{
    std::string text;
    for (int k = 0; k < count; ++k)
        text += value(k) + "\r\n";
    return text;
}

// `count` lines of the same text.
inline std::string UniformSpectrumText(int count, const std::string& line)
{
    return SpectrumText(count, [&](int) { return line; });
}
