// Finds spoken words in a stream of sound: an utterance starts when the level
// stays a margin above an adaptive noise-floor estimate for a minimum time and
// ends after a hangover below it; the word's edges inside it follow the
// word-edge rule (WordEdges.h), and it is cut with a short pre-roll and
// post-roll around them. A background that rises and stays is learned from the last
// frames' levels within the floor's window, and a sound longer than the
// maximum length is background too; either way the utterance under way is
// heard again over the floor learned, and only a word that stands out over
// it goes on. Plain C++, no toolkit: the panel's continuous listening and the
// training assistant's takes cut their words with it alike. A frame's energy
// and the noise floor's follower are in SpeechFrames.h.
#pragma once

#include "endpointer/EndpointerSettings.h"
#include "endpointer/SpeechFrames.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace endpointer {

// Samples [begin, end), counted from the first sample fed.
struct Span {
    long long begin = 0;
    long long end = 0;
    long long Length() const { return end - begin; }
    bool operator==(const Span&) const = default;
};

struct Utterance {
    // The cut: pre-roll, the word, post-roll. Valid during the handler only.
    std::span<const std::int16_t> samples;
    Span cut;
    // The word: its loud frames widened to its edges by the word-edge rule.
    Span speech;
};

using UtteranceHandler = std::function<void(const Utterance&)>;

class Endpointer {
public:
    explicit Endpointer(const Settings& settings = kSettings);

    // Takes the next samples of the stream, in pieces of any size; each
    // utterance that ends among them is handed to `onUtterance` at once.
    void Feed(std::span<const std::int16_t> samples, const UtteranceHandler& onUtterance);
    // The end of the sound: an utterance under way ends with the last frame.
    void Finish(const UtteranceHandler& onUtterance);
    // Forgets the sound held, an utterance under way included; the noise
    // floor stays, and the stream's count of samples goes on.
    void Drop();

    // True from the start of an utterance to its end.
    bool InSpeech() const { return state_ == State::Speech; }
    // The floor; the lowest floor while none is known (digital silence only).
    double NoiseFloorDb() const;
    long long SamplesFed() const { return fed_; }
    // Samples held now: at most the edge search before an onset (or the
    // pre-roll, when longer), the maximum length, the hangover and a few
    // frames, however long the stream.
    std::size_t SamplesHeld() const { return held_.size(); }
    const Settings& Parameters() const { return settings_; }

private:
    enum class State { Quiet, Speech };

    void TakeFrame(long long frameBegin, const UtteranceHandler& onUtterance);
    void Judge(long long frameBegin, double level, const UtteranceHandler& onUtterance);
    bool LearnRisenBackground(double level);
    double FloorDb() const;
    void EndUtterance(long long upTo, const UtteranceHandler& onUtterance);
    Span WordEdgesUpTo(long long upTo);
    void DropAsBackground();
    void HearAgain();
    void ForgetBefore(long long sample);

    Settings settings_;
    int startFrames_;
    int hangoverFrames_;
    long long preRoll_;
    long long lookBack_; // sound held before an onset: the edge search or the pre-roll
    long long postRoll_;
    long long maxLength_;
    double floorRiseDbPerFrame_;

    std::vector<std::int16_t> held_;
    long long heldBegin_ = 0; // stream position of held_[0]
    long long nextFrame_ = 0; // stream position of the next frame to measure
    long long fed_ = 0;

    State state_ = State::Quiet;
    int loudRun_ = 0;
    int quietRun_ = 0;
    long long onsetBegin_ = 0;
    long long lastLoudEnd_ = 0;
    std::vector<float> segmentLevels_; // frame levels since the onset
    std::vector<float> scratch_; // the same levels, ordered or heard again
    bool hearingAgain_ = false;
    std::vector<double> edgeLevels_; // frame levels the word's edges are looked for in
    long long edgeSearchFrom_ = 0; // a word's start is never looked for before this: the last sound's end

    NoiseFloorTracker floor_;
    RecentLevels recent_;
};

// The word of a whole recording (a take): the cut and speech span of its
// longest utterance, nullopt when it holds none.
struct Word {
    Span cut;
    Span speech;
};
std::optional<Word> FindWord(std::span<const std::int16_t> samples, const Settings& settings = kSettings);

} // namespace endpointer
