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
      lookBack_(std::max(preRoll_, Samples(settings.edgeSearchMs, settings.sampleRate))),
      postRoll_(Samples(settings.postRollMs, settings.sampleRate)),
      maxLength_(Samples(settings.maxLengthMs, settings.sampleRate)),
      floorRiseDbPerFrame_(FloorRiseDbPerFrame(settings)),
      floor_(floorRiseDbPerFrame_),
      recent_(static_cast<std::size_t>(Frames(settings.floorWindowMs, settings)))
{
    // Room for the longest utterance, so that listening never reallocates.
    const long long frames = maxLength_ / settings.frameSamples + hangoverFrames_ + 2;
    held_.reserve(static_cast<std::size_t>(lookBack_ + (frames + 6) * settings.frameSamples));
    segmentLevels_.reserve(static_cast<std::size_t>(frames));
    scratch_.reserve(static_cast<std::size_t>(frames));
    edgeLevels_.reserve(static_cast<std::size_t>(lookBack_ / settings.frameSamples + frames + 6));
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
    const double level =
        FrameEnergyDb(held_.data() + (frameBegin - heldBegin_), static_cast<std::size_t>(settings_.frameSamples));
    recent_.Add(level);
    if (LearnRisenBackground(level) && state_ == State::Speech) {
        // The utterance under way began with the background's rise.
        segmentLevels_.push_back(static_cast<float>(level));
        HearAgain();
        return;
    }
    Judge(frameBegin, level, onUtterance);
}

// The background has risen when all but a share of the window's frames
// stand a step over the floor; the frame itself must too, so that the last
// frames of a background that has just stopped do not lift the floor again.
bool Endpointer::LearnRisenBackground(double level)
{
    if (!recent_.Full() || IsDigitalSilence(level))
        return false;
    const double background = recent_.Percentile(settings_.floorWindowShare);
    if (level < background || background <= FloorDb() + settings_.floorStepDb)
        return false;
    floor_.Learn(background);
    return true;
}

void Endpointer::Judge(long long frameBegin, double level, const UtteranceHandler& onUtterance)
{
    const long long frameEnd = frameBegin + settings_.frameSamples;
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
        if (frameEnd - onsetBegin_ > maxLength_ && !hearingAgain_)
            DropAsBackground();
        return;
    }

    if (!loud) {
        loudRun_ = 0;
        floor_.Update(level);
        ForgetBefore(frameEnd - lookBack_);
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

// The word's loud frames are the core; the rule widens it over the frames
// held before the onset and those of the hangover, measured on the onset's
// grid of frames.
Span Endpointer::WordEdgesUpTo(long long upTo)
{
    const long long frame = settings_.frameSamples;
    if (onsetBegin_ < heldBegin_)
        return {onsetBegin_, lastLoudEnd_}; // never: the onset is held
    const long long searchFrom = std::max(heldBegin_, std::min(edgeSearchFrom_, onsetBegin_));
    const long long framesBefore = (onsetBegin_ - searchFrom) / frame;
    const long long first = onsetBegin_ - framesBefore * frame;
    edgeLevels_.clear();
    for (long long at = first; at + frame <= upTo; at += frame)
        edgeLevels_.push_back(FrameEnergyDb(held_.data() + (at - heldBegin_), static_cast<std::size_t>(frame)));
    const FrameSpan core {static_cast<std::size_t>(framesBefore),
                          static_cast<std::size_t>(framesBefore + (lastLoudEnd_ - onsetBegin_) / frame)};
    const FrameSpan word = WidenToEdges(edgeLevels_, FloorDb(), core, settings_.edges);
    if (word.empty())
        return {onsetBegin_, lastLoudEnd_};
    return {first + static_cast<long long>(word.begin) * frame, first + static_cast<long long>(word.end) * frame};
}

void Endpointer::EndUtterance(long long upTo, const UtteranceHandler& onUtterance)
{
    const Span speech = WordEdgesUpTo(upTo);
    const Span cut {std::max(heldBegin_, speech.begin - preRoll_), std::min(upTo, speech.end + postRoll_)};
    state_ = State::Quiet;
    loudRun_ = 0;
    edgeSearchFrom_ = upTo;
    if (onUtterance) {
        const auto from = static_cast<std::size_t>(cut.begin - heldBegin_);
        onUtterance(Utterance {std::span(held_).subspan(from, static_cast<std::size_t>(cut.Length())), cut, speech});
    }
    ForgetBefore(upTo - lookBack_);
}

// A sound as long as the maximum is the room's new background: the floor
// comes from its quieter frames, so that it does not start again at once.
void Endpointer::DropAsBackground()
{
    scratch_.assign(segmentLevels_.begin(), segmentLevels_.end());
    const auto rank =
        static_cast<std::ptrdiff_t>(settings_.backgroundPercentile * static_cast<double>(scratch_.size()));
    std::nth_element(scratch_.begin(), scratch_.begin() + rank, scratch_.end());
    floor_.Learn(scratch_[static_cast<std::size_t>(rank)]);
    HearAgain();
}

// The frames since the onset judged again over the floor just learned: a
// word that stands out over it and is still under way goes on, from its own
// onset. Words that ended before are dropped with the background they
// merged into: handed over now, they would come seconds late.
void Endpointer::HearAgain()
{
    scratch_.assign(segmentLevels_.begin(), segmentLevels_.end());
    const long long begin = onsetBegin_;
    const UtteranceHandler none;
    state_ = State::Quiet;
    loudRun_ = 0;
    hearingAgain_ = true;
    for (std::size_t i = 0; i < scratch_.size(); ++i)
        Judge(begin + static_cast<long long>(i) * settings_.frameSamples, scratch_[i], none);
    hearingAgain_ = false;
    // Loud from its first frame to its last: all of it is the background.
    if (state_ == State::Speech && nextFrame_ - onsetBegin_ > maxLength_) {
        state_ = State::Quiet;
        loudRun_ = 0;
        edgeSearchFrom_ = nextFrame_;
        ForgetBefore(nextFrame_ - lookBack_);
    }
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
    edgeSearchFrom_ = fed_;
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
