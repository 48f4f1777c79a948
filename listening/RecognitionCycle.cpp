#include "listening/RecognitionCycle.h"

#include "contracts/LittleEndian.h"
#include "desktop-common/InputTextFile.h"
#include "desktop-common/TextConventions.h"
#include "panel/Module1.h"
#include "panel/VoiceCommands.h"
#include "platform/capture/CaptureWav.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <sstream>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace listening {

namespace {

std::string Local8Bit(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString FromLocal8Bit(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QString AbsolutePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

double Milliseconds(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// 16-bit samples as the little-endian bytes of a WAV file.
QByteArray SampleBytes(std::span<const std::int16_t> samples)
{
    QByteArray bytes(static_cast<qsizetype>(2 * samples.size()), Qt::Uninitialized);
    contracts::WriteSamplesAsLeBytes(samples.data(), samples.size(), reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

// The first line of text read from `in`, as the result file's reading takes it.
std::string FirstLine(std::istream& in)
{
    std::string word;
    if (!AtEndOfText(in))
        ReadTextLine(in, word); // a line beyond the bound reads as no word
    return word;
}

// The first line of the result file, empty when the file is empty or cannot
// be read (for instance when it vanished after the configuration check).
std::string ReadRecognisedWord(const std::string& resultPath)
{
    InputTextFile file(resultPath); // a FIFO put in its place is not waited for
    return file.is_open() ? FirstLine(file) : std::string();
}

// The result file of a cycle that empties it first, open for reading and
// writing without following a link, without waiting on a FIFO, and only when
// it is a regular file: it is emptied and its verdict read through this one
// descriptor, so neither can be led to another file. The engine rewrites the
// file in place, so the descriptor sees its verdict.
class EmptiedResultFile {
public:
    explicit EmptiedResultFile(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
    {
        struct stat info { };
        if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || ftruncate(fd_, 0) != 0)) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~EmptiedResultFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    EmptiedResultFile(const EmptiedResultFile&) = delete;
    EmptiedResultFile& operator=(const EmptiedResultFile&) = delete;

    // False when the file was a link, not a regular file, or not emptied.
    bool IsOpen() const { return fd_ >= 0; }

    // The first line it holds now; empty when there is none.
    std::string RecognisedWord() const
    {
        // The first line, its line end and one byte more tell a line beyond
        // the bound from one within it.
        std::string bytes(kMaxTextLineLength + 3, '\0');
        const ssize_t got = pread(fd_, bytes.data(), bytes.size(), 0);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        std::istringstream in(bytes);
        return FirstLine(in);
    }

private:
    int fd_;
};

// A cycle the lock refuses: its line and outcome, nothing saved.
std::optional<CycleResult> RefusedByLock(const CycleLock& lock, CycleObserver& observer)
{
    if (lock.Taken() == CycleLock::State::Held || lock.Taken() == CycleLock::State::NoFolder)
        return std::nullopt;
    CycleResult result;
    if (lock.Taken() == CycleLock::State::Busy) {
        observer.InfoLine(QStringLiteral("Erreur: Une autre reconnaissance est en cours dans le dossier de '")
                          + QFileInfo(lock.Path()).absolutePath() + QStringLiteral("'."));
        result.verdict = Verdict::CycleBusy;
        result.detail = "another recognition holds " + Local8Bit(lock.Path());
    } else {
        observer.InfoLine(QStringLiteral("Erreur: Impossible d'ouvrir le fichier de verrou '") + lock.Path()
                          + QStringLiteral("'."));
        result.verdict = Verdict::LockRefused;
        result.detail = Local8Bit(lock.Path()) + " is a link, not a regular file, or cannot be made";
    }
    observer.Outcome(result.verdict, {});
    return result;
}

EngineRunResult RunEngineHidden(const CycleFiles& files, const CycleOptions& options)
{
    EngineRunRequest request;
    request.program = AbsolutePath(files.engine);
    request.arguments = EngineArguments(files);
    request.workingFolder = QFileInfo(files.resultFile).absolutePath();
    request.timeLimitMs = options.engineTimeLimitMs;
    request.stopWaiting = options.stopWaiting;
    request.temporaryFolder = options.temporaryFolder;
    request.echoOutput = options.echoEngineOutput;
    return RunEngine(request);
}

// A backend that failed before is opened again first; false, with the
// reason, when the byte could not be written.
bool WritePort(PortTarget port, std::uint32_t value, const CycleOptions& options, std::string& error)
{
    if (!port.access.IsReady() && options.reopenSelection) {
        if (!port.access.Initialize(port.address, *options.reopenSelection)) {
            error = "the port could not be opened again";
            return false;
        }
    }
    if (port.access.SetPortVal(port.address, value, 1))
        return true;
    error = port.access.IsReady() ? "the write to " + port.access.Description() + " failed" : "the port is not open";
    // Opened again at the next command, unless the backend keeps its link up
    // by itself (a network link: opening it again would drop the byte it
    // keeps for the link's return).
    if (options.reopenSelection && !port.access.ReconnectsByItself())
        port.access.Shutdown();
    return false;
}

// The recognised word's line of the voice-command file, its value to the port.
// The verdict of a word listening keeps from the port; nullopt when it goes on.
std::optional<Verdict> HeldVerdict(WordAdmission admission)
{
    switch (admission) {
    case WordAdmission::Send:
    case WordAdmission::SendIfCommand:
        return std::nullopt;
    case WordAdmission::ControlOnly:
        return Verdict::ControlWord;
    case WordAdmission::NotArmed:
        return Verdict::NotArmed;
    case WordAdmission::Asleep:
        return Verdict::Asleep;
    case WordAdmission::Busy:
        return Verdict::Busy;
    }
    return std::nullopt;
}

void WriteVoiceCommand(const CycleFiles& files, PortTarget port, const CycleOptions& options, CycleObserver& observer,
                       CycleResult& result)
{
    InputTextFile commands(Local8Bit(files.voiceCommands));
    const QString unreadable = QStringLiteral("Erreur: Impossible de lire le fichier de commandes vocales.");
    if (!commands.is_open()) {
        observer.InfoLine(unreadable);
        result.verdict = Verdict::CommandsUnreadable;
        return;
    }
    const std::optional<std::string> valueText = panel::FindVoiceCommandValue(commands, result.word);
    if (!valueText) {
        result.verdict = Verdict::NoCommand;
        if (commands.fail()) {
            observer.InfoLine(unreadable); // a line beyond the line-length bound
            result.verdict = Verdict::CommandsUnreadable;
        }
        return;
    }
    observer.InfoLine(QStringLiteral("Ecriture de '") + FromLocal8Bit(*valueText)
                      + QStringLiteral("' sur le port parallèle."));
    const std::optional<int32_t> value = panel::VoiceCommandValue(*valueText);
    if (!value) {
        observer.InfoLine(QStringLiteral("Erreur: Valeur hors limites, le port n'est pas modifié."));
        observer.InfoLine(QString());
        result.verdict = Verdict::ValueOutOfRange;
        result.detail = *valueText;
        return;
    }
    const std::uint32_t byte = static_cast<std::uint32_t>(*value) & 0xFFu;
    if (WritePort(port, static_cast<std::uint32_t>(*value), options, result.detail)) {
        result.verdict = Verdict::Written;
        result.byte = static_cast<int>(byte);
    } else {
        result.verdict = Verdict::PortFailed;
    }
    observer.InfoLine(QString());
}

} // namespace

CycleLock::CycleLock(const QString& resultFile)
    : path_(QFileInfo(resultFile).absolutePath() + u'/' + QString::fromLatin1(kCycleLockName))
{
    fd_ = open(Local8Bit(path_).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        state_ = errno == ENOENT || errno == ENOTDIR ? State::NoFolder : State::Refused;
        return;
    }
    struct stat info { };
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        state_ = State::Refused;
        return;
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0)
        state_ = State::Held;
    else
        state_ = errno == EWOULDBLOCK ? State::Busy : State::Refused;
}

CycleLock::~CycleLock()
{
    if (fd_ >= 0)
        close(fd_); // releases the lock
}

const char* VerdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Written:
        return "written";
    case Verdict::RecordingNotWritten:
        return "recording-not-written";
    case Verdict::ConfigurationIncorrect:
        return "configuration-incorrect";
    case Verdict::ResultFileRefused:
        return "result-file-refused";
    case Verdict::CycleBusy:
        return "cycle-busy";
    case Verdict::LockRefused:
        return "lock-refused";
    case Verdict::EngineNotStarted:
        return "engine-not-started";
    case Verdict::EngineFailed:
        return "engine-failed";
    case Verdict::EngineTimedOut:
        return "engine-timed-out";
    case Verdict::Stopped:
        return "stopped";
    case Verdict::NotRecognised:
        return "not-recognised";
    case Verdict::ControlWord:
        return "control-word";
    case Verdict::NotArmed:
        return "not-armed";
    case Verdict::Asleep:
        return "asleep";
    case Verdict::Busy:
        return "busy";
    case Verdict::NoCommand:
        return "no-command";
    case Verdict::CommandsUnreadable:
        return "commands-unreadable";
    case Verdict::ValueOutOfRange:
        return "value-out-of-range";
    case Verdict::PortFailed:
        return "port-failed";
    }
    return "unknown";
}

QStringList EngineArguments(const CycleFiles& files)
{
    return {files.recording, AbsolutePath(files.dictionary), QStringLiteral("-d")};
}

// The cycle from its configuration check on, under the folder's lock.
CycleResult RecogniseLocked(const CycleFiles& files, PortTarget port, const CycleOptions& options,
                            CycleObserver& observer)
{
    CycleResult result;
    observer.InfoLine(QStringLiteral("Enregistrement du fichier audio"));
    observer.InfoLine(QStringLiteral("Vérification des informations de configuration"));

    // All four paths are asked, in order, before the verdict.
    const bool engineFound = panel::FileExists(Local8Bit(files.engine));
    const bool dictionaryFound = panel::FileExists(Local8Bit(files.dictionary));
    const bool resultFound = panel::FileExists(Local8Bit(files.resultFile));
    const bool commandsFound = panel::FileExists(Local8Bit(files.voiceCommands));
    if (!(engineFound && dictionaryFound && resultFound && commandsFound)) {
        observer.InfoLine(QStringLiteral("Erreur: Paramètres de configuration incorrectes."));
        result.verdict = Verdict::ConfigurationIncorrect;
        observer.Outcome(result.verdict, {});
        return result;
    }

    std::optional<EmptiedResultFile> emptied;
    if (options.emptyResultFirst) {
        emptied.emplace(Local8Bit(files.resultFile));
        if (!emptied->IsOpen()) {
            observer.InfoLine(QStringLiteral("Erreur: Impossible de vider le fichier de communication '")
                              + files.resultFile + QStringLiteral("'."));
            result.verdict = Verdict::ResultFileRefused;
            observer.Outcome(result.verdict, {});
            return result;
        }
    }
    QElapsedTimer stage;
    stage.start();
    observer.EngineStarting();
    const EngineRunResult run = options.runEngine ? options.runEngine(files) : RunEngineHidden(files, options);
    if (run.end == EngineEnd::Stopped) {
        result.verdict = Verdict::Stopped;
        return result;
    }
    observer.EngineEnded();
    result.timings.engineMs = Milliseconds(stage);
    const EngineDistances distances = DistancesOfOutput(run.output);
    result.distance = distances.best;
    result.margin = distances.margin;
    if (run.end == EngineEnd::NotStarted) {
        observer.InfoLine(QStringLiteral("Erreur: Impossible de lancer le moteur de reconnaissance vocale."));
        result.verdict = Verdict::EngineNotStarted;
        observer.Outcome(result.verdict, {});
        return result;
    }
    stage.restart();

    // A hung or crashed engine may have left a verdict half written: none is taken.
    const bool engineFailed = run.end == EngineEnd::TimedOut || run.end == EngineEnd::Crashed;
    result.word = engineFailed ? std::string()
        : emptied              ? emptied->RecognisedWord()
                               : ReadRecognisedWord(Local8Bit(files.resultFile));
    if (result.word.empty()) {
        observer.InfoLine(QStringLiteral("Erreur: Echec de la reconnaissance vocale."));
        result.verdict = run.end == EngineEnd::TimedOut ? Verdict::EngineTimedOut
            : run.end == EngineEnd::Crashed             ? Verdict::EngineFailed
                                                        : Verdict::NotRecognised;
        if (run.end == EngineEnd::TimedOut)
            result.detail = "no verdict within " + std::to_string(options.engineTimeLimitMs) + " ms";
        observer.Outcome(Verdict::NotRecognised, {});
        observer.InfoLine(QString());
        return result;
    }
    const QString shownWord = FromLocal8Bit(result.word);
    observer.InfoLine(QStringLiteral("Fichier reconnu: '") + shownWord + QStringLiteral("'."));
    const WordAdmission admission = options.admit ? options.admit(result.word) : WordAdmission::Send;
    if (const std::optional<Verdict> held = HeldVerdict(admission)) {
        result.verdict = *held;
        result.timings.portMs = Milliseconds(stage);
        return result;
    }
    if (!observer.Outcome(Verdict::Written, shownWord)) {
        result.verdict = Verdict::Stopped;
        return result;
    }
    WriteVoiceCommand(files, port, options, observer, result);
    if (admission == WordAdmission::SendIfCommand && result.verdict == Verdict::NoCommand)
        result.verdict = Verdict::ControlWord;
    result.timings.portMs = Milliseconds(stage);
    return result;
}

CycleResult RecogniseRecording(const CycleFiles& files, PortTarget port, const CycleOptions& options,
                               CycleObserver& observer)
{
    const CycleLock lock(files.resultFile);
    if (std::optional<CycleResult> refused = RefusedByLock(lock, observer))
        return *refused;
    if (options.saveRecording)
        options.saveRecording();
    return RecogniseLocked(files, port, options, observer);
}

CycleResult RecogniseSound(std::span<const std::int16_t> samples, const CycleFiles& files, PortTarget port,
                           const CycleOptions& options, CycleObserver& observer)
{
    const CycleLock lock(files.resultFile);
    if (std::optional<CycleResult> refused = RefusedByLock(lock, observer))
        return *refused;
    QElapsedTimer stage;
    stage.start();
    // The cycle's first stage: output.wav in the format Stop's save writes,
    // not flushed to the disk (the engine reads it at once, the next
    // utterance replaces it).
    const bool saved = capture::SaveCanonicalWav(files.recording, SampleBytes(samples), capture::WavKeeping::Transient);
    const double saveMs = Milliseconds(stage);
    if (!saved) {
        // The engine would read an older recording: no cycle.
        observer.InfoLine(QStringLiteral("Erreur: Impossible d'écrire le fichier audio '") + files.recording
                          + QStringLiteral("'."));
        CycleResult result;
        result.verdict = Verdict::RecordingNotWritten;
        result.timings.saveMs = saveMs;
        observer.Outcome(result.verdict, {});
        return result;
    }
    CycleResult result = RecogniseLocked(files, port, options, observer);
    result.timings.saveMs = saveMs;
    return result;
}

} // namespace listening
