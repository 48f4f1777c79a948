// The recognition cycle: the word just recorded becomes a byte on the port.
// The cycle itself is the listening library's; the window saves Stop's
// recording, runs the engine in a terminal window for it, and shows each
// step's line in the information box and each outcome in a message box
// (while listening, on the status line).
#include "panel/Form1.h"

#include "platform/gui/MessageBox.h"
#include "panel/Module1.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace panel {

namespace {

const char* const kRecordingName = "output.wav";
// ShellAndWait's window style: a normal activated window.
constexpr int kNormalWindow = 1;

std::string Local8Bit(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString AbsolutePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

QString Quoted(const QString& text)
{
    return u'"' + text + u'"';
}

} // namespace

QString Form1::RecordingPath() const
{
    return folders_.state + u'/' + QString::fromLatin1(kRecordingName);
}

// The engine runs in the result file's folder, so paths the user gave
// relative to the panel's folder are made absolute first (the configuration
// check found them there).
QString Form1::EngineCommandLine() const
{
    return Quoted(AbsolutePath(TextPathMarlo->text())) + u' ' + Quoted(RecordingPath()) + u' '
        + Quoted(AbsolutePath(TextPathDictionnary->text())) + QStringLiteral(" -d");
}

listening::CycleFiles Form1::CycleFiles() const
{
    return {TextPathMarlo->text(), TextPathDictionnary->text(), TextPathOutputFile->text(),
            TextPathCommandVocale->text(), RecordingPath()};
}

void Form1::RunRecognition()
{
    RecogniseRecording();
}

// Stop's cycle: the recording saved in the panel's state folder once the
// cycle holds the result folder's lock, then the engine's run, its result
// and the port. The result file is read as the engine left it (a stale
// verdict is taken, as it always was).
void Form1::RecogniseRecording()
{
    cycleRunning_ = true;
    struct CycleEnd {
        bool& running;
        ~CycleEnd() { running = false; }
    } cycleEnd {cycleRunning_};

    listening::CycleOptions options;
    options.emptyResultFirst = false;
    options.saveRecording = [this] {
        capture_.Send(("save capture \"" + Local8Bit(RecordingPath()) + "\"").c_str(), nullptr, 0);
    };
    options.runEngine = [this](const listening::CycleFiles&) { return RunEngineInTerminal(); };
    const listening::CycleResult result =
        listening::RecogniseRecording(CycleFiles(), {port_, PortNumber()}, options, *this);
    listeningTimings_.engineMs = result.timings.engineMs;
    listeningTimings_.portMs = result.timings.portMs;
}

// An outcome the user must see: a message box, or while listening the
// status line (the information box already has its line).
void Form1::Report(const QString& text, const QString& title, MessageIcon icon, const QString& statusLine)
{
    if (!handsFree_) {
        ShowMessageBox(this, text, title, icon);
        return;
    }
    listeningResult_ = statusLine;
    listeningResultShown_.start();
}

void Form1::InfoLine(const QString& line)
{
    AppendInfo(line);
}

bool Form1::Outcome(listening::Verdict verdict, const QString& word)
{
    using listening::Verdict;
    switch (verdict) {
    case Verdict::ConfigurationIncorrect:
        Report(QStringLiteral("Vos paramètres de configuration sont incorrectes."),
               QStringLiteral("Erreur de configuration"), MessageIcon::Error,
               QStringLiteral(" erreur de configuration"));
        break;
    case Verdict::EngineNotStarted:
        Report(QStringLiteral("Le programme principal '") + TextPathMarlo->text()
                   + QStringLiteral("' n'a pas pu être lancé."),
               QStringLiteral("Erreur de lancement"), MessageIcon::Error, QStringLiteral(" moteur non lancé"));
        break;
    case Verdict::NotRecognised:
        Report(QStringLiteral("Votre mot n'a pas été reconnu, veuillez recommencer."),
               QStringLiteral("Echec de la reconnaissance vocale"), MessageIcon::Error,
               QStringLiteral(" mot non reconnu"));
        break;
    case Verdict::RecordingNotWritten:
        Report({}, {}, MessageIcon::Error, QStringLiteral(" erreur d'enregistrement"));
        break;
    case Verdict::ResultFileRefused:
        Report({}, {}, MessageIcon::Error, QStringLiteral(" erreur du fichier de communication"));
        break;
    case Verdict::CycleBusy:
        Report(QStringLiteral("Une autre reconnaissance est en cours avec le même fichier de communication, "
                              "veuillez recommencer quand elle sera terminée."),
               QStringLiteral("Reconnaissance en cours"), MessageIcon::Exclamation,
               QStringLiteral(" autre reconnaissance en cours"));
        break;
    case Verdict::LockRefused:
        Report(QStringLiteral("Le fichier de verrou de la reconnaissance n'a pas pu être ouvert."),
               QStringLiteral("Erreur de configuration"), MessageIcon::Error,
               QStringLiteral(" erreur du fichier de verrou"));
        break;
    case Verdict::Written:
        Report(QStringLiteral("Le mot '") + word + QStringLiteral("' a été reconnu!"), QStringLiteral("Mot reconnu"),
               MessageIcon::Exclamation, QStringLiteral(" reconnu : ") + word);
        break;
    default:
        break;
    }
    return !HasEnded();
}

// The capture buttons are held disabled while the engine runs: a second
// cycle would rewrite output.wav under the running engine.
void Form1::EngineStarting()
{
    engineRunning_ = true;
    ShowCaptureButtons();
}

void Form1::EngineEnded()
{
    engineRunning_ = false;
    ShowCaptureButtons();
}

// Stop's run: the engine in a terminal window, where the user can answer
// its pause; the wait ends with the panel.
listening::EngineRunResult Form1::RunEngineInTerminal()
{
    // The engine writes "output.txt" in its working folder: the folder of
    // the configured result file.
    const QString workingFolder = QFileInfo(TextPathOutputFile->text()).absolutePath();
    const bool started = ShellAndWait(EngineCommandLine(), kNormalWindow, workingFolder, [this] { return HasEnded(); });
    listening::EngineRunResult run;
    run.end = HasEnded() ? listening::EngineEnd::Stopped
        : started        ? listening::EngineEnd::Finished
                         : listening::EngineEnd::NotStarted;
    return run;
}

} // namespace panel
