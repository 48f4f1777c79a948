/*
 * Builds the inputs the sound tests need and collects what they print. WriteWav and WriteText put
 * files on disk, Tone makes samples for them, and TemporaryFolder holds such files until its
 * destructor deletes them. The two redirecting classes work on file descriptors through
 * RedirectTo, which hands back a duplicate of the old stream for the later restore. They change
 * state of the whole process, so each must end before the stream is used normally again.
 */
#include "tests/sound/SoundTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <stdio_ext.h>
#include <unistd.h>

namespace {

// Appends the low `size` bytes, lowest first: 44100 (0xAC44) in 4 bytes gives 44 AC 00 00.
void PutLittleEndian(std::string& bytes, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string ReadAll(std::FILE* file)
{
    std::string text;
    // The writes left the file offset at the end, so reading must start over.
    std::rewind(file);
    char buffer[4096];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, read);
    return text;
}

int RedirectTo(int target, int replacement)
{
    const int saved = dup(target);
    if (saved < 0 || dup2(replacement, target) < 0)
        throw std::runtime_error("cannot redirect a standard stream");
    return saved;
}

} // namespace

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sound-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the writable string and the copy into path_
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, int channels, int sampleRate,
              long long declaredDataBytes)
{
    const std::uint64_t dataBytes = samples.size() * 2;
    const std::uint64_t sizeField = declaredDataBytes < 0 ? dataBytes : static_cast<std::uint64_t>(declaredDataBytes);
    std::string bytes = "RIFF";
    // 36 is the 44-byte header less the 8 bytes up to the end of this field. The mask wraps large
    // declared sizes: 0xFFFFFFFF + 36 is stored as 35.
    PutLittleEndian(bytes, (36 + sizeField) & 0xFFFFFFFF, 4);
    bytes += "WAVEfmt ";
    PutLittleEndian(bytes, 16, 4);
    PutLittleEndian(bytes, 1, 2);
    PutLittleEndian(bytes, static_cast<std::uint64_t>(channels), 2);
    PutLittleEndian(bytes, static_cast<std::uint64_t>(sampleRate), 4);
    PutLittleEndian(bytes, static_cast<std::uint64_t>(sampleRate * channels * 2), 4);
    PutLittleEndian(bytes, static_cast<std::uint64_t>(channels * 2), 2);
    PutLittleEndian(bytes, 16, 2);
    bytes += "data";
    PutLittleEndian(bytes, sizeField, 4);
    for (std::int16_t sample : samples)
        PutLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);
    std::ofstream(path, std::ios::binary) << bytes;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::int16_t> Tone(int frameCount, int sampleRate)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frameCount));
    for (int i = 0; i < frameCount; ++i)
        samples[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(8000.0 * std::sin(6.283185307179586 * 440.0 * i / sampleRate));
    return samples;
}

OutputCapture::OutputCapture()
{
    // Text buffered earlier must leave now, or it would land in the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    capturedOut_ = std::tmpfile();
    capturedErr_ = std::tmpfile();
    if (capturedOut_ == nullptr || capturedErr_ == nullptr)
        throw std::runtime_error("cannot create capture files");
    savedOut_ = RedirectTo(STDOUT_FILENO, fileno(capturedOut_));
    savedErr_ = RedirectTo(STDERR_FILENO, fileno(capturedErr_));
}

OutputCapture::~OutputCapture()
{
    Finish();
}

std::string OutputCapture::Finish()
{
    // A negative descriptor marks a finished capture, so the destructor may follow an explicit
    // Finish.
    if (savedOut_ < 0)
        return {};
    // Flushed while still redirected, so that the last buffered text reaches the capture files.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut_, STDOUT_FILENO);
    dup2(savedErr_, STDERR_FILENO);
    close(savedOut_);
    close(savedErr_);
    savedOut_ = savedErr_ = -1;
    std::string text = ReadAll(capturedOut_) + ReadAll(capturedErr_);
    std::fclose(capturedOut_);
    std::fclose(capturedErr_);
    capturedOut_ = capturedErr_ = nullptr;
    return text;
}

StandardInputFrom::StandardInputFrom(const std::string& bytes)
{
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("cannot create a pipe");
    // A pipe holds far more than these few bytes: the write cannot block.
    if (write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot fill the pipe");
    // The reader meets the end of input only once every write end is closed.
    close(ends[1]);
    savedIn_ = RedirectTo(STDIN_FILENO, ends[0]);
    close(ends[0]);
    clearerr(stdin);
}

StandardInputFrom::~StandardInputFrom()
{
    __fpurge(stdin); // what the reads buffered from the pipe goes with it
    dup2(savedIn_, STDIN_FILENO);
    close(savedIn_);
    clearerr(stdin);
}
