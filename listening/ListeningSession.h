// Continuous listening: an input records on and on, the endpointer cuts each
// utterance out of it, and each utterance runs the recognition cycle (its
// owner runs it, through the host). Sound heard while a cycle runs is
// dropped, so that the robot's own noise or a word said meanwhile never
// queues up a command. An input that is lost (the sound server gone) is
// made again every few seconds until one starts. Each utterance and each
// loss is an event for the sinks.
//
// The states, and what moves between them:
//   Stopped    -> Quiet       Start (the input starts)
//   Stopped    -> Waiting     Start, when the input cannot start and the
//                             first start is retried too (marlo-listen)
//   Quiet      -> Speech      the endpointer hears a word begin
//   Speech     -> Pending     the word ends: its cycle waits for the event loop
//   Pending    -> Cycle       the event loop runs it
//   Cycle      -> Quiet       the cycle ends (what was heard meanwhile is dropped)
//   any        -> Waiting     the input is lost; a new one every retry period
//   Waiting    -> Quiet       a new input starts
//   any        -> Stopped     Stop
//
// Beside them, the listening's words (all optional) give the mode the words
// are heard in:
//   Listening  every command is sent (no arming word: the behaviour without words)
//   Standby    an arming word is set and no window is open: commands are not sent
//   Armed      the window after the arming word: commands are sent, each one
//              opens the window again
//   Asleep     after the sleep word: only the wake word (and stop) is acted on
//   Standby/Listening -> Armed    the arming word
//   Armed      -> Standby         the window ends (in the sound heard)
//   awake      -> Asleep          the sleep word
//   Asleep     -> Standby/Listening  the wake word
// The stop word is sent in every mode. With a stop word set, sound heard
// during a cycle is heard too: one utterance waits and runs next, and of it
// only the stop word is acted on (a command is not queued behind a cycle).
#pragma once

#include "endpointer/Endpointer.h"
#include "listening/ListeningEvents.h"
#include "listening/ListeningInput.h"
#include "listening/RecognitionCycle.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace listening {

enum class ListeningState { Stopped, Waiting, Quiet, Speech, Pending, Cycle };
enum class ListeningMode { Listening, Standby, Armed, Asleep };

// "listening", "standby", "armed", "asleep": the events' state.
const char* ListeningModeName(ListeningMode mode);

// The listening's own words; every one empty: none.
struct ListeningWords {
    std::string arming {};
    double armingWindowS = 5;
    std::string stop {};
    std::string sleep {};
    std::string wake {};
};

struct SessionSettings {
    // How often a lost input is tried again. The sound server's return is
    // heard within this period.
    int retryMs = 2000;
    // Retry also when the very first start fails (a service started before
    // the sound server); the panel says so at once instead.
    bool retryFirstStart = false;
    QString engineName; // for the events
    QString inputName; // for the events ("default" when empty)
    ListeningWords words;
};

class ListeningSession {
public:
    // What the session's owner does for it.
    class Host {
    public:
        virtual ~Host() = default;
        // Runs the cycle on the utterance (valid during the call only);
        // nullopt when the owner drops it instead (its own cycle is running).
        virtual std::optional<CycleResult> RunCycle(std::span<const std::int16_t> utterance, double hangoverMs) = 0;
        // The input was lost, and is back.
        virtual void InputLost(const std::string& reason) { (void)reason; }
        virtual void InputBack() { }
    };

    ListeningSession(InputFactory inputs, Host& host, SessionSettings settings = {});
    ~ListeningSession();
    ListeningSession(const ListeningSession&) = delete;
    ListeningSession& operator=(const ListeningSession&) = delete;

    // The words from the next Start on.
    void SetWords(const ListeningWords& words) { settings_.words = words; }
    const ListeningWords& Words() const { return settings_.words; }

    // Starts listening; false when the input cannot start (with
    // retryFirstStart the session goes on trying and Start is true).
    bool Start();
    // Stops the input at once; a cycle under way ends normally.
    void Stop();

    ListeningState State() const;
    // The mode commands are heard in now.
    ListeningMode Mode() const;
    // For the host's CycleOptions::admit: what the listening's words make of
    // the word recognised in the cycle running (valid while the session lives).
    WordGate Gate();
    bool IsRunning() const { return running_; }
    // Why the last start failed or the input was lost.
    const std::string& InputProblem() const { return inputProblem_; }

    // The sinks get every event from now on (not owned; they outlive the session).
    void AddSink(EventSink& sink) { sinks_.push_back(&sink); }
    void RemoveSink(EventSink& sink);

    // The last cycle's result and stage timings.
    const std::optional<CycleResult>& LastResult() const { return lastResult_; }
    // The samples the endpointer holds (flat however long it listens).
    std::size_t SamplesHeld() const;

private:
    bool StartInput();
    void OnSamples(std::span<const std::int16_t> samples);
    void OnUtterance(const endpointer::Utterance& utterance);
    void RunPendingCycle();
    void OnInputLost(const std::string& reason);
    void Retry();
    void Publish(const QJsonObject& event);
    bool HearsDuringCycle() const { return !settings_.words.stop.empty(); }
    ListeningMode ModeAt(std::uint64_t sample) const;
    WordAdmission Admit(const std::string& word) const;
    void FollowWord(const CycleResult& result, const endpointer::Span& speech);
    const char* ControlName(const std::string& word) const;

    InputFactory inputs_;
    Host& host_;
    SessionSettings settings_;
    QObject context_; // the queued calls and the retry timer die with the session
    QTimer retry_;

    bool running_ = false;
    bool cycleRunning_ = false;
    std::unique_ptr<ListeningInput> input_;
    std::unique_ptr<endpointer::Endpointer> endpointer_;
    std::string inputProblem_;

    // The next cycle's sound, empty when none waits, and when it was heard.
    std::vector<std::int16_t> pending_;
    endpointer::Span pendingSpeech_;
    double pendingHangoverMs_ = 0;
    QElapsedTimer pendingSince_;
    bool pendingDuringCycle_ = false;
    long long lastCycleEnd_ = 0; // in samples heard

    // The words' state: asleep, and the end of the arming window (in samples heard).
    bool asleep_ = false;
    std::optional<std::uint64_t> armedUntil_;
    // The utterance whose cycle runs: its mode, and whether it was heard during another cycle.
    ListeningMode heardMode_ = ListeningMode::Listening;
    bool heardDuringCycle_ = false;

    std::optional<CycleResult> lastResult_;
    std::vector<EventSink*> sinks_;
};

} // namespace listening
