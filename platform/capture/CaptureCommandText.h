#pragma once
// Parsing of the capture device's command texts into requests. Keywords are
// separated by blanks and compared without regard to case, so that a command
// typed in any case means the same; numbers are plain decimal
// digits; a save path is enclosed in double quotes and taken as it stands.
#include <string>
#include <string_view>

namespace capture {

enum class CaptureAction {
    Unrecognized,
    CloseAll,
    Close,
    OpenNew,
    SeekToStart,
    SetSamplesPerSec,
    SetBitsPerSample,
    SetChannels,
    SetTimeFormat,
    Record,
    Stop,
    PlayFromStart,
    Save,
    Status,
};

enum class CaptureTimeFormat { Milliseconds, Bytes };

enum class CaptureStatusItem { Mode, Length, Channels, BitsPerSample, BytesPerSec };

struct CaptureRequest {
    CaptureAction action = CaptureAction::Unrecognized;
    long long number = 0; // the value of the three format settings
    CaptureTimeFormat timeFormat = CaptureTimeFormat::Milliseconds;
    CaptureStatusItem statusItem = CaptureStatusItem::Mode;
    std::string path; // the save target, without its quotes
};

CaptureRequest ParseCaptureCommand(std::string_view command);

} // namespace capture
