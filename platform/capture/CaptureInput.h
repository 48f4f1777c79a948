#pragma once
// Which sound input the capture records from.
#include <QAudioDevice>
#include <QString>

namespace capture {

struct CaptureInputChoice {
    QAudioDevice device; // null when the machine has no sound input at all
    QString reason; // why this input, for the note printed at each Record
};

// The environment variable that may name another input, by its Qt id (the
// PulseAudio source name) or by its description.
inline constexpr const char* kCaptureInputVariable = "MARLO_CAPTURE_INPUT";

// In order: the input the environment variable names; the sound server's own
// default source; Qt's default input. A named input that does not exist is
// reported on standard error and the defaults are used.
CaptureInputChoice ChooseCaptureInput();

} // namespace capture
