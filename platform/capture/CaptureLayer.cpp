/*
 * Turns a command text into calls on the one capture device, and the outcome into a result code
 * and a reply text. CaptureCommand empties the reply, has the text parsed, handles opening and
 * closing everything itself, and passes the rest to OnOpenDevice, which needs an open device. The
 * device lives in g_device from OpenNew or CaptureLayer_OpenWithRecordedSound until a close
 * command or the end of the Qt application. Nothing here locks, so the calls belong on one thread.
 */
#include "CaptureLayer.h"

#include "CaptureCommandText.h"
#include "CaptureDevice.h"
#include "CaptureInput.h"
#include "CaptureLayerTesting.h"
#include "CaptureWav.h"

#include <QCoreApplication>
#include <QFile>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// The one device under the alias "capture"; lives on the GUI thread.
std::unique_ptr<CaptureDevice> g_device;

// With no device open this does nothing, so callers need not check first.
void CloseDevice() { g_device.reset(); }

// The device must go before the application object does.
void CloseDeviceWithApplication() {
  static bool registered = false;
  if (!registered) {
    // Qt runs this routine while the application object is being destroyed; g_device's own
    // destructor would run only at process exit, after main has returned.
    qAddPostRoutine(&CloseDevice);
    registered = true;
  }
}

void Reply(std::string_view text, char* buffer, unsigned length) {
  if (buffer == nullptr || length == 0) return;
  // One place is kept for the terminator: a text of 9 characters with length 5 keeps min(9, 4) = 4
  // and puts the NUL at buffer[4].
  const std::size_t kept = std::min<std::size_t>(text.size(), length - 1);
  if (kept > 0) std::memcpy(buffer, text.data(), kept);
  buffer[kept] = '\0';
}

void ReplyNumber(long long value, char* buffer, unsigned length) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot fail
  // and its error is ignored.
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  Reply(std::string_view(digits, static_cast<std::size_t>(end - digits)), buffer, length);
}

int OpenNew() {
  if (g_device) return CAPTURE_ERR_ALREADY_OPEN;
  if (QCoreApplication::instance() == nullptr) return CAPTURE_ERR_NO_APPLICATION;
  CaptureInputChoice input = ChooseCaptureInput();
  if (input.device.isNull()) return CAPTURE_ERR_NO_INPUT;
  CloseDeviceWithApplication();
  g_device = std::make_unique<CaptureDevice>(std::move(input.device), std::move(input.reason));
  return CAPTURE_OK;
}

// Changes nothing on the device: the format is fixed, and a request succeeds only when it names
// that fixed value.
int SetFormat(const CaptureRequest& request) {
  long long supported = 0;
  if (request.action == CaptureAction::SetSamplesPerSec) supported = kCaptureSampleRate;
  if (request.action == CaptureAction::SetBitsPerSample) supported = kCaptureBitsPerSample;
  if (request.action == CaptureAction::SetChannels) supported = kCaptureChannels;
  return request.number == supported ? CAPTURE_OK : CAPTURE_ERR_BAD_VALUE;
}

int Status(CaptureStatusItem item, char* buffer, unsigned length) {
  switch (item) {
    case CaptureStatusItem::Mode: Reply(g_device->ModeText(), buffer, length); break;
    case CaptureStatusItem::Length: ReplyNumber(g_device->Length(), buffer, length); break;
    case CaptureStatusItem::Channels: ReplyNumber(kCaptureChannels, buffer, length); break;
    case CaptureStatusItem::BitsPerSample: ReplyNumber(kCaptureBitsPerSample, buffer, length); break;
    case CaptureStatusItem::BytesPerSec: ReplyNumber(kCaptureBytesPerSec, buffer, length); break;
  }
  return CAPTURE_OK;
}

// Every command but the two that open and close needs the open device.
int OnOpenDevice(const CaptureRequest& request, char* buffer, unsigned length) {
  if (!g_device) return CAPTURE_ERR_NOT_OPEN;
  switch (request.action) {
    case CaptureAction::Close: CloseDevice(); return CAPTURE_OK;
    case CaptureAction::SeekToStart: g_device->SeekToStart(); return CAPTURE_OK;
    case CaptureAction::SetSamplesPerSec:
    case CaptureAction::SetBitsPerSample:
    case CaptureAction::SetChannels: return SetFormat(request);
    case CaptureAction::SetTimeFormat: g_device->SetTimeFormat(request.timeFormat); return CAPTURE_OK;
    case CaptureAction::Record: return g_device->Record() ? CAPTURE_OK : CAPTURE_ERR_DEVICE;
    case CaptureAction::Stop: g_device->Stop(); return CAPTURE_OK;
    case CaptureAction::PlayFromStart: return g_device->PlayFromStart() ? CAPTURE_OK : CAPTURE_ERR_DEVICE;
    case CaptureAction::Save:
      return g_device->Save(QFile::decodeName(QByteArray::fromStdString(request.path)))
                 ? CAPTURE_OK
                 : CAPTURE_ERR_CANNOT_SAVE;
    case CaptureAction::Status: return Status(request.statusItem, buffer, length);
    default: return CAPTURE_ERR_UNRECOGNIZED;
  }
}

}  // namespace

int CaptureCommand(const char* command, char* returnBuffer, unsigned bufferLength) {
  Reply({}, returnBuffer, bufferLength);
  if (command == nullptr) return CAPTURE_ERR_UNRECOGNIZED;
  const CaptureRequest request = ParseCaptureCommand(command);
  switch (request.action) {
    case CaptureAction::Unrecognized: return CAPTURE_ERR_UNRECOGNIZED;
    // Unlike Close, this succeeds with no device open.
    case CaptureAction::CloseAll: CloseDevice(); return CAPTURE_OK;
    case CaptureAction::OpenNew: return OpenNew();
    default: break;
  }
  const int result = OnOpenDevice(request, returnBuffer, bufferLength);
  // Keeps a failed command's buffer empty even if a branch wrote a reply before failing.
  if (result != CAPTURE_OK) Reply({}, returnBuffer, bufferLength);
  return result;
}

bool CaptureLayer_OpenWithRecordedSound(const QByteArray& sound) {
  // An open device is gone even when the next check returns false.
  CloseDevice();
  if (QCoreApplication::instance() == nullptr) return false;
  CloseDeviceWithApplication();
  g_device = std::make_unique<CaptureDevice>(QAudioDevice(), QStringLiteral("no input"));
  g_device->TakeRecordedSound(sound);
  return true;
}

void CaptureLayer_ExitProcess(int status) {
  // The C++ streams go first, because std::cout normally writes through the C streams that fflush
  // then empties; _Exit need not flush anything itself.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
