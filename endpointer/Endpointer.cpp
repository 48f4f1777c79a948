#include "Endpointer.h"

#include <algorithm>
#include <cmath>

namespace endpointer {

namespace {

constexpr double kSilenceDb = -100.0;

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

} // namespace

double FrameLevelDb(std::span<const std::int16_t> frame)
{
    if (frame.empty())
        return kSilenceDb;
    double power = 0.0;
    for (const std::int16_t sample : frame)
        power += static_cast<double>(sample) * sample;
    power /= static_cast<double>(frame.size()) * 32768.0 * 32768.0;
    if (power <= 1e-10)
        return kSilenceDb;
    return 10.0 * std::log10(power);
}

Endpointer::Endpointer(const Settings& settings)
    : settings_(settings),
      startFrames_(Frames(settings.startMs, settings)),
      hangoverFrames_(Frames(settings.hangoverMs, settings)),
      preRoll_(Samples(settings.preRollMs, settings.sampleRate)),
      postRoll_(Samples(settings.postRollMs, settings.sampleRate)),
      maxLength_(Samples(settings.maxLengthMs, settings.sampleRate))
{
    const double frameMs = 1000.0 * settings.frameSamples / settings.sampleRate;
    floorFall_ = settings.floorFallMs > 0 ? 1.0 - std::exp(-frameMs / settings.floorFallMs) : 1.0;
    floorRisePerFrame_ = settings.floorRiseDbPerSecond * frameMs / 1000.0;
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
    const double level = FrameLevelDb(std::span(held_).subspan(static_cast<std::size_t>(frameBegin - heldBegin_),
                                                                static_cast<std::size_t>(settings_.frameSamples)));
    lastLevelDb_ = level;
    if (!floorKnown_) {
        floorKnown_ = true;
        floorDb_ = std::max(level, settings_.lowestFloorDb);
    }
    const bool loud = level >= floorDb_ + settings_.marginDb;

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
        FollowFloor(level);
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

void Endpointer::FollowFloor(double levelDb)
{
    if (levelDb < floorDb_)
        floorDb_ += (levelDb - floorDb_) * floorFall_;
    else
        floorDb_ += std::min(levelDb - floorDb_, floorRisePerFrame_);
    floorDb_ = std::max(floorDb_, settings_.lowestFloorDb);
}

void Endpointer::EndUtterance(long long upTo, const UtteranceHandler& onUtterance)
{
    const Span speech{onsetBegin_, lastLoudEnd_};
    const Span cut{std::max(heldBegin_, speech.begin - preRoll_), std::min(upTo, speech.end + postRoll_)};
    state_ = State::Quiet;
    loudRun_ = 0;
    if (onUtterance) {
        const auto from = static_cast<std::size_t>(cut.begin - heldBegin_);
        onUtterance(Utterance{std::span(held_).subspan(from, static_cast<std::size_t>(cut.Length())), cut, speech});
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
    floorDb_ = std::max<double>(levels[static_cast<std::size_t>(rank)], settings_.lowestFloorDb);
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
            longest = Word{utterance.cut, utterance.speech};
    };
    endpointer.Feed(samples, keepLongest);
    endpointer.Finish(keepLongest);
    return longest;
}

} // namespace endpointer
