/*
 * Keeps continuous listening going: sound from the input is cut into utterances, each is run
 * through the host's recognition cycle, and the outcome changes the mode and is published to the
 * sinks. Sound goes from OnSamples through the endpointer to OnUtterance, which parks one
 * utterance in pending_; RunPendingCycle takes it up from the event loop. During a cycle, the gate
 * answers from the mode and busy flag set just before it. A lost input is replaced through a timer
 * while the session stays running. Mode changes are reckoned in sample positions, not clock time.
 */
#include "listening/ListeningSession.h"

#include <algorithm>

namespace listening {

const char* ListeningModeName(ListeningMode mode)
{
    switch (mode) {
    case ListeningMode::Listening:
        return "listening";
    case ListeningMode::Standby:
        return "standby";
    case ListeningMode::Armed:
        return "armed";
    case ListeningMode::Asleep:
        return "asleep";
    }
    return "listening";
}

ListeningSession::ListeningSession(InputFactory inputs, Host& host, SessionSettings settings)
    : inputs_(std::move(inputs)),
      host_(host),
      settings_(std::move(settings))
{
    // Fires once per start; Retry starts it again after each failed attempt.
    retry_.setSingleShot(true);
    retry_.setInterval(settings_.retryMs);
    QObject::connect(&retry_, &QTimer::timeout, &context_, [this] { Retry(); });
}

ListeningSession::~ListeningSession()
{
    Stop();
}

bool ListeningSession::Start()
{
    if (running_)
        return true;
    // Made before the input starts, so that sound handed over during the start has somewhere to
    // go. The arming deadline and the last cycle's end are positions in this endpointer's sound,
    // so they are reset with it.
    endpointer_ = std::make_unique<endpointer::Endpointer>();
    pending_.clear();
    asleep_ = false;
    armedUntil_.reset();
    lastCycleEnd_ = 0;
    if (StartInput()) {
        running_ = true;
        return true;
    }
    if (!settings_.retryFirstStart) {
        endpointer_.reset();
        return false;
    }
    // Running without an input: the loss is published at once and the timer goes on trying.
    running_ = true;
    Publish(EventObject(InputEvent {QDateTime::currentDateTimeUtc(), true, QString::fromStdString(inputProblem_), {}}));
    retry_.start();
    return true;
}

// The input is taken out first and destroyed last: its teardown may hand
// over a last piece and run the event loop (Qt's PulseAudio source does),
// where the session is already stopped, with no endpointer and no utterance
// waiting, and a Start made there is left as it is.
void ListeningSession::Stop()
{
    // cycleRunning_ is left alone: when Stop is called from within a cycle, RunPendingCycle clears
    // it once the host returns.
    running_ = false;
    retry_.stop();
    std::unique_ptr<ListeningInput> input = std::move(input_);
    endpointer_.reset();
    pending_.clear();
    input.reset();
}

// The order is a ranking: a cycle or a waiting utterance is reported even when the input is lost
// meanwhile.
ListeningState ListeningSession::State() const
{
    if (!running_)
        return ListeningState::Stopped;
    if (cycleRunning_)
        return ListeningState::Cycle;
    if (!pending_.empty())
        return ListeningState::Pending;
    if (!input_)
        return ListeningState::Waiting;
    if (endpointer_ && endpointer_->InSpeech())
        return ListeningState::Speech;
    return ListeningState::Quiet;
}

void ListeningSession::RemoveSink(EventSink& sink)
{
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), &sink), sinks_.end());
}

std::size_t ListeningSession::SamplesHeld() const
{
    // Capacity, not size: it counts the memory held, which clear() does not give back.
    return (endpointer_ ? endpointer_->SamplesHeld() : 0) + pending_.capacity();
}

bool ListeningSession::StartInput()
{
    std::unique_ptr<ListeningInput> input = inputs_ ? inputs_() : nullptr;
    if (!input) {
        inputProblem_ = "no sound input";
        return false;
    }
    // Set before Start, so that a loss right after the start is not missed.
    input->SetLossHandler([this](const std::string& reason) {
        // Never destroyed inside its own call: the loss is taken up from the event loop.
        QTimer::singleShot(0, &context_, [this, reason] { OnInputLost(reason); });
    });
    if (!input->Start([this](std::span<const std::int16_t> samples) { OnSamples(samples); })) {
        inputProblem_ = input->FailureReason().empty() ? "the sound input cannot record" : input->FailureReason();
        return false;
    }
    // Kept only once it has started; an input that failed is destroyed on return and input_ stays
    // empty for the next try.
    input_ = std::move(input);
    inputProblem_.clear();
    const QString name = settings_.inputName.isEmpty() ? QStringLiteral("default") : settings_.inputName;
    Publish(EventObject(InputEvent {QDateTime::currentDateTimeUtc(), false, {}, name}));
    return true;
}

