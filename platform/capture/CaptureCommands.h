#pragma once
// The control panel's capture commands: one recording device under the alias
// "capture", driven by command texts ("open new type waveaudio alias
// capture", "record capture", "status capture mode", ...) and answering in
// texts, as the panel's handlers are written. It owns the device that "open
// new" opens and "close" closes; other programs use CaptureDevice directly.
#include "platform/capture/CaptureCommandText.h"
#include "platform/capture/CaptureDevice.h"

#include <QByteArray>

#include <memory>

namespace capture {

// Result codes: 0 is success, anything else an error.
enum CaptureResult : int {
    CAPTURE_OK = 0,
    CAPTURE_ERR_UNRECOGNIZED = 1, // not one of the device's command texts
    CAPTURE_ERR_BAD_VALUE = 2, // a value the device cannot take (e.g. 44100 Hz)
    CAPTURE_ERR_NOT_OPEN = 3, // no device opened under the alias "capture"
    CAPTURE_ERR_ALREADY_OPEN = 4, // "open new" while the alias is in use
    CAPTURE_ERR_NO_INPUT = 5, // no sound input on this machine
    CAPTURE_ERR_DEVICE = 6, // the sound system refused to record or play
    CAPTURE_ERR_CANNOT_SAVE = 7, // the WAV file could not be written
    CAPTURE_ERR_NO_APPLICATION = 8, // no Qt application object yet
};

// The device's mode as its status reply says it.
const char* ModeText(CaptureMode mode);

class CaptureCommands {
public:
    CaptureCommands();
    ~CaptureCommands();
    CaptureCommands(const CaptureCommands&) = delete;
    CaptureCommands& operator=(const CaptureCommands&) = delete;

    // Sends one command text. The reply, if any, is written to returnBuffer as
    // a NUL-terminated text cut to bufferLength characters (terminator
    // included); a failed command leaves the buffer empty. Commands that reply
    // nothing may pass a null buffer and length 0.
    int Send(const char* command, char* returnBuffer, unsigned bufferLength);

    // For tests and measurements: a device opened as "open new" would open it,
    // holding sound as if it had just been recorded and stopped, without any
    // sound input. Closes any device first. False without a QCoreApplication.
    bool OpenWithRecordedSound(const QByteArray& sound);

    // The open device, or null.
    CaptureDevice* Device() const { return device_.get(); }

private:
    int OpenNew();
    int OnOpenDevice(const CaptureRequest& request, char* buffer, unsigned length);

    std::unique_ptr<CaptureDevice> device_;
    CaptureTimeFormat timeFormat_ = CaptureTimeFormat::Milliseconds;
};

} // namespace capture
