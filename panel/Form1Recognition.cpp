// The recognition cycle: the word just recorded becomes a byte on the port.
// The recording is saved beside the program, the engine runs on it against
// the dictionary, its verdict is read from the result file and the word's
// value in the voice-command file goes to the port.
#include "Form1.h"

#include "InputTextFile.h"
#include "MessageBox.h"
#include "Module1.h"
#include "TextConventions.h"
#include "VoiceCommands.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>


namespace {

const char* const kRecordingName = "output.wav";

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
    AppendInfo(QStringLiteral("Enregistrement du fichier audio"));
    AppendInfo(QStringLiteral("Vérification des informations de configuration"));

    // All four paths are asked, in order, before the verdict.
    const bool engineFound = FileExists(Local8Bit(TextPathMarlo->text()));
    const bool dictionaryFound = FileExists(Local8Bit(TextPathDictionnary->text()));
    const bool resultFound = FileExists(Local8Bit(TextPathOutputFile->text()));
    const bool commandsFound = FileExists(Local8Bit(TextPathCommandVocale->text()));
    if (!(engineFound && dictionaryFound && resultFound && commandsFound)) {
        AppendInfo(QStringLiteral("Erreur: Paramètres de configuration incorrectes."));
        ShowMessageBox(this, QStringLiteral("Vos paramètres de configuration sont incorrectes."),
                       QStringLiteral("Erreur de configuration"), MessageIcon::Error);
        return;
    }

    if (!RunEngine())
        return;

    const std::string word = ReadRecognisedWord(Local8Bit(TextPathOutputFile->text()));
    if (word.empty()) {
        AppendInfo(QStringLiteral("Erreur: Echec de la reconnaissance vocale."));
        ShowMessageBox(this, QStringLiteral("Votre mot n'a pas été reconnu, veuillez recommencer."),
                       QStringLiteral("Echec de la reconnaissance vocale"), MessageIcon::Error);
        AppendInfo(QString());
        return;
    }
    const QString shownWord = FromLocal8Bit(word);
    AppendInfo(QStringLiteral("Fichier reconnu: '") + shownWord + QStringLiteral("'."));
    ShowMessageBox(this, QStringLiteral("Le mot '") + shownWord + QStringLiteral("' a été reconnu!"),
                   QStringLiteral("Mot reconnu"), MessageIcon::Exclamation);
    if (HasEnded())
        return;

    WriteVoiceCommand(word);
}

// Starts the engine on the recording and waits for it, with the capture
// buttons held disabled: a second cycle would rewrite output.wav under the
// running engine. False, after saying so, when the engine cannot be started.
bool Form1::RunEngine()
{
    QPushButton* const captureButtons[] = {cmdRecord, cmdStop, cmdPlay, cmdSave};
    bool wasEnabled[4];
    for (int i = 0; i < 4; ++i) {
        wasEnabled[i] = captureButtons[i]->isEnabled();
        captureButtons[i]->setEnabled(false);
    }
    // The engine writes "output.txt" in its working folder: the folder of
    // the configured result file.
    const QString workingFolder = QFileInfo(TextPathOutputFile->text()).absolutePath();
    const bool started = ShellAndWait(EngineCommandLine(), 1, workingFolder, [this] { return HasEnded(); });
    if (HasEnded())
        return false;
    for (int i = 0; i < 4; ++i)
        captureButtons[i]->setEnabled(wasEnabled[i]);
    if (!started) {
        AppendInfo(QStringLiteral("Erreur: Impossible de lancer le moteur de reconnaissance vocale."));
        ShowMessageBox(this,
                       QStringLiteral("Le programme principal '") + TextPathMarlo->text()
                           + QStringLiteral("' n'a pas pu être lancé."),
                       QStringLiteral("Erreur de lancement"), MessageIcon::Error);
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