ListeningMode ListeningSession::ModeAt(std::uint64_t sample) const
{
    if (asleep_)
        return ListeningMode::Asleep;
    if (settings_.words.arming.empty())
        return ListeningMode::Listening;
    // The deadline itself still counts as armed. At 22050 samples a second, a 5 s window after a
    // word ending at 44100 lasts to 154350: speech beginning there is armed, one sample later it
    // is standby.
    return armedUntil_ && sample <= *armedUntil_ ? ListeningMode::Armed : ListeningMode::Standby;
}

ListeningMode ListeningSession::Mode() const
{
    return ModeAt(endpointer_ ? endpointer_->SamplesFed() : 0);
}

WordGate ListeningSession::Gate()
{
    // The gate holds a pointer to the session and must not outlive it. Its answers rest on
    // heardMode_ and heardDuringCycle_, so they are right only for the cycle under way.
    return [this](const std::string& word) { return Admit(word); };
}

const char* ListeningSession::ControlName(const std::string& word) const
{
    const ListeningWords& words = settings_.words;
    // A word that is not set is empty too, so an empty result would otherwise match it.
    if (word.empty())
        return nullptr;
    if (word == words.stop)
        return "stop";
    if (word == words.arming)
        return "arming";
    if (word == words.sleep)
        return "sleep";
    if (word == words.wake)
        return "wake";
    return nullptr;
}

// The words' rules for the utterance whose cycle runs, in the mode it was heard in.
WordAdmission ListeningSession::Admit(const std::string& word) const
{
    const ListeningWords& words = settings_.words;
    // Before all other rules, so the stop word is sent even when asleep, not armed or busy.
    if (!words.stop.empty() && word == words.stop)
        return WordAdmission::Send;
    if (heardDuringCycle_)
        return WordAdmission::Busy;
    if (heardMode_ == ListeningMode::Asleep)
        return !words.wake.empty() && word == words.wake ? WordAdmission::ControlOnly : WordAdmission::Asleep;
    if (!words.sleep.empty() && word == words.sleep)
        return WordAdmission::ControlOnly;
    if (!words.wake.empty() && word == words.wake)
        return WordAdmission::ControlOnly; // awake already
    // Already armed, the word only renews the window in FollowWord; from standby it is also sent
    // if it is a command.
    if (!words.arming.empty() && word == words.arming)
        return heardMode_ == ListeningMode::Armed ? WordAdmission::ControlOnly : WordAdmission::SendIfCommand;
    if (heardMode_ == ListeningMode::Standby)
        return WordAdmission::NotArmed;
    return WordAdmission::Send;
}

// The mode after the word: armed by the arming word and again by each
// command sent, asleep by the sleep word, awake by the wake word.
void ListeningSession::FollowWord(const CycleResult& result, const endpointer::Span& speech)
{
    if (!result.Taken())
        return;
    const ListeningWords& words = settings_.words;
    // The window in samples, to be added to speech positions.
    const auto window = static_cast<std::uint64_t>(words.armingWindowS * endpointer_->Parameters().sampleRate);
    const std::string& word = result.word;
    // Stopping changes neither sleep nor the arming window.
    if (!words.stop.empty() && word == words.stop)
        return;
    if (asleep_) {
        asleep_ = !(word == words.wake);
        // Waking does not bring back an earlier window: with an arming word set, the session wakes
        // in standby.
        if (!asleep_)
            armedUntil_.reset();
        return;
    }
    if (!words.sleep.empty() && word == words.sleep) {
        asleep_ = true;
        armedUntil_.reset();
        return;
    }
    if (!words.arming.empty() && (word == words.arming || heardMode_ == ListeningMode::Armed))
        armedUntil_ = speech.end + window;
}

void ListeningSession::OnSamples(std::span<const std::int16_t> samples)
{
    // One utterance waits at a time; sound that arrives before it is taken up is dropped.
    if (!endpointer_ || !pending_.empty())
        return;
    if (cycleRunning_ && !HearsDuringCycle())
        return; // heard during a cycle: dropped
    endpointer_->Feed(samples, [this](const endpointer::Utterance& utterance) { OnUtterance(utterance); });
}

