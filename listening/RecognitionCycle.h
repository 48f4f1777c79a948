// The recognition cycle: a recording becomes a byte on the port. The
// recording is saved as output.wav (under the lock of the result file's
// folder, held until the verdict is read), the four configured files are checked,
// the engine runs on it against the dictionary, its verdict is read from the
// result file and the word's value in the voice-command file goes to the
// port. Each step says its line (the panel's information box shows them);
// the outcomes a user must see are handed to the observer, which may end
// the cycle there.
#pragma once

#include "listening/EngineRun.h"
#include "platform/port/PortAccess.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace listening {

// The files of one cycle, as the configuration names them.
struct CycleFiles {
    QString engine;
    QString dictionary;
    QString resultFile; // the engine writes output.txt in this file's folder
    QString voiceCommands;
    QString recording; // output.wav, written by the cycle
};

// How a cycle ended. Only Written sends a byte.
enum class Verdict {
    Written,
    RecordingNotWritten,
    ConfigurationIncorrect,
    ResultFileRefused, // to be emptied first, but a link or not a regular file
    CycleBusy, // another cycle holds the lock of the result file's folder
    LockRefused, // the lock file is a link, not a regular file, or cannot be made
    EngineNotStarted,
    EngineFailed, // ended by a signal
    EngineTimedOut,
    Stopped, // the program is ending
    NotRecognised,
    NoCommand, // recognised, but no line of the voice commands has the word
    CommandsUnreadable,
    ValueOutOfRange,
    PortFailed,
    // The listening's own words (ListeningSession's gate):
    ControlWord, // an arming, sleep or wake word acted on; nothing written
    NotArmed, // a command heard with an arming word set and no window open
    Asleep, // a word other than the wake word (or stop) heard asleep
    Busy, // a word other than stop heard while another cycle ran
};

// What listening's words make of a recognised word, before its byte.
enum class WordAdmission {
    Send, // looked up and written as always
    SendIfCommand, // written when the voice-command file has it, else a ControlWord
    ControlOnly, // acted on by listening, nothing written: ControlWord
    NotArmed,
    Asleep,
    Busy,
};
using WordGate = std::function<WordAdmission(const std::string& word)>;

// A short fixed name for each verdict ("not-recognised"), for the events.
const char* VerdictName(Verdict verdict);

struct CycleTimings {
    double hangoverMs = 0; // end of the word to the end of the utterance, as heard
    double saveMs = 0; // writing output.wav
    double engineMs = 0;
    double portMs = 0; // reading the verdict, the look-up and the port write
};

struct CycleResult {
    Verdict verdict = Verdict::Stopped;
    std::string word; // the recognised word, empty when none
    std::optional<int> byte; // the byte written, only when Written
    std::string detail; // more about a refusal (the port's error, the exit code)
    std::optional<double> distance; // the engine's best distance, when printed
    std::optional<double> margin; // next best minus best, when printed
    CycleTimings timings;
    bool Accepted() const { return verdict == Verdict::Written; }
    // Heard and acted on: written, or a listening word taken.
    bool Taken() const { return verdict == Verdict::Written || verdict == Verdict::ControlWord; }
};

// What the cycle tells its owner as it goes.
class CycleObserver {
public:
    virtual ~CycleObserver() = default;
    // One progress line ("Fichier reconnu: 'avance'.").
    virtual void InfoLine(const QString& line) = 0;
    // An outcome the user must see: a configuration error, an engine that
    // could not be started, no word, a word recognised (before its byte is
    // written). False ends the cycle there (the program is ending).
    virtual bool Outcome(Verdict verdict, const QString& word)
    {
        (void)verdict;
        (void)word;
        return true;
    }
    // Around the engine's run (the panel holds its capture buttons meanwhile).
    virtual void EngineStarting() { }
    virtual void EngineEnded() { }
};

// Runs the engine on the cycle's files: the panel's Stop runs it in a
// terminal window; listening runs it with RunEngine.
using EngineRunner = std::function<EngineRunResult(const CycleFiles& files)>;

struct CycleOptions {
    // Empty the result file before the engine runs, so that a run that
    // writes no verdict never repeats the previous word (listening does;
    // Stop's cycle reads a stale file as the panel always did). It is then
    // emptied and read through one descriptor that follows no link; a link
    // or a file that is not regular ends the cycle before the engine runs.
    bool emptyResultFirst = true;
    // Stop's save of output.wav, run once the cycle holds the lock of the
    // result file's folder (RecogniseRecording only).
    std::function<void()> saveRecording;
    // Empty: RunEngine with ListeningEngineRequest's settings below.
    EngineRunner runEngine;
    // For the default runner.
    std::function<bool()> stopWaiting;
    QString temporaryFolder;
    int engineTimeLimitMs = kEngineTimeLimitMs;
    bool echoEngineOutput = false;
    // A backend whose write failed is shut and opened again with this
    // selection at the next command (nullopt: left as it is).
    std::optional<std::string> reopenSelection;
    // Continuous listening's words (ListeningSession::Gate); empty: every word is sent.
    WordGate admit;
};

// Where the byte goes.
struct PortTarget {
    port::PortAccess& access;
    std::uint16_t address;
};

// The lock file of the cycles that share a result file's folder: each
// cycle holds it from the save of output.wav to the reading of the verdict,
// so that one program's engine never reads another's recording or verdict.
inline constexpr const char* kCycleLockName = ".marlo-cycle.lock";

// The advisory lock (flock) on the lock file beside the result file, taken
// without waiting and released at destruction. The file is opened without
// following a link, without waiting on a FIFO, and must be a regular file.
class CycleLock {
public:
    enum class State {
        Held,
        Busy, // another cycle holds it
        Refused, // a link, not a regular file, or not made
        NoFolder, // the result file's folder is missing: nothing to share
    };
    explicit CycleLock(const QString& resultFile);
    ~CycleLock();
    CycleLock(const CycleLock&) = delete;
    CycleLock& operator=(const CycleLock&) = delete;

    State Taken() const { return state_; }
    const QString& Path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
    State state_ = State::Refused;
};

// The engine's argument vector: the recording, the dictionary, -d (paths
// made absolute: the engine runs in the result file's folder).
QStringList EngineArguments(const CycleFiles& files);

// The cycle after its recording (the engine's run, its result, the port),
// on the output.wav already written or written by options.saveRecording.
// Every cycle first takes the CycleLock: one that finds it busy or refused
// ends at once with CycleBusy or LockRefused, nothing saved.
CycleResult RecogniseRecording(const CycleFiles& files, PortTarget port, const CycleOptions& options,
                               CycleObserver& observer);

// The whole cycle on sound just heard: output.wav written from the samples,
// then RecogniseRecording.
CycleResult RecogniseSound(std::span<const std::int16_t> samples, const CycleFiles& files, PortTarget port,
                           const CycleOptions& options, CycleObserver& observer);

} // namespace listening
