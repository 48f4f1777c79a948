#pragma once
// The panel's capture layer: one recording device under the alias "capture",
// driven by the panel's command texts ("open new type waveaudio alias capture",
// "record capture", "status capture mode", ...). Recording and playback run in
// the background through Qt Multimedia on the calling (GUI) thread, inside its
// Qt event loop; a QCoreApplication must exist.

// Result codes: 0 is success, anything else an error.
enum CaptureResult : int {
  CAPTURE_OK = 0,
  CAPTURE_ERR_UNRECOGNIZED = 1,    // not one of the device's command texts
  CAPTURE_ERR_BAD_VALUE = 2,       // a value the device cannot take (e.g. 44100 Hz)
  CAPTURE_ERR_NOT_OPEN = 3,        // no device opened under the alias "capture"
  CAPTURE_ERR_ALREADY_OPEN = 4,    // "open new" while the alias is in use
  CAPTURE_ERR_NO_INPUT = 5,        // no sound input on this machine
  CAPTURE_ERR_DEVICE = 6,          // the sound system refused to record or play
  CAPTURE_ERR_CANNOT_SAVE = 7,     // the WAV file could not be written
  CAPTURE_ERR_NO_APPLICATION = 8,  // no Qt application object yet
};

// Sends one command text to the capture device. The reply, if any, is written
// to returnBuffer as a NUL-terminated text cut to bufferLength characters
// (terminator included); a failed command leaves the buffer empty. Commands
// that reply nothing may pass a null buffer and length 0.
int CaptureCommand(const char* command, char* returnBuffer, unsigned bufferLength);

// Ends the process with `status` once its work is done and written, without
// the exit-time destructors: Qt Multimedia's PulseAudio engine (Qt 6.4) is
// torn down by one of them while its mainloop thread still runs, which now
// and then crashes a process that has finished everything else. Programs
// that use the capture layer end through this instead of returning from main.
[[noreturn]] void CaptureLayer_ExitProcess(int status);
