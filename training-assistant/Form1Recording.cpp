// Recording a word through the capture device, from the panel's default
// input; the level meter while it records, and the span of the word found in
// the take once stopped; keeping a take (cut to its word by the panel's own
// endpointer) as the selected word's reference, made by the engine itself.
#include "training-assistant/Form1.h"

#include "platform/capture/CaptureLevel.h"
#include "platform/capture/CaptureWav.h"
#include "training-assistant/EngineRun.h"
#include "contracts/LittleEndian.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace training_assistant {

namespace {

// A reference shorter than this holds too few frames to stand for a word.
constexpr int kShortestTakeMs = 250;
// Below this peak nothing was heard: a silent reference matches silence.
constexpr int kQuietestPeak = 300;
// The meter spans this many decibels below full scale.
constexpr double kMeterRangeDb = 60.0;

// A peak of 0 to 32768 as a meter position of 0 to 100, in decibels.
int MeterPosition(int peak)
{
    if (peak <= 0)
        return 0;
    const double decibels = 20.0 * std::log10(static_cast<double>(peak) / 32768.0);
    const double position = 100.0 * (kMeterRangeDb + decibels) / kMeterRangeDb;
    return static_cast<int>(std::lround(std::clamp(position, 0.0, 100.0)));
}

QString ModeText(capture::CaptureMode mode)
{
    if (mode == capture::CaptureMode::Recording)
        return QStringLiteral("Enregistrement en cours... parlez, puis cliquez sur Arrêter.");
    if (mode == capture::CaptureMode::Playing)
        return QStringLiteral("Lecture en cours...");
    return {};
}

// The take's 16-bit little-endian bytes as samples.
std::vector<std::int16_t> Samples(const QByteArray& bytes)
{
    return contracts::SamplesOfLeBytes(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size()));
}

QString Seconds(long long samples)
{
    return QString::number(static_cast<double>(samples) / contracts::kWavSampleRate, 'f', 2).replace(u'.', u',');
}

} // namespace

void Form1::cmdRecord_Click()
{
    hasTake_ = false;
    ClearDetectedWord();
    capture_.reset(); // a new take starts from an empty sound
    capture_ = capture::CaptureDevice::OnDefaultInput();
    if (capture_)
        connect(capture_.get(), &capture::CaptureDevice::LevelChanged, this, &Form1::CaptureLevel_Changed);
    if (!capture_ || !capture_->Record()) {
        recording_ = false;
        UpdateRecordingButtons();
        ShowError(QStringLiteral("L'enregistrement n'a pas pu commencer : vérifiez qu'une entrée son (micro) est "
                                 "branchée et disponible."),
                  QStringLiteral("Enregistrement"));
        return;
    }
    recording_ = true;
    SetStatus(ModeText(capture::CaptureMode::Recording));
    UpdateRecordingButtons();
}

void Form1::cmdStop_Click()
{
    if (!recording_)
        return;
    capture_->Stop();
    recording_ = false;
    LevelMeter->setValue(0);
    hasTake_ = capture_->LengthInBytes() > 0;
    const std::vector<std::int16_t> take = Samples(capture_->Sound());
    detectedWord_ = endpointer::FindWord(take);
    ShowDetectedWord(static_cast<long long>(take.size()));
    SetStatus(hasTake_ ? QStringLiteral("Écoutez l'enregistrement, puis gardez-le ou refaites-le.")
                       : QStringLiteral("Rien n'a été enregistré."));
    UpdateRecordingButtons();
}

void Form1::cmdPlay_Click()
{
    if (hasTake_)
        capture_->PlayFromStart();
}

void Form1::cmdRedo_Click()
{
    cmdRecord_Click();
}

// The meter follows the level of each piece of sound as it arrives.
void Form1::CaptureLevel_Changed(int level)
{
    if (recording_ || testing_ || calibrationPhase_ == CalibrationPhase::Room
        || calibrationPhase_ == CalibrationPhase::Talk)
        LevelMeter->setValue(MeterPosition(level));
}

void Form1::Timer_Timer()
{
    FollowCalibrationRecording();
    if (recording_ || !capture_)
        return;
    const capture::CaptureMode mode = capture_->Mode();
    if (mode == capture::CaptureMode::Playing)
        SetStatus(ModeText(mode));
    else if (LabelStatus->text() == ModeText(capture::CaptureMode::Playing))
        SetStatus(QStringLiteral("Lecture terminée : gardez l'enregistrement ou refaites-le."));
}

void Form1::UpdateRecordingButtons()
{
    const bool wordChosen = SelectedWord() >= 0;
    cmdRecord->setEnabled(!recording_);
    cmdStop->setEnabled(recording_);
    cmdPlay->setEnabled(!recording_ && hasTake_);
    cmdKeep->setEnabled(!recording_ && hasTake_ && wordChosen);
    cmdRedo->setEnabled(!recording_ && hasTake_);
    cmdTry->setEnabled(!recording_ && hasTake_);
    UpdateCalibrationButtons();
}

// The meter, once stopped, shows where in the take the word was found: its
// span lit across the bar, its times in the bar's text.
void Form1::ShowDetectedWord(long long takeSamples)
{
    if (!detectedWord_ || takeSamples <= 0) {
        LevelMeter->setStyleSheet({});
        LevelMeter->setFormat(hasTake_ ? QStringLiteral("Aucun mot détecté") : QStringLiteral("Niveau"));
        return;
    }
    const double total = static_cast<double>(takeSamples);
    const double from = std::clamp(static_cast<double>(detectedWord_->cut.begin) / total, 0.0, 0.998);
    const double to = std::clamp(static_cast<double>(detectedWord_->cut.end) / total, from + 0.001, 0.999);
    LevelMeter->setStyleSheet(
        QStringLiteral("QProgressBar { text-align: center; border: 1px solid #888; background: qlineargradient("
                       "x1:0, y1:0, x2:1, y2:0, stop:0 #e4e4e4, stop:%1 #e4e4e4, stop:%2 #7cc47f, stop:%3 #7cc47f, "
                       "stop:%4 #e4e4e4, stop:1 #e4e4e4); }")
            .arg(from)
            .arg(from + 0.0005)
            .arg(to)
            .arg(to + 0.0005));
    LevelMeter->setFormat(
        QStringLiteral("Mot détecté : %1 s à %2 s sur %3 s")
            .arg(Seconds(detectedWord_->cut.begin), Seconds(detectedWord_->cut.end), Seconds(takeSamples)));
}

