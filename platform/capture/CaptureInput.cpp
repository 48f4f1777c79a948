/*
 * Matches names against the list of inputs Qt gives, and pairs the input found with the reason for
 * the choice. The names come from an environment variable and from the sound server, and a name
 * that matches no input leads on to the next way of choosing. The list is read once per call, so
 * both names are compared with the same inputs.
 */
#include "platform/capture/CaptureInput.h"

#include "platform/capture/PulseDefaultSource.h"

#include <QList>
#include <QMediaDevices>

#include <cstdio>

namespace capture {

namespace {

// Long enough for a busy server, short enough that a hung one cannot freeze the panel.
constexpr int kServerAnswerTimeoutMs = 1000;

QAudioDevice FindInputById(const QList<QAudioDevice>& inputs, const QString& id)
{
    for (const QAudioDevice& input : inputs)
        if (QString::fromUtf8(input.id()) == id)
            return input;
    return {};
}

QAudioDevice FindInput(const QList<QAudioDevice>& inputs, const QString& name)
{
    // Ids go first, so an input whose id is the name wins over an earlier one that merely has it
    // as its description.
    QAudioDevice byId = FindInputById(inputs, name);
    if (!byId.isNull())
        return byId;
    for (const QAudioDevice& input : inputs)
        if (input.description() == name)
            return input;
    return {};
}

} // namespace

CaptureInputChoice ChooseCaptureInput()
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (inputs.isEmpty())
        return {};

    const QString named = qEnvironmentVariable(kCaptureInputVariable);
    if (!named.isEmpty()) {
        QAudioDevice input = FindInput(inputs, named);
        if (!input.isNull())
            return {input, QStringLiteral("named by %1").arg(kCaptureInputVariable)};
        std::fprintf(stderr, "capture: no sound input \"%s\" (named by %s); using the default input\n",
                     named.toLocal8Bit().constData(), kCaptureInputVariable);
    }

    if (auto serverDefault = PulseDefaultSourceName(kServerAnswerTimeoutMs)) {
        QAudioDevice input = FindInputById(inputs, QString::fromStdString(*serverDefault));
        if (!input.isNull())
            return {input, QStringLiteral("the sound server's default source")};
    }

    QAudioDevice fallback = QMediaDevices::defaultAudioInput();
    // The list is not empty here, so front() is valid.
    if (fallback.isNull())
        fallback = inputs.front();
    return {fallback, QStringLiteral("Qt's default input")};
}

} // namespace capture
