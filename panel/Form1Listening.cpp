// Continuous listening ("Écoute continue"): the same default input as Record
// records on and on, the endpointer cuts each utterance out of it, and each
// utterance becomes output.wav and runs the recognition cycle. Sound heard
// while a cycle runs is dropped, so that the robot's own noise or a word said
// meanwhile never queues up a command.
#include "panel/Form1.h"

#include "platform/capture/CaptureWav.h"
#include "contracts/LittleEndian.h"
#include "platform/gui/MessageBox.h"

#include <QCheckBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace panel {

namespace {

// How long the status line shows the last result before " écoute" again.
constexpr qint64 kResultShownMs = 3000;
// The timer's interval while listening: the status line and the port display
// still follow within a hundredth of a second, and a panel listening for
// hours costs a fraction of the 1 ms tick's share of a core.
constexpr int kListeningTimerInterval = 10;

double Milliseconds(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// 16-bit samples as the little-endian bytes of a WAV file.
QByteArray SampleBytes(const std::vector<std::int16_t>& samples)
{
    QByteArray bytes(static_cast<qsizetype>(2 * samples.size()), Qt::Uninitialized);
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < samples.size(); ++i)
        contracts::WriteLe16(data + 2 * i, static_cast<std::uint16_t>(samples[i]));
    return bytes;
}

} // namespace

void Form1::CheckEcoute_Click()
{
    if (CheckEcoute->isChecked())
        StartListening();
    else
        StopListening();
}

void Form1::StartListening()
{
    if (IsListening())
        return;
    // A recording under way ends as Stop ends it, without a cycle.
    if (capture_.Device() && capture_.Device()->Mode() == capture::CaptureMode::Recording) {
        capture_.Send("stop capture", nullptr, 0);
        SetCaptureButtons(captureButtons_.stop, true, true);
    }
    std::unique_ptr<panel::ListeningInput> input =
        listeningInputFactory_ ? listeningInputFactory_() : panel::DefaultListeningInput();
    endpointer_ = std::make_unique<endpointer::Endpointer>();
    utterance_.clear();
    listeningResult_.clear();
    const bool started =
        input && input->Start([this](std::span<const std::int16_t> samples) { OnListeningSamples(samples); });
    if (!started) {
        endpointer_.reset();
        CheckEcoute->setChecked(false);
        AppendInfo(QStringLiteral("Erreur: Aucune entrée son pour l'écoute continue."));
        ShowMessageBox(this, QStringLiteral("Aucune entrée son (micro) n'a pu être ouverte pour l'écoute continue."),
                       QStringLiteral("Écoute continue"), MessageIcon::Error);
        return;
    }
    listeningInput_ = std::move(input);
    timerBeforeListening_ = Timer->interval();
    Timer->setInterval(std::max(timerBeforeListening_, kListeningTimerInterval));
    ShowCaptureButtons();
    RefreshCaptureStatus();
}

// The capture stops at once; a cycle under way ends normally.
void Form1::StopListening()
{
    if (listeningInput_)
        Timer->setInterval(timerBeforeListening_);
    listeningInput_.reset();
    endpointer_.reset();
    utterance_.clear();
    ShowCaptureButtons();
}

void Form1::OnListeningSamples(std::span<const std::int16_t> samples)
{
    if (!endpointer_ || cycleRunning_ || !utterance_.empty())
        return; // heard during a cycle: dropped
    endpointer_->Feed(samples, [this](const endpointer::Utterance& utterance) { OnUtterance(utterance); });
}

// The cycle runs from the event loop, never inside the input's delivery.
void Form1::OnUtterance(const endpointer::Utterance& utterance)
{
    if (!utterance_.empty())
        return;
    utterance_.assign(utterance.samples.begin(), utterance.samples.end());
    const double rate = endpointer_->Parameters().sampleRate;
    utteranceHangoverMs_ = 1000.0 * static_cast<double>(endpointer_->SamplesFed() - utterance.speech.end) / rate;
    QTimer::singleShot(0, this, [this] { RunListeningCycle(); });
}

void Form1::RunListeningCycle()
{
    // Unticked before it could run, or a cycle of Stop's under way: dropped.
    if (utterance_.empty() || !IsListening() || cycleRunning_ || HasEnded()) {
        utterance_.clear();
        return;
    }
    listeningTimings_ = {};
    listeningTimings_.hangoverMs = utteranceHangoverMs_;
    QElapsedTimer stage;
    stage.start();
    // Step 1 of the cycle: output.wav as Stop's save writes it.
    const bool saved = capture::SaveCanonicalWav(RecordingPath(), SampleBytes(utterance_));
    listeningTimings_.saveMs = Milliseconds(stage);
    handsFree_ = true;
    cycleRunning_ = true; // the status line says so from here
    utterance_.clear();
    if (saved) {
        RecogniseRecording();
    } else {
        // The engine would read an older recording: no cycle.
        cycleRunning_ = false;
        AppendInfo(QStringLiteral("Erreur: Impossible d'écrire le fichier audio '") + RecordingPath()
                   + QStringLiteral("'."));
        Report({}, {}, MessageIcon::Error, QStringLiteral(" erreur d'enregistrement"));
    }
    handsFree_ = false;
    if (HasEnded())
        return;
    // What was heard before the cycle ended is not a word of its own.
    if (endpointer_)
        endpointer_->Drop();
    if (qEnvironmentVariableIsSet("MARLO_LISTEN_TIMINGS"))
        std::fprintf(stderr,
                     "listening: hangover %.0f ms, output.wav %.1f ms, engine %.1f ms, verdict and port %.1f ms\n",
                     listeningTimings_.hangoverMs, listeningTimings_.saveMs, listeningTimings_.engineMs,
                     listeningTimings_.portMs);
}

QString Form1::ListeningStatusText() const
{
    if (cycleRunning_ || !utterance_.empty())
        return QStringLiteral(" reconnaissance");
    if (endpointer_ && endpointer_->InSpeech())
        return QStringLiteral(" parole");
    if (!listeningResult_.isEmpty() && listeningResultShown_.isValid()
        && listeningResultShown_.elapsed() < kResultShownMs)
        return listeningResult_;
    return QStringLiteral(" écoute");
}

} // namespace panel
