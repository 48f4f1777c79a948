#pragma once
// PortAudio as the sound layer uses it: loaded with dlopen when the layer
// starts, its functions resolved by name. The declarations of portaudio.h give
// the types; nothing links against the library itself.

#include <portaudio.h>

struct PortAudioLibrary {
    void* handle = nullptr;
    decltype(&Pa_Initialize) Initialize = nullptr;
    decltype(&Pa_Terminate) Terminate = nullptr;
    decltype(&Pa_GetDefaultOutputDevice) GetDefaultOutputDevice = nullptr;
    decltype(&Pa_GetDeviceInfo) GetDeviceInfo = nullptr;
    decltype(&Pa_OpenStream) OpenStream = nullptr;
    decltype(&Pa_StartStream) StartStream = nullptr;
    decltype(&Pa_AbortStream) AbortStream = nullptr;
    decltype(&Pa_CloseStream) CloseStream = nullptr;
    decltype(&Pa_IsStreamActive) IsStreamActive = nullptr;
};

// The file the layer loads: $TOVIK_PORTAUDIO when set and not empty, else the
// library's soname "libportaudio.so.2".
const char* PortAudioLibrary_Path();

// Loads the library and resolves every function above. False, holding
// nothing, when the library cannot be loaded or lacks one of them.
bool PortAudioLibrary_Load(PortAudioLibrary& library);

// Gives the library back (it stays mapped; a new load finds it at once); the
// record is empty afterwards.
void PortAudioLibrary_Unload(PortAudioLibrary& library);

// Routes the diagnostics that ALSA and JACK print on standard error while
// PortAudio probes for devices into handlers that drop them. Both libraries
// are found among the loaded library's dependencies; a PortAudio built
// without one of them simply has nothing to silence there.
void PortAudioLibrary_SilenceDiagnostics(const PortAudioLibrary& library);
