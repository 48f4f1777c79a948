// The endpointer on a stream built from the input: segments of silence,
// noise, tones and clicks at levels and lengths the input picks, with a DC
// offset now and then, fed in pieces of sizes the input picks. The
// utterances must not depend on how the stream was cut into pieces; each
// one's samples are the stream's own over its cut, its speech lies inside
// its cut, the cuts come in order without overlapping and no longer than
// the longest utterance allowed; what the endpointer holds stays bounded.
#include "fuzz/FuzzSupport.h"

#include "endpointer/Endpointer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using endpointer::Span;

struct Cut {
    Span cut;
    Span speech;
    bool operator==(const Cut&) const = default;
};

struct Input {
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool Done() const { return at >= size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

// At most a minute of sound at 22050 Hz.
constexpr std::size_t kMostSamples = 60 * 22050;

std::vector<int16_t> Stream(Input& in)
{
    std::vector<int16_t> samples;
    unsigned noise = 1;
    while (!in.Done() && samples.size() < kMostSamples) {
        const uint8_t kind = in.Byte();
        const double amplitude = 32767.0 * std::pow(10.0, -static_cast<double>(in.Byte() % 100) / 20.0);
        const std::size_t length = std::min<std::size_t>((1 + in.Byte()) * 110, kMostSamples - samples.size());
        const double offset = kind & 0x80 ? 1000.0 : 0.0;
        const double pitch = 100.0 + 20.0 * (kind >> 3 & 0x0F);
        for (std::size_t i = 0; i < length; ++i) {
            double v = 0.0;
            switch (kind % 4) {
            case 0: // silence
                break;
            case 1:
                noise = noise * 1664525u + 1013904223u;
                v = amplitude * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
                break;
            case 2:
                v = amplitude * std::sin(2.0 * 3.141592653589793 * pitch * static_cast<double>(i) / 22050.0);
                break;
            default: // a click
                v = i < 20 ? amplitude : 0.0;
            }
            samples.push_back(static_cast<int16_t>(std::clamp(std::lround(v + offset), -32768L, 32767L)));
        }
    }
    return samples;
}

std::vector<Cut> Utterances(const std::vector<int16_t>& stream, const std::vector<std::size_t>& pieces)
{
    endpointer::Endpointer finder;
    const endpointer::Settings& s = finder.Parameters();
    const auto ms = [&](int milliseconds) { return static_cast<long long>(milliseconds) * s.sampleRate / 1000; };
    const long long longest = ms(s.preRollMs + s.maxLengthMs + s.postRollMs) + 2 * s.frameSamples;
    const long long heldBound = ms(s.preRollMs + s.maxLengthMs + s.hangoverMs) + 8 * s.frameSamples;
    std::vector<Cut> cuts;
    const auto take = [&](const endpointer::Utterance& u) {
        FUZZ_CHECK(u.cut.begin >= 0 && u.cut.begin <= u.cut.end && u.cut.end <= finder.SamplesFed(),
                   "cut %lld..%lld of %lld fed", u.cut.begin, u.cut.end, finder.SamplesFed());
        FUZZ_CHECK(u.cut.begin <= u.speech.begin && u.speech.begin < u.speech.end && u.speech.end <= u.cut.end,
                   "speech %lld..%lld outside its cut %lld..%lld", u.speech.begin, u.speech.end, u.cut.begin,
                   u.cut.end);
        FUZZ_CHECK(u.cut.Length() <= longest, "a cut of %lld samples", u.cut.Length());
        FUZZ_CHECK(cuts.empty() || cuts.back().cut.end <= u.cut.begin, "cuts overlap");
        FUZZ_CHECK(static_cast<long long>(u.samples.size()) == u.cut.Length());
        FUZZ_CHECK(std::equal(u.samples.begin(), u.samples.end(), stream.begin() + u.cut.begin),
                   "an utterance's samples are not the stream's");
        cuts.push_back({u.cut, u.speech});
    };
    std::size_t at = 0, piece = 0;
    while (at < stream.size()) {
        const std::size_t length = std::min(pieces[piece++ % pieces.size()], stream.size() - at);
        finder.Feed(std::span(stream).subspan(at, length), take);
        at += length;
        FUZZ_CHECK(static_cast<long long>(finder.SamplesHeld()) <= heldBound, "%zu samples held", finder.SamplesHeld());
    }
    finder.Finish(take);
    return cuts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Input in {data + 1, size - 1};
    const std::vector<int16_t> stream = Stream(in);
    // Pieces of 1 to 2048 samples, in a pattern the first byte picks.
    std::vector<std::size_t> pieces;
    for (unsigned i = 0; i < 1 + data[0] % 7; ++i)
        pieces.push_back(1 + (static_cast<std::size_t>(data[0]) * 37 * (i + 1)) % 2048);
    const std::vector<Cut> whole = Utterances(stream, {stream.size() + 1});
    const std::vector<Cut> inPieces = Utterances(stream, pieces);
    FUZZ_CHECK(whole == inPieces, "%zu utterances fed whole, %zu fed in pieces", whole.size(), inPieces.size());
    return 0;
}