// The cycle runs from the event loop, never inside the input's delivery.
void ListeningSession::OnUtterance(const endpointer::Utterance& utterance)
{
    // One piece of sound may complete more than one utterance; the first is kept.
    if (!pending_.empty())
        return;
    // Begun before the last cycle ended: heard during it.
    pendingDuringCycle_ = cycleRunning_ || utterance.speech.begin < lastCycleEnd_;
    pending_.assign(utterance.samples.begin(), utterance.samples.end());
    pendingSpeech_ = utterance.speech;
    const double rate = endpointer_->Parameters().sampleRate;
    // The time already gone since the word ended. With 22050 samples a second, speech ending at
    // 66150 and 72765 samples fed, 6615 samples make 300 ms.
    pendingHangoverMs_ = 1000.0 * static_cast<double>(endpointer_->SamplesFed() - utterance.speech.end) / rate;
    pendingSince_.start();
    QTimer::singleShot(0, &context_, [this] { RunPendingCycle(); });
}

void ListeningSession::RunPendingCycle()
{
    // Reached when the event loop runs inside a cycle. The utterance stays in pending_, and the
    // end of that cycle schedules this call again.
    if (cycleRunning_ && !pending_.empty() && HearsDuringCycle())
        return; // runs next, when the cycle under way ends
    if (pending_.empty() || !running_ || cycleRunning_) {
        pending_.clear();
        return;
    }
    std::vector<std::int16_t> sound;
    // Empties pending_ so that another utterance can be taken while the cycle runs. The values
    // beside it are copied because that utterance would overwrite them.
    sound.swap(pending_);
    const endpointer::Span speech = pendingSpeech_;
    const double hangoverMs = pendingHangoverMs_;
    const QElapsedTimer heardAt = pendingSince_;
    // Read before the cycle, since a Stop during it removes the endpointer.
    const double rate = endpointer_ ? endpointer_->Parameters().sampleRate : 22050.0;

    // The mode when the word began, not now: a word begun inside the window counts as armed even
    // if the window has passed since. Both fields must be set before RunCycle, as Admit reads
    // them.
    heardMode_ = ModeAt(speech.begin);
    heardDuringCycle_ = pendingDuringCycle_;
    cycleRunning_ = true;
    const std::optional<CycleResult> result = host_.RunCycle(sound, hangoverMs);
    cycleRunning_ = false;
    lastCycleEnd_ = endpointer_ ? static_cast<long long>(endpointer_->SamplesFed()) : 0;
    if (!pending_.empty())
        QTimer::singleShot(0, &context_, [this] { RunPendingCycle(); }); // heard meanwhile: next
    if (!result)
        return;
    // FollowWord uses the endpointer, which is gone if the session was stopped during the cycle.
    if (endpointer_)
        FollowWord(*result, speech);
    lastResult_ = *result;
    lastResult_->timings.hangoverMs = hangoverMs;

    UtteranceEvent event;
    event.time = QDateTime::currentDateTimeUtc();
    event.cycle = *lastResult_;
    event.engine = settings_.engineName;
    event.startSeconds = static_cast<double>(speech.begin) / rate;
    event.lengthSeconds = static_cast<double>(speech.Length()) / rate;
    if (result->byte)
        event.latencyMs = hangoverMs + static_cast<double>(heardAt.nsecsElapsed()) / 1e6;
    // The mode it was heard in, not the one it led to: an arming word heard in standby is reported
    // as "standby".
    event.state = QString::fromLatin1(ListeningModeName(heardMode_));
    if (result->Taken())
        if (const char* control = ControlName(result->word))
            event.control = QString::fromLatin1(control);
    // A stopped cycle is kept in lastResult_ but makes no event.
    if (result->verdict != Verdict::Stopped)
        Publish(EventObject(event));
    // What was heard before the cycle ended is not a word of its own (with
    // a stop word it was heard, and a word under way goes on).
    if (running_ && endpointer_ && !HearsDuringCycle())
        endpointer_->Drop();
}

void ListeningSession::OnInputLost(const std::string& reason)
{
    // The loss comes late, through the event loop, so the session may have been stopped or the
    // input dropped by then.
    if (!running_ || !input_)
        return;
    input_.reset();
    // Half a word from the old input must not be joined to sound from the new one. The endpointer
    // itself stays, and with it the positions the mode depends on.
    if (endpointer_)
        endpointer_->Drop();
    inputProblem_ = reason;
    Publish(EventObject(InputEvent {QDateTime::currentDateTimeUtc(), true, QString::fromStdString(reason), {}}));
    host_.InputLost(reason);
    // Started even if the host stopped the session in InputLost; Retry then finds it not running
    // and does nothing.
    retry_.start();
}

void ListeningSession::Retry()
{
    if (!running_ || input_)
        return;
    // StartInput has already published the "listening" event when the host is told.
    if (StartInput())
        host_.InputBack();
    else
        retry_.start();
}

void ListeningSession::Publish(const QJsonObject& event)
{
    if (sinks_.empty())
        return;
    // Made into text once, so every sink gets the same line.
    const std::string line = EventLine(event);
    for (EventSink* sink : sinks_)
        sink->Publish(line);
}

} // namespace listening
