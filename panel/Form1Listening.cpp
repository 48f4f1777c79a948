// Continuous listening ("Écoute continue"): the listening library's session
// on the same default input as Record; each utterance it cuts becomes
// output.wav and runs the recognition cycle, whose outcomes go to the
// information box and the status line (no box would let the listening go
// on). Sound heard while a cycle runs is dropped.
#include "panel/Form1.h"

#include "listening/ListeningSettingsFile.h"
#include "panel/ListeningSettingsBox.h"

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

} // namespace

void Form1::CheckEcoute_Click()
{
    if (CheckEcoute->isChecked())
        StartListening();
    else
        StopListening();
}

ListeningSettingsBox* Form1::ShowListeningSettings()
{
    auto* box = new ListeningSettingsBox(listening::ListeningSettingsPath(ConfigurationPath()), this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

void Form1::SetListeningEventSink(listening::EventSink* sink)
{
    if (listeningSink_)
        listening_->RemoveSink(*listeningSink_);
    listeningSink_ = sink;
    if (sink)
        listening_->AddSink(*sink);
}

void Form1::StartListening()
{
    if (IsListening() || HasEnded())
        return;
    // A recording under way ends as Stop ends it, without a cycle.
    if (capture_.Device() && capture_.Device()->Mode() == capture::CaptureMode::Recording) {
        capture_.Send("stop capture", nullptr, 0);
        SetCaptureButtons(captureButtons_.stop, true, true);
    }
    listeningResult_.clear();
    listening_->SetWords(ListeningWordsOfFile());
    if (!listening_->Start()) {
        CheckEcoute->setChecked(false);
        AppendInfo(QStringLiteral("Erreur: Aucune entrée son pour l'écoute continue."));
        ShowMessageBox(this, panel::ListeningInputFailure(), QStringLiteral("Écoute continue"), MessageIcon::Error);
        return;
    }
    timerBeforeListening_ = Timer->interval();
    Timer->setInterval(std::max(timerBeforeListening_, kListeningTimerInterval));
    ShowCaptureButtons();
    RefreshCaptureStatus();
}

// The capture stops at once; a cycle under way ends normally.
void Form1::StopListening()
{
    if (IsListening())
        Timer->setInterval(timerBeforeListening_);
    listening_->Stop();
    ShowCaptureButtons();
}

std::optional<listening::CycleResult> Form1::RunCycle(std::span<const std::int16_t> utterance, double hangoverMs)
{
    // A cycle of Stop's under way, or the panel ending: dropped.
    if (cycleRunning_ || HasEnded())
        return std::nullopt;
    listeningTimings_ = {};
    listeningTimings_.hangoverMs = hangoverMs;
    handsFree_ = true;
    cycleRunning_ = true; // the status line says so from here
    listening::CycleOptions options;
    options.emptyResultFirst = true;
    options.stopWaiting = [this] { return HasEnded(); };
    options.echoEngineOutput = true; // the engine's lines on the panel's console, as Stop's run shows them
    options.admit = listening_->Gate();
    const listening::CycleResult result =
        listening::RecogniseSound(utterance, CycleFiles(), {port_, PortNumber()}, options, *this);
    cycleRunning_ = false;
    handsFree_ = false;
    listeningTimings_.saveMs = result.timings.saveMs;
    listeningTimings_.engineMs = result.timings.engineMs;
    listeningTimings_.portMs = result.timings.portMs;
    if (!HasEnded() && qEnvironmentVariableIsSet("MARLO_LISTEN_TIMINGS"))
        std::fprintf(stderr,
                     "listening: hangover %.0f ms, output.wav %.1f ms, engine %.1f ms, verdict and port %.1f ms\n",
                     listeningTimings_.hangoverMs, listeningTimings_.saveMs, listeningTimings_.engineMs,
                     listeningTimings_.portMs);
    return result;
}

QString Form1::ListeningStatusText() const
{
    const listening::ListeningState state = listening_->State();
    if (cycleRunning_ || state == listening::ListeningState::Pending || state == listening::ListeningState::Cycle)
        return QStringLiteral(" reconnaissance");
    if (state == listening::ListeningState::Speech)
        return QStringLiteral(" parole");
    if (!listeningResult_.isEmpty() && listeningResultShown_.isValid()
        && listeningResultShown_.elapsed() < kResultShownMs)
        return listeningResult_;
    switch (listening_->Mode()) {
    case listening::ListeningMode::Standby:
        return QStringLiteral(" en veille");
    case listening::ListeningMode::Armed:
        return QStringLiteral(" armé");
    case listening::ListeningMode::Asleep:
        return QStringLiteral(" en sommeil");
    case listening::ListeningMode::Listening:
        break;
    }
    return QStringLiteral(" écoute");
}

// listening.ini beside config.ini, read at each start; its problems on the
// information box (the defaults are used).
listening::ListeningWords Form1::ListeningWordsOfFile()
{
    std::vector<std::string> problems;
    const contracts::ListeningSettings settings =
        listening::LoadListeningSettings(listening::ListeningSettingsPath(ConfigurationPath()), problems);
    for (const std::string& problem : problems)
        AppendInfo(QStringLiteral("Erreur: ") + QString::fromStdString(problem));
    return listening::WordsOf(settings);
}

} // namespace panel
