#pragma once
// Small fixtures of the sound tests: a private temporary folder, WAV files
// written byte by byte, and redirections of the standard streams.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the temporary directory, removed with its contents.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A canonical 44-byte-header PCM WAV of 16-bit samples (interleaved frames).
// declaredDataBytes, when not negative, is written as the data chunk's size
// in place of the true one (streaming writers leave 0x7ffff000 there).
void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int channels, int sampleRate,
              long long declaredDataBytes = -1);

void WriteText(const std::string& path, const std::string& text);

// frameCount frames of a sine tone at 440 Hz, mono.
std::vector<std::int16_t> Tone(int frameCount, int sampleRate);

// Everything written on file descriptors 1 and 2 between construction and
// Finish (standard C streams flushed at both ends).
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    // Restores the streams; returns what was written on them (stdout first).
    std::string Finish();

private:
    int savedOut_ = -1;
    int savedErr_ = -1;
    std::FILE* capturedOut_ = nullptr;
    std::FILE* capturedErr_ = nullptr;
};

// Standard input reads the given bytes, then its end, until destruction.
class StandardInputFrom {
public:
    explicit StandardInputFrom(const std::string& bytes);
    ~StandardInputFrom();
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

private:
    int savedIn_ = -1;
};
