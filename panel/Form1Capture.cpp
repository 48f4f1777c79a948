// Audio capture and the capture report: the handlers of Frame1's buttons and
// of cmdStats, the capture status line of every timer tick and the closing
// of the capture device at shut-down. Every command goes to the window's
// capture device as its own command text; no result is examined.
#include "panel/Form1.h"

#include "contracts/WavFormat.h"

#include "panel/Module1.h"
#include "desktop-common/TextConventions.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace panel {

namespace {

constexpr unsigned kStatusBufferLength = 255;
constexpr int kBitsPerSample = 16;
constexpr int kChannels = 1;

// What a report line shows when the device cannot give its figure (nothing
// recorded since the program started).
const char* const kMissingFigure = "(aucun enregistrement)";

void SendCapture(capture::CaptureCommands& capture, const std::string& command)
{
    capture.Send(command.c_str(), nullptr, 0);
}

std::string QueryCapture(capture::CaptureCommands& capture, const char* command)
{
    char reply[kStatusBufferLength + 1] = {};
    capture.Send(command, reply, kStatusBufferLength);
    return reply;
}

// The figure of a status reply as NumberText writes it, or the missing-figure
// text when the reply is not a number.
std::string ReportFigure(const std::string& reply)
{
    const std::optional<double> value = ParseLeadingNumber(reply);
    if (reply.empty() || !value)
        return kMissingFigure;
    return NumberText(*value);
}

} // namespace

void Form1::cmdRecord_Click()
{
    SendCapture(capture_, "close all");
    SendCapture(capture_, "open new type waveaudio alias capture");
    SendCapture(capture_, "seek capture to start");
    SendCapture(capture_, "set capture samplespersec " + std::to_string(contracts::kWavSampleRate));
    SendCapture(capture_, "set capture bitspersample " + std::to_string(kBitsPerSample));
    SendCapture(capture_, "set capture channels " + std::to_string(kChannels));
    SendCapture(capture_, "record capture");
    SetCaptureButtons(true, false, false);
}

void Form1::cmdStop_Click()
{
    SendCapture(capture_, "stop capture");
    SetCaptureButtons(captureButtons_.stop, true, true);
    if (CheckMarlo->checkState() == Qt::Checked)
        RunRecognition();
}

void Form1::cmdPlay_Click()
{
    SendCapture(capture_, "play capture from 0");
}

void Form1::cmdSave_Click()
{
    Dialog.Filter = QStringLiteral("WAV file (*.wav*)|*.wav");
    if (!Dialog.ShowSave(this))
        return;
    const std::string path = QFile::encodeName(Dialog.FileName).toStdString();
    if (FileExists(path) && !QFile::remove(Dialog.FileName))
        return;
    SendCapture(capture_, "save capture \"" + path + "\"");
}

void Form1::cmdStats_Click()
{
    std::string report;
    SendCapture(capture_, "set capture time format ms");
    report += "Milliseconds = " + ReportFigure(QueryCapture(capture_, "status capture length")) + "\r\n";
    SendCapture(capture_, "set capture time format bytes");
    report += "Bytes = " + ReportFigure(QueryCapture(capture_, "status capture length")) + "\r\n";
    const std::string channels = QueryCapture(capture_, "status capture channels");
    const std::optional<double> channelCount = ParseLeadingNumber(channels);
    if (!channels.empty() && channelCount == 1.0)
        report += "Channels = 1 (mono)\r\n";
    else if (!channels.empty() && channelCount == 2.0)
        report += "Channels = 2 (stereo)\r\n";
    report += "Bits per sample = " + ReportFigure(QueryCapture(capture_, "status capture bitspersample")) + "\r\n";
    report += "Bytes per second = " + ReportFigure(QueryCapture(capture_, "status capture bytespersec")) + "\r\n";
    SetInfoText(QString::fromLocal8Bit(report + "\r\n"));
}

// First half of the timer tick: Label1 shows the capture device's mode.
void Form1::RefreshCaptureStatus()
{
    const QString status = IsListening() ? ListeningStatusText()
                                         : QString::fromLocal8Bit(" " + QueryCapture(capture_, "status capture mode"));
    if (Label1->text() != status)
        Label1->setText(status);
}

void Form1::SetCaptureButtons(bool stop, bool play, bool save)
{
    captureButtons_ = {stop, play, save};
    ShowCaptureButtons();
}

// Record is always enabled by the capture itself.
void Form1::ShowCaptureButtons()
{
    const bool free = !engineRunning_;
    const bool clickable = free && !IsListening();
    cmdRecord->setEnabled(clickable);
    cmdStop->setEnabled(clickable && captureButtons_.stop);
    cmdPlay->setEnabled(free && captureButtons_.play);
    cmdSave->setEnabled(clickable && captureButtons_.save);
}

// First step of the shut-down: the capture device is closed.
void Form1::CloseCaptureDevice()
{
    SendCapture(capture_, "close capture");
}

} // namespace panel
