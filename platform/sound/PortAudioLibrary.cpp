#include "platform/sound/PortAudioLibrary.h"

#include <cstdlib>

#include "platform/sound/SharedLibrary.h"

namespace {

constexpr const char* portAudioSoname = "libportaudio.so.2";

// The handler types of ALSA (snd_lib_error_set_handler) and of JACK
// (jack_set_error_function, jack_set_info_function), as their C headers
// declare them.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* format, ...);
using AlsaSetErrorHandler = int(AlsaErrorHandler);
using JackMessageHandler = void (*)(const char* message);
using JackSetMessageFunction = void(JackMessageHandler);

void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) { }

void DropJackMessage(const char*) { }

bool ResolveAll(PortAudioLibrary& library)
{
    void* handle = library.handle;
    return SharedLibrary_Resolve(handle, "Pa_Initialize", library.Initialize)
        && SharedLibrary_Resolve(handle, "Pa_Terminate", library.Terminate)
        && SharedLibrary_Resolve(handle, "Pa_GetDefaultOutputDevice", library.GetDefaultOutputDevice)
        && SharedLibrary_Resolve(handle, "Pa_GetDeviceInfo", library.GetDeviceInfo)
        && SharedLibrary_Resolve(handle, "Pa_OpenStream", library.OpenStream)
        && SharedLibrary_Resolve(handle, "Pa_StartStream", library.StartStream)
        && SharedLibrary_Resolve(handle, "Pa_AbortStream", library.AbortStream)
        && SharedLibrary_Resolve(handle, "Pa_CloseStream", library.CloseStream)
        && SharedLibrary_Resolve(handle, "Pa_IsStreamActive", library.IsStreamActive);
}

} // namespace

const char* PortAudioLibrary_Path()
{
    const char* fromEnvironment = std::getenv("TOVIK_PORTAUDIO");
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0')
        return fromEnvironment;
    return portAudioSoname;
}

bool PortAudioLibrary_Load(PortAudioLibrary& library)
{
    library = PortAudioLibrary {};
    // Never unmapped once loaded: JACK's client library takes thread-specific
    // keys at load and does not give them back at unload, so a process that
    // starts and closes the layer often would run out of them.
    // Bound lazily: binding every function of the audio stack at load costs
    // about 0.2-0.5 ms per process. A function the layer calls that the
    // library lacks is still found here, as each is looked up by name right
    // after; only a function that the library's own dependencies lack would
    // now show at its first call instead of at load, which the versioned
    // dependencies of installed packages rule out.
    library.handle = dlopen(PortAudioLibrary_Path(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (library.handle == nullptr)
        return false;
    if (!ResolveAll(library)) {
        PortAudioLibrary_Unload(library);
        return false;
    }
    return true;
}

void PortAudioLibrary_Unload(PortAudioLibrary& library)
{
    if (library.handle != nullptr)
        dlclose(library.handle);
    library = PortAudioLibrary {};
}

void PortAudioLibrary_SilenceDiagnostics(const PortAudioLibrary& library)
{
    AlsaSetErrorHandler* setAlsaHandler = nullptr;
    if (SharedLibrary_Resolve(library.handle, "snd_lib_error_set_handler", setAlsaHandler))
        setAlsaHandler(DropAlsaMessage);

    JackSetMessageFunction* setJackFunction = nullptr;
    if (SharedLibrary_Resolve(library.handle, "jack_set_error_function", setJackFunction))
        setJackFunction(DropJackMessage);
    if (SharedLibrary_Resolve(library.handle, "jack_set_info_function", setJackFunction))
        setJackFunction(DropJackMessage);
}
