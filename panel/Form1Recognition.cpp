// The recognition cycle: the word just recorded becomes a byte on the port.
// The recording is saved beside the program, the engine runs on it against
// the dictionary, its verdict is read from the result file and the word's
// value in the voice-command file goes to the port.
#include "panel/Form1.h"

#include "desktop-common/InputTextFile.h"
#include "platform/gui/MessageBox.h"
#include "panel/Module1.h"
#include "desktop-common/TextConventions.h"
#include "panel/VoiceCommands.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

namespace panel {

namespace {

const char* const kRecordingName = "output.wav";
// ShellAndWait's window styles: a normal activated window, or none.
constexpr int kNormalWindow = 1;
constexpr int kHiddenWindow = 0;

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

QString Quoted(const QString& text)
{
    return u'"' + text + u'"';
}

// The first line of the result file, empty when the file is empty or cannot
// be read (for instance when it vanished after the configuration check).
std::string ReadRecognisedWord(const std::string& resultPath)
{
    InputTextFile file(resultPath); // a FIFO put in its place is not waited for
    std::string word;
    if (file.is_open() && !AtEndOfText(file))
        ReadTextLine(file, word); // a line beyond the bound reads as no word
    return word;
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

void Form1::RunRecognition()
{
    // Step 1: the recording, in the panel's state folder, for the engine.
    capture_.Send(("save capture \"" + Local8Bit(RecordingPath()) + "\"").c_str(), nullptr, 0);
    RecogniseRecording();
}

// Steps 2 to 15, on the output.wav just written. While listening, outcomes
// go to the information box and the status line only (no box would let the
// listening go on), and the result file is emptied before the engine runs,
// so that a run that writes no verdict never repeats the previous word.
void Form1::RecogniseRecording()
{
    cycleRunning_ = true;
    struct CycleEnd {
        bool& running;
        ~CycleEnd() { running = false; }
    } cycleEnd {cycleRunning_};

    AppendInfo(QStringLiteral("Enregistrement du fichier audio"));
    AppendInfo(QStringLiteral("Vérification des informations de configuration"));

    // All four paths are asked, in order, before the verdict.
    const bool engineFound = FileExists(Local8Bit(TextPathMarlo->text()));
    const bool dictionaryFound = FileExists(Local8Bit(TextPathDictionnary->text()));
    const bool resultFound = FileExists(Local8Bit(TextPathOutputFile->text()));
    const bool commandsFound = FileExists(Local8Bit(TextPathCommandVocale->text()));
    if (!(engineFound && dictionaryFound && resultFound && commandsFound)) {
        AppendInfo(QStringLiteral("Erreur: Paramètres de configuration incorrectes."));
        Report(QStringLiteral("Vos paramètres de configuration sont incorrectes."),
               QStringLiteral("Erreur de configuration"), MessageIcon::Error,
               QStringLiteral(" erreur de configuration"));
        return;
    }

    if (handsFree_)
        truncate(Local8Bit(TextPathOutputFile->text()).c_str(), 0); // a FIFO or a folder is left alone
    QElapsedTimer stage;
    stage.start();
    if (!RunEngine())
        return;
    listeningTimings_.engineMs = static_cast<double>(stage.nsecsElapsed()) / 1e6;
    stage.restart();

    const std::string word = ReadRecognisedWord(Local8Bit(TextPathOutputFile->text()));
    if (word.empty()) {
        AppendInfo(QStringLiteral("Erreur: Echec de la reconnaissance vocale."));
        Report(QStringLiteral("Votre mot n'a pas été reconnu, veuillez recommencer."),
               QStringLiteral("Echec de la reconnaissance vocale"), MessageIcon::Error,
               QStringLiteral(" mot non reconnu"));
        AppendInfo(QString());
        return;
    }
    const QString shownWord = FromLocal8Bit(word);
    AppendInfo(QStringLiteral("Fichier reconnu: '") + shownWord + QStringLiteral("'."));
    Report(QStringLiteral("Le mot '") + shownWord + QStringLiteral("' a été reconnu!"), QStringLiteral("Mot reconnu"),
           MessageIcon::Exclamation, QStringLiteral(" reconnu : ") + shownWord);
    if (HasEnded())
        return;

    WriteVoiceCommand(word);
    listeningTimings_.portMs = static_cast<double>(stage.nsecsElapsed()) / 1e6;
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

// Starts the engine on the recording and waits for it, with the capture
// buttons held disabled: a second cycle would rewrite output.wav under the
// running engine. False, after saying so, when the engine cannot be started.
// While listening the engine has no window, and its pause on a failure ends
// at once: its standard input is at its end.
bool Form1::RunEngine()
{
    engineRunning_ = true;
    ShowCaptureButtons();
    // The engine writes "output.txt" in its working folder: the folder of
    // the configured result file.
    const QString workingFolder = QFileInfo(TextPathOutputFile->text()).absolutePath();
    const int windowStyle = handsFree_ ? kHiddenWindow : kNormalWindow;
    const bool started = ShellAndWait(EngineCommandLine(), windowStyle, workingFolder, [this] { return HasEnded(); });
    if (HasEnded())
        return false;
    engineRunning_ = false;
    ShowCaptureButtons();
    if (!started) {
        AppendInfo(QStringLiteral("Erreur: Impossible de lancer le moteur de reconnaissance vocale."));
        Report(QStringLiteral("Le programme principal '") + TextPathMarlo->text()
                   + QStringLiteral("' n'a pas pu être lancé."),
               QStringLiteral("Erreur de lancement"), MessageIcon::Error, QStringLiteral(" moteur non lancé"));
    }
    return started;
}

// The recognised word's line of the voice-command file, its value to the port.
void Form1::WriteVoiceCommand(const std::string& word)
{
    InputTextFile commands(Local8Bit(TextPathCommandVocale->text()));
    const QString unreadable = QStringLiteral("Erreur: Impossible de lire le fichier de commandes vocales.");
    if (!commands.is_open()) {
        AppendInfo(unreadable);
        return;
    }
    const std::optional<std::string> valueText = FindVoiceCommandValue(commands, word);
    if (!valueText) {
        if (commands.fail())
            AppendInfo(unreadable); // a line beyond the line-length bound
        return;
    }
    AppendInfo(QStringLiteral("Ecriture de '") + FromLocal8Bit(*valueText)
               + QStringLiteral("' sur le port parallèle."));
    const std::optional<int32_t> value = VoiceCommandValue(*valueText);
    if (!value) {
        AppendInfo(QStringLiteral("Erreur: Valeur hors limites, le port n'est pas modifié."));
        AppendInfo(QString());
        return;
    }
    port_.SetPortVal(PortNumber(), static_cast<uint32_t>(*value), 1);
    AppendInfo(QString());
}

} // namespace panel
