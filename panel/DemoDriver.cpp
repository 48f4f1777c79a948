/*
 * Drives the panel by calling its click handlers directly while paplay supplies the sound.
 * RecordReferences repeats one chain for each word: SayIntoMicrophone records around PlayIntoSink,
 * the Save handler stores the WAV, then MakeFeatures runs the engine on it. Playback and the
 * silences keep the window's events running so that capture can go on, whereas the engine run
 * blocks them. The first failure stops the chain and leaves its reason in the optional error
 * string.
 */
#include "panel/DemoDriver.h"

#include "platform/gui/CommonDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace panel {

namespace {

// Lead-in and tail of silence around a word, as a speaker leaves them.
constexpr int kSilenceAroundWordMs = 150;
constexpr int kEngineTimeLimitMs = 30000;
// A Unix parent sees only the low eight bits of an exit status, so -1 arrives as 255; an exit with
// 0 counts as failure here.
constexpr int kEngineNormalExit = 255; // result code -1

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool MakeFeatures(const QString& engine, const QString& wav, const QString& features, QString* error)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(engine, {wav, features, QStringLiteral("-s")});
    if (!process.waitForFinished(kEngineTimeLimitMs) || process.exitCode() != kEngineNormalExit
        || !QFile::exists(features)) {
        SetError(error,
                 QStringLiteral("%1 -s failed for %2: %3")
                     .arg(engine, wav, QString::fromLocal8Bit(process.readAllStandardOutput())));
        return false;
    }
    return true;
}

} // namespace

void RunEventsFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool PlayIntoSink(const QString& wav, QString* error)
{
    QProcess player;
    player.start(QStringLiteral("paplay"), {wav});
    if (!player.waitForStarted()) {
        SetError(error, QStringLiteral("paplay could not be started"));
        return false;
    }
    // The state is tested first because waitForFinished also returns false for a process that has
    // already ended, as it may during RunEventsFor; without that test the loop would not end.
    while (player.state() != QProcess::NotRunning && !player.waitForFinished(5))
        RunEventsFor(5);
    if (player.exitStatus() != QProcess::NormalExit || player.exitCode() != 0) {
        SetError(error,
                 QStringLiteral("paplay %1: %2").arg(wav, QString::fromLocal8Bit(player.readAllStandardError())));
        return false;
    }
    return true;
}

bool SayIntoMicrophone(Form1& form, const QString& wav, QString* error)
{
    form.cmdRecord_Click();
    RunEventsFor(kSilenceAroundWordMs);
    const bool played = PlayIntoSink(wav, error);
    RunEventsFor(kSilenceAroundWordMs);
    // Stop is pressed even when playback failed, so the recording is not left running.
    form.cmdStop_Click();
    return played;
}

QString RecordReferences(Form1& form, const QString& engine, const QString& sourceFolder, const QStringList& words,
                         const QString& targetFolder, QString* error)
{
    const bool recognitionMode = form.CheckMarlo->isChecked();
    form.CheckMarlo->setChecked(false);
    QString dictionary;
    // The responder captures this by reference, so each Save as gets the current word's path; it
    // must be cleared before this function returns.
    QString savedTo;
    // The Save as dialog, answered as the user would: the word's file.
    CommonDialog::SetTestResponder([&](const CommonDialog&, bool) { return std::optional<QString>(savedTo); });
    bool ok = true;
    for (const QString& word : words) {
        savedTo = targetFolder + u'/' + word + QStringLiteral(".wav");
        const QString features = targetFolder + u'/' + word + QStringLiteral(".mfc");
        ok = SayIntoMicrophone(form, sourceFolder + u'/' + word + QStringLiteral(".wav"), error);
        if (ok) {
            form.cmdSave_Click();
            ok = MakeFeatures(engine, savedTo, features, error);
        }
        if (!ok)
            break;
        dictionary += features + u'\n';
    }
    CommonDialog::SetTestResponder({});
    form.CheckMarlo->setChecked(recognitionMode);
    // Files already made for earlier words stay, but no dictionary is written. An empty word list
    // is no failure and gives an empty dictionary.
    if (!ok)
        return {};
    const QString dictionaryPath = targetFolder + QStringLiteral("/dictionary.txt");
    QFile file(dictionaryPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(dictionary.toLocal8Bit()) < 0) {
        SetError(error, QStringLiteral("cannot write %1").arg(dictionaryPath));
        return {};
    }
    return dictionaryPath;
}

} // namespace panel
