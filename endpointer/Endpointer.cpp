#include "endpointer/Endpointer.h"

#include <algorithm>

namespace endpointer {

namespace {

long long Samples(int milliseconds, int sampleRate)
{
    return static_cast<long long>(milliseconds) * sampleRate / 1000;
}

// Frames covering at least `milliseconds`.
int Frames(int milliseconds, const Settings& settings)
{
    const long long samples = Samples(milliseconds, settings.sampleRate);
    return static_cast<int>(std::max<long long>(1, (samples + settings.frameSamples - 1) / settings.frameSamples));
}

double FloorRiseDbPerFrame(const Settings& settings)
{
    return settings.floorRiseDbPerSecond * settings.frameSamples / static_cast<double>(settings.sampleRate);
}

} // namespace

Endpointer::Endpointer(const Settings& settings)
    : settings_(settings),
      startFrames_(Frames(settings.startMs, settings)),
      hangoverFrames_(Frames(settings.hangoverMs, settings)),
      preRoll_(Samples(settings.preRollMs, settings.sampleRate)),
      postRoll_(Samples(settings.postRollMs, settings.sampleRate)),
      maxLength_(Samples(settings.maxLengthMs, settings.sampleRate)),
      floorRiseDbPerFrame_(FloorRiseDbPerFrame(settings)),
      floor_(floorRiseDbPerFrame_)
{
    // Room for the longest utterance, so that listening never reallocates.
    const long long frames = maxLength_ / settings.frameSamples + hangoverFrames_ + 2;
    held_.reserve(static_cast<std::size_t>(preRoll_ + (frames + 2) * settings.frameSamples));
    segmentLevels_.reserve(static_cast<std::size_t>(frames));
}

void Endpointer::Feed(std::span<const std::int16_t> samples, const UtteranceHandler& onUtterance)
{
    const long long frame = settings_.frameSamples;
    // A frame at a time, so that a long piece never swells what is held.
    while (!samples.empty()) {
        const long long missing = nextFrame_ + frame - fed_;
        const std::size_t taken = static_cast<std::size_t>(std::min<long long>(missing, samples.size()));
        held_.insert(held_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(taken));
        fed_ += static_cast<long long>(taken);
        samples = samples.subspan(taken);
        if (fed_ == nextFrame_ + frame) {
            const long long frameBegin = nextFrame_;
            nextFrame_ += frame;
            TakeFrame(frameBegin, onUtterance);
        }
    }
}

void Endpointer::TakeFrame(long long frameBegin, const UtteranceHandler& onUtterance)
{
    const long long frameEnd = frameBegin + settings_.frameSamples;
    const double level =
        FrameEnergyDb(held_.data() + (frameBegin - heldBegin_), static_cast<std::size_t>(settings_.frameSamples));
    // Quiet frames move the floor (digital silence never does); until the
    // first one it is the lowest floor.
    const bool loud = !IsDigitalSilence(level) && level >= FloorDb() + settings_.marginDb;

    if (state_ == State::Speech) {
        segmentLevels_.push_back(static_cast<float>(level));
        if (loud) {
            quietRun_ = 0;
            lastLoudEnd_ = frameEnd;
        } else if (++quietRun_ >= hangoverFrames_) {
            EndUtterance(frameEnd, onUtterance);
            return;
        }
        if (frameEnd - onsetBegin_ > maxLength_)
            DropAsBackground();
        return;
    }

    if (!loud) {
        loudRun_ = 0;
        floor_.Update(level);
        ForgetBefore(frameEnd - preRoll_);
        return;
    }
    if (loudRun_++ == 0) {
        onsetBegin_ = frameBegin;
        segmentLevels_.clear();
    }
    segmentLevels_.push_back(static_cast<float>(level));
    if (loudRun_ >= startFrames_) {
        state_ = State::Speech;
        quietRun_ = 0;
        lastLoudEnd_ = frameEnd;
    }
}

// The floor the margin is measured from: the room's, but never below the
// lowest floor (a quieter room still needs speech above that).
double Endpointer::FloorDb() const
{
    return std::max(floor_.FloorDb(), settings_.lowestFloorDb);
}

double Endpointer::NoiseFloorDb() const
{
    return FloorDb();
}

void Endpointer::EndUtterance(long long upTo, const UtteranceHandler& onUtterance)
{
    const Span speech {onsetBegin_, lastLoudEnd_};
    const Span cut {std::max(heldBegin_, speech.begin - preRoll_), std::min(upTo, speech.end + postRoll_)};
    state_ = State::Quiet;
    loudRun_ = 0;
    if (onUtterance) {
        const auto from = static_cast<std::size_t>(cut.begin - heldBegin_);
        onUtterance(Utterance {std::span(held_).subspan(from, static_cast<std::size_t>(cut.Length())), cut, speech});
    }
    ForgetBefore(upTo - preRoll_);
}

// A sound as long as the maximum is the room's new background: the floor
// comes from its quieter frames, so that it does not start again at once.
void Endpointer::DropAsBackground()
{
    std::vector<float>& levels = segmentLevels_;
    const auto rank = static_cast<std::ptrdiff_t>(settings_.backgroundPercentile * static_cast<double>(levels.size()));
    std::nth_element(levels.begin(), levels.begin() + rank, levels.end());
    floor_ = NoiseFloorTracker(floorRiseDbPerFrame_);
    floor_.Update(levels[static_cast<std::size_t>(rank)]);
    state_ = State::Quiet;
    loudRun_ = 0;
    ForgetBefore(nextFrame_ - preRoll_);
}

void Endpointer::Finish(const UtteranceHandler& onUtterance)
{
    if (state_ == State::Speech)
        EndUtterance(nextFrame_, onUtterance);
}

void Endpointer::Drop()
{
    state_ = State::Quiet;
    loudRun_ = 0;
    quietRun_ = 0;
    // A partial frame is dropped too: the next sample starts a frame.
    nextFrame_ = fed_;
    held_.clear();
    heldBegin_ = fed_;
}

void Endpointer::ForgetBefore(long long sample)
{
    // Forgotten in blocks, so that the held sound moves seldom.
    const long long excess = sample - heldBegin_;
    if (excess < 4 * settings_.frameSamples)
        return;
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(excess));
    heldBegin_ = sample;
}

std::optional<Word> FindWord(std::span<const std::int16_t> samples, const Settings& settings)
{
    Endpointer endpointer(settings);
    std::optional<Word> longest;
    const UtteranceHandler keepLongest = [&](const Utterance& utterance) {
        if (!longest || utterance.speech.Length() > longest->speech.Length())
            longest = Word {utterance.cut, utterance.speech};
    };
    endpointer.Feed(samples, keepLongest);
    endpointer.Finish(keepLongest);
    return longest;
}

} // namespace endpointer
