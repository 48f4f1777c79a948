/*
 * Gives the capture tests one shared command object, ways to send commands to it, and tools to
 * judge the sound that comes out. Commands go through Send, which exposes replies the layer failed
 * to terminate, or through SendRecordSequence, which stops at the first refusal. Saved files are
 * read back as bytes and samples, with the header checked field by field. Sounds are compared by a
 * correlation that ignores volume: one search looks near the loud onsets for the best match,
 * another lists every place where a piece occurs. The sample converters fix the byte order as
 * little-endian whatever the host.
 */
#include "tests/capture/CaptureTestSupport.h"

#include "platform/capture/CaptureCommands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace capture;

// The object is made at the first call and deleted by a routine that Qt runs while the application
// object is being destroyed. Call this only while the application exists: the initializer runs
// once, so after the deletion the pointer stays null and would be dereferenced.
CaptureCommands& Commands()
{
    // The device must go before the application object does.
    static CaptureCommands* commands = [] {
        qAddPostRoutine([] {
            delete commands;
            commands = nullptr;
        });
        return new CaptureCommands;
    }();
    return *commands;
}

CaptureReply Send(const std::string& command)
{
    char buffer[255];
    // With the buffer full of 'x', a reply that was never written or never terminated comes back
    // as a run of x's and fails the comparison. Zeros would hide both mistakes.
    std::memset(buffer, 'x', sizeof buffer);
    const int result = Commands().Send(command.c_str(), buffer, sizeof buffer);
    // strnlen stops at the end of the buffer, so even an unterminated reply is read within bounds.
    return {result, std::string(buffer, strnlen(buffer, sizeof buffer))};
}

std::string SendRecordSequence()
{
    // "close all" comes first because opening is refused while a device is open. After a success
    // the device is left recording, and the caller has to stop it.
    for (const char* command : {"close all", "open new type waveaudio alias capture", "seek capture to start",
                                "set capture samplespersec 22050", "set capture bitspersample 16",
                                "set capture channels 1", "record capture"}) {
        // Returns the refused command itself, so an empty string means that all of them succeeded.
        // The commands after it are not sent.
        if (Commands().Send(command, nullptr, 0) != 0)
            return command;
    }
    return {};
}

WavFileContent ReadWholeFile(const QString& path)
{
    WavFileContent content;
    QFile file(path);
    // A file that cannot be opened gives empty content, not a failure of its own. Callers notice
    // it through their checks on the bytes or samples.
    if (!file.open(QIODevice::ReadOnly))
        return content;
    content.bytes = file.readAll();
    // The samples are taken from byte 44 on without looking at the header; CanonicalWavProblem is
    // there to check that. A shorter file keeps its bytes but gets no samples.
    if (content.bytes.size() >= 44)
        content.samples = SamplesOf(content.bytes.mid(44));
    return content;
}

namespace {

std::uint32_t U32At(const QByteArray& bytes, int at)
{
    std::uint32_t value = 0;
    // Goes from the highest byte down, as the lowest is stored first: the bytes 22 56 00 00 (hex)
    // build up to 0x5622, which is 22050. The cast to unsigned char keeps bytes above 0x7F from
    // being sign-extended. The caller must make sure that four bytes follow the position.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint16_t U16At(const QByteArray& bytes, int at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                      | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

} // namespace

std::string CanonicalWavProblem(const QByteArray& bytes)
{
    // This has to come first, since the field reads below do not check their bounds and reach up
    // to byte 43.
    if (bytes.size() < 44)
        return "shorter than the 44-byte header";
    if (bytes.mid(0, 4) != "RIFF")
        return "no RIFF id";
    if (bytes.mid(8, 4) != "WAVE")
        return "no WAVE id";
    if (bytes.mid(12, 4) != "fmt ")
        return "no fmt chunk first";
    if (U32At(bytes, 16) != 16)
        return "fmt chunk not of 16 bytes";
    if (U16At(bytes, 20) != 1)
        return "not PCM";
    if (U16At(bytes, 22) != 1)
        return "not mono";
    if (U32At(bytes, 24) != 22050)
        return "not 22050 Hz";
    if (U32At(bytes, 28) != 44100)
        return "byte rate not 44100";
    if (U16At(bytes, 32) != 2)
        return "block align not 2";
    if (U16At(bytes, 34) != 16)
        return "not 16 bits";
    if (bytes.mid(36, 4) != "data")
        return "no data chunk at byte 36";
    // Both size fields are tied to the real file size. For 66150 bytes of sound the file has 66194
    // bytes, the data field says 66150 and the RIFF field 66186, as it does not count its own
    // first eight bytes.
    if (U32At(bytes, 40) != static_cast<std::uint32_t>(bytes.size() - 44))
        return "data size not the file's";
    if (U32At(bytes, 4) != static_cast<std::uint32_t>(bytes.size() - 8))
        return "RIFF size not the file's";
    return {};
}

std::vector<std::int16_t> SamplesOf(const QByteArray& pcm)
{
    // The halving drops an odd last byte, so the loop never reads past the end.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(pcm.size() / 2));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(U16At(pcm, static_cast<int>(2 * i)));
    return samples;
}

QByteArray PcmOf(const std::vector<std::int16_t>& samples)
{
    QByteArray pcm;
    pcm.reserve(static_cast<qsizetype>(samples.size() * 2));
    for (std::int16_t sample : samples) {
        // Going through the unsigned type gives defined bit patterns for negative samples: -5
        // becomes 0xFFFB and is stored as FB FF. U16At and the cast in SamplesOf undo exactly
        // this.
        const auto value = static_cast<std::uint16_t>(sample);
        pcm.append(static_cast<char>(value & 0xFF));
        pcm.append(static_cast<char>(value >> 8));
    }
    return pcm;
}

namespace {

std::size_t FirstLoudSample(const std::vector<std::int16_t>& samples)
{
    constexpr int kLoud = 2000;
    // Returns the sample count when nothing reaches the threshold, and callers test for that
    // value. abs works on an int here, so -32768 gives 32768 without overflow.
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) >= kLoud)
            return i;
    return samples.size();
}