void Form1::ClearDetectedWord()
{
    detectedWord_.reset();
    LevelMeter->setStyleSheet({});
    LevelMeter->setFormat(QStringLiteral("Niveau"));
}

// The take as the panel's listening would cut it: the word the endpointer
// found, with its rolls; the whole take when it found none (the checks of
// the take then say what is wrong with it).
bool Form1::SaveTake(const QString& path)
{
    bool saved = false;
    if (capture_ && detectedWord_) {
        const QByteArray sound = capture_->Sound();
        const auto from = static_cast<qsizetype>(2 * detectedWord_->cut.begin);
        const auto length = static_cast<qsizetype>(2 * detectedWord_->cut.Length());
        saved = from + length <= sound.size() && capture::SaveCanonicalWav(path, sound.mid(from, length));
    } else if (capture_) {
        saved = capture_->Save(path);
    }
    if (!saved || !QFile::exists(path)) {
        ShowError(QStringLiteral("L'enregistrement n'a pas pu être écrit dans '%1'.").arg(path),
                  QStringLiteral("Enregistrement"));
        return false;
    }
    return true;
}

// Why a saved take cannot become a reference, in French; empty when it can.
QString Form1::TakeProblem(const QString& wavPath) const
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("L'enregistrement '%1' est illisible.").arg(wavPath);
    const QByteArray bytes = file.readAll();
    const qsizetype samples = (bytes.size() - capture::kWavHeaderBytes) / 2;
    if (samples * 1000 < static_cast<qsizetype>(kShortestTakeMs) * contracts::kWavSampleRate)
        return QStringLiteral("L'enregistrement est trop court : dites le mot entre Enregistrer et Arrêter.");
    if (capture::PeakMagnitude(QByteArrayView(bytes).sliced(capture::kWavHeaderBytes)) < kQuietestPeak)
        return QStringLiteral("Aucun son n'a été entendu : vérifiez le micro et enregistrez à nouveau.");
    return {};
}

// The take becomes WORD.wav, and WORD.EXT is what the engine makes of it (for
// an engine of several takes: the next take WORD.N.wav and WORD.N.EXT). Both are made aside
// first and take their place together, so a failure leaves the former
// reference whole.
void Form1::cmdKeep_Click()
{
    const int row = SelectedWord();
    if (row < 0 || !hasTake_ || recording_) {
        ShowError(QStringLiteral("Enregistrez d'abord le mot choisi."), QStringLiteral("Garder"));
        return;
    }
    if (!EngineReady())
        return;
    const QString word = words_[row].word;
    QTemporaryDir aside(folder_ + "/.prise-XXXXXX");
    if (!aside.isValid()) {
        ShowError(QStringLiteral("Impossible d'écrire dans le dossier '%1'.").arg(folder_), QStringLiteral("Garder"));
        return;
    }
    // An engine keeps one reference, WORD.EXT, or up to its number of takes,
    // WORD.1.EXT .. WORD.N.EXT, each with its recording.
    const contracts::EngineProfile& profile = Profile();
    const bool takes = profile.takes > 1;
    const char* extension = profile.referenceExtension;
    const QString stem = takes ? NextTakeStem(words_[row].word) : words_[row].word;
    const QString takeWav = aside.filePath(QStringLiteral("prise.wav"));
    const QString takeMfc = aside.filePath(QStringLiteral("prise.") + QLatin1String(extension));
    if (!SaveTake(takeWav))
        return;
    if (const QString problem = TakeProblem(takeWav); !problem.isEmpty()) {
        ShowError(problem, QStringLiteral("Garder"));
        return;
    }
    const EngineRun run = RunEngine(EnginePath(), {takeWav, takeMfc, QStringLiteral("-s")}, aside.path());
    if (!run.EndedNormally() || !QFile::exists(takeMfc)) {
        ShowError(QStringLiteral("Le moteur n'a pas pu faire la référence de '%1'.\n%2\n%3")
                      .arg(word, run.problem, (run.output + run.errors).trimmed().section(u'\n', -3)),
                  QStringLiteral("Garder"));
        return;
    }
    const QString wavPath = ReferencePath(stem, "wav");
    const QString mfcPath = ReferencePath(stem, extension);
    if (!MayReplace(wavPath) || !MayReplace(mfcPath))
        return;
    if (!PlaceOwnFile(takeWav, wavPath) || !PlaceOwnFile(takeMfc, mfcPath))
        return;
    RefreshTable();
    const qsizetype kept = ReferenceFiles(word).size();
    if (!takes)
        SetStatus(QStringLiteral("La référence de '%1' est enregistrée.").arg(word));
    else if (kept < profile.takes)
        SetStatus(QStringLiteral("La prise %1 sur %2 de '%3' est enregistrée : dites le mot encore une fois.")
                      .arg(kept)
                      .arg(profile.takes)
                      .arg(word));
    else
        SetStatus(QStringLiteral("Les %1 prises de '%2' sont enregistrées.").arg(profile.takes).arg(word));
    AfterChange();
}

} // namespace training_assistant
