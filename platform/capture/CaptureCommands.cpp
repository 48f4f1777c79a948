/*
 * Carries out command texts on at most one open CaptureDevice, answering with a result code and,
 * for status, a text. Send parses the command, handles opening and "close all" itself and passes
 * the rest to OnOpenDevice, which refuses them while device_ is null. That pointer is the whole
 * open or closed state. The time format affects only the reply to a length query and returns to
 * milliseconds whenever a device is opened.
 */
#include "platform/capture/CaptureCommands.h"

#include "platform/capture/CaptureWav.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace capture {

namespace {

// Leaves room for the terminator: with a length of 4, "playing" becomes "pla". A null buffer or
// zero length means that no reply is wanted.
void Reply(std::string_view text, char* buffer, unsigned length)
{
    if (buffer == nullptr || length == 0)
        return;
    const std::size_t kept = std::min<std::size_t>(text.size(), length - 1);
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (kept > 0)
        std::memcpy(buffer, text.data(), kept);
    buffer[kept] = '\0';
}

void ReplyNumber(long long value, char* buffer, unsigned length)
{
    // The longest long long takes 20 characters with its sign, so to_chars cannot run out of room.
    // It writes no terminator, hence the view with an explicit length.
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    Reply(std::string_view(digits, static_cast<std::size_t>(end - digits)), buffer, length);
}

// Sets nothing: the device has one fixed format, so a setting succeeds only when it names the
// value already in use.
int SetFormat(const CaptureRequest& request)
{
    long long supported = 0;
    if (request.action == CaptureAction::SetSamplesPerSec)
        supported = contracts::kWavSampleRate;
    if (request.action == CaptureAction::SetBitsPerSample)
        supported = kCaptureBitsPerSample;
    if (request.action == CaptureAction::SetChannels)
        supported = kCaptureChannels;
    return request.number == supported ? CAPTURE_OK : CAPTURE_ERR_BAD_VALUE;
}

} // namespace

const char* ModeText(CaptureMode mode)
{
    switch (mode) {
    case CaptureMode::Recording:
        return "recording";
    case CaptureMode::Playing:
        return "playing";
    case CaptureMode::NotReady:
        return "not ready";
    case CaptureMode::Stopped:
        break;
    }
    return "stopped";
}

CaptureCommands::CaptureCommands() = default;
CaptureCommands::~CaptureCommands() = default;

int CaptureCommands::OpenNew()
{
    // Tested first, so that a second open leaves the current device and any recording on it
    // untouched.
    if (device_)
        return CAPTURE_ERR_ALREADY_OPEN;
    if (QCoreApplication::instance() == nullptr)
        return CAPTURE_ERR_NO_APPLICATION;
    device_ = CaptureDevice::OnDefaultInput();
    // device_ is null again here, so a later open can try anew once an input exists.
    if (!device_)
        return CAPTURE_ERR_NO_INPUT;
    timeFormat_ = CaptureTimeFormat::Milliseconds;
    return CAPTURE_OK;
}

bool CaptureCommands::OpenWithRecordedSound(const QByteArray& sound)
{
    // Done before the application check, so that a false result also leaves no device open.
    device_.reset();
    if (QCoreApplication::instance() == nullptr)
        return false;
    device_ = CaptureDevice::WithRecordedSound(sound);
    timeFormat_ = CaptureTimeFormat::Milliseconds;
    return true;
}

// Every command but the two that open and close needs the open device.
int CaptureCommands::OnOpenDevice(const CaptureRequest& request, char* buffer, unsigned length)
{
    if (!device_)
        return CAPTURE_ERR_NOT_OPEN;
    switch (request.action) {
    case CaptureAction::Close:
        // Destroying the device ends recording and playback and drops its sound, so a save has to
        // come before the close.
        device_.reset();
        return CAPTURE_OK;
    case CaptureAction::SeekToStart:
        device_->SeekToStart();
        return CAPTURE_OK;
    case CaptureAction::SetSamplesPerSec:
    case CaptureAction::SetBitsPerSample:
    case CaptureAction::SetChannels:
        return SetFormat(request);
    case CaptureAction::SetTimeFormat:
        timeFormat_ = request.timeFormat;
        return CAPTURE_OK;
    case CaptureAction::Record:
        // Also succeeds when a recording is already running, which then simply goes on.
        return device_->Record() ? CAPTURE_OK : CAPTURE_ERR_DEVICE;
    case CaptureAction::Stop:
        device_->Stop();
        return CAPTURE_OK;
    case CaptureAction::PlayFromStart:
        return device_->PlayFromStart() ? CAPTURE_OK : CAPTURE_ERR_DEVICE;
    case CaptureAction::Save:
        return device_->Save(QFile::decodeName(QByteArray::fromStdString(request.path))) ? CAPTURE_OK
                                                                                         : CAPTURE_ERR_CANNOT_SAVE;
    case CaptureAction::Status:
        // Status alone leaves this switch and goes on to the choice of item below.
        break;
    default:
        return CAPTURE_ERR_UNRECOGNIZED;
    }
    switch (request.statusItem) {
    case CaptureStatusItem::Mode:
        Reply(ModeText(device_->Mode()), buffer, length);
        break;
    case CaptureStatusItem::Length:
        // Both length calls first read what the input still holds, so the answer is current even
        // during a recording.
        ReplyNumber(timeFormat_ == CaptureTimeFormat::Bytes ? device_->LengthInBytes()
                                                            : device_->LengthInMilliseconds(),
                    buffer, length);
        break;
    case CaptureStatusItem::Channels:
        ReplyNumber(kCaptureChannels, buffer, length);
        break;
    case CaptureStatusItem::BitsPerSample:
        ReplyNumber(kCaptureBitsPerSample, buffer, length);
        break;
    case CaptureStatusItem::BytesPerSec:
        ReplyNumber(kCaptureBytesPerSec, buffer, length);
        break;
    }
    return CAPTURE_OK;
}

int CaptureCommands::Send(const char* command, char* returnBuffer, unsigned bufferLength)
{
    // Emptied at once, so that the early returns below leave no text from an earlier call in the
    // buffer.
    Reply({}, returnBuffer, bufferLength);
    if (command == nullptr)
        return CAPTURE_ERR_UNRECOGNIZED;
    const CaptureRequest request = ParseCaptureCommand(command);
    switch (request.action) {
    case CaptureAction::Unrecognized:
        return CAPTURE_ERR_UNRECOGNIZED;
    case CaptureAction::CloseAll:
        device_.reset();
        return CAPTURE_OK;
    case CaptureAction::OpenNew:
        return OpenNew();
    default:
        break;
    }
    const int result = OnOpenDevice(request, returnBuffer, bufferLength);
    // Keeps the rule of an empty buffer after a failure, whatever OnOpenDevice may have written
    // before it failed.
    if (result != CAPTURE_OK)
        Reply({}, returnBuffer, bufferLength);
    return result;
}

} // namespace capture