// Normalized by both energies, so only the shape counts: {500, 1000} against {1000, 2000} gives
// 2500000 / sqrt(1250000 * 5000000) = 1. A sound turned upside down gives -1. The word must fit
// into the recording from the offset on, as this is not checked here.
double CorrelationAt(const std::vector<std::int16_t>& recording, const std::vector<std::int16_t>& word,
                     std::size_t offset)
{
    double product = 0, recordingEnergy = 0, wordEnergy = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const double r = recording[offset + i];
        const double w = word[i];
        product += r * w;
        recordingEnergy += r * r;
        wordEnergy += w * w;
    }
    // Silence on either side would mean dividing by zero, so it counts as no match.
    if (recordingEnergy <= 0 || wordEnergy <= 0)
        return 0;
    return product / std::sqrt(recordingEnergy * wordEnergy);
}

} // namespace

double BestCorrelation(const std::vector<std::int16_t>& recording, const std::vector<std::int16_t>& word)
{
    // Also guards the unsigned subtraction for the last offset below, which would wrap round for a
    // recording shorter than the word.
    if (word.empty() || recording.size() < word.size())
        return 0;
    const std::size_t recordingOnset = FirstLoudSample(recording);
    const std::size_t wordOnset = FirstLoudSample(word);
    if (recordingOnset == recording.size() || wordOnset == word.size())
        return 0;
    // The loud onsets may differ by the threshold's crossing a period later.
    constexpr long long kSearch = 2048;
    // The offset at which the two onsets line up: with onsets at 6000 in the recording and 1500 in
    // the word it is 4500, and offsets 2452 to 6548 are tried. It can be negative, hence the
    // signed type.
    const long long expected = static_cast<long long>(recordingOnset) - static_cast<long long>(wordOnset);
    const long long last = static_cast<long long>(recording.size() - word.size());
    double best = 0;
    // Clamping to 0 and to the last offset keeps the word inside the recording, as CorrelationAt
    // requires. Only offsets near the onset are tried, so an earlier loud noise in the recording
    // can move the window away from the word.
    for (long long offset = std::max(0LL, expected - kSearch); offset <= std::min(last, expected + kSearch); ++offset)
        best = std::max(best, CorrelationAt(recording, word, static_cast<std::size_t>(offset)));
    return best;
}

std::vector<std::size_t> PlacesOf(const std::vector<std::int16_t>& recording, const std::vector<std::int16_t>& piece,
                                  double threshold)
{
    std::vector<std::size_t> places;
    if (piece.empty() || recording.size() < piece.size())
        return places;
    std::size_t offset = 0;
    while (offset + piece.size() <= recording.size()) {
        // A value equal to the threshold is not yet a match. The first offset above it is usually
        // on the slope before the peak, so it only starts the closer search below.
        if (CorrelationAt(recording, piece, offset) <= threshold) {
            ++offset;
            continue;
        }
        // The best match nearby is the place.
        std::size_t best = offset;
        double bestValue = 0;
        // The last offset at which the piece still fits, or one piece length further on, whichever
        // is nearer. It is included in the search, so the loop runs up to and including it.
        const std::size_t end = std::min(recording.size() - piece.size(), offset + piece.size());
        for (std::size_t candidate = offset; candidate <= end; ++candidate) {
            const double value = CorrelationAt(recording, piece, candidate);
            if (value > bestValue) {
                bestValue = value;
                best = candidate;
            }
        }
        places.push_back(best);
        // Skips the whole matched piece, so the offsets just behind a peak are not counted as
        // further places. With a piece of 1500 samples found at 4010, the search goes on at 5510.
        // Occurrences that overlap are therefore reported once.
        offset = best + piece.size();
    }
    return places;
}

std::vector<std::int16_t> FromOnset(const std::vector<std::int16_t>& sound, std::size_t count)
{
    const std::size_t onset = FirstLoudSample(sound);
    // Cut to the end of the sound, so a count that is too large takes all the rest. A sound with
    // no loud sample has its onset at the end and gives an empty result.
    const std::size_t end = std::min(sound.size(), onset + count);
    return std::vector<std::int16_t>(sound.begin() + static_cast<std::ptrdiff_t>(onset),
                                     sound.begin() + static_cast<std::ptrdiff_t>(end));
}

QString TestSourcePath(const char* name)
{
    // The macro has to expand to a string literal, because it is joined to the slash while
    // compiling.
    return QStringLiteral(CAPTURE_TEST_SOURCE_DIR "/") + QString::fromUtf8(name);
}
