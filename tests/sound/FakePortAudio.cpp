// A stand-in for libportaudio.so.2 with the functions the sound layer uses.
#include "tests/sound/FakePortAudio.h"

namespace {

// Plays the audio library with one shared state and no device or thread. The Pa_ functions count
// their calls and move the single stream between open, active and closed, while the FakePortAudio_
// functions let a test preset failures and read the counts. Opening stores the callback, starting
// makes the stream active, and only then does a pull run that callback, on the test's own thread.
struct FakeState {
    FakePortAudioCalls calls;
    FakePortAudioOutput lastOutput;
    PaError initializeResult = paNoError;
    PaError openResult = paNoError;
    bool noOutputDevice = false;
    PaStreamCallback* callback = nullptr;
    void* userData = nullptr;
    bool open = false;
    bool active = false;
};

FakeState state;
int outputToken; // its address is the one stream handle the fake gives out
PaDeviceInfo device {2, "fake output", 0, 0, 2, 0.01, 0.01, 0.1, 0.1, 22050.0};

} // namespace

extern "C" {

void FakePortAudio_Reset()
{
    state = FakeState {};
}
FakePortAudioCalls FakePortAudio_Calls()
{
    return state.calls;
}
void FakePortAudio_SetInitializeResult(PaError result)
{
    state.initializeResult = result;
}
void FakePortAudio_SetNoOutputDevice(bool none)
{
    state.noOutputDevice = none;
}
void FakePortAudio_SetOpenResult(PaError result)
{
    state.openResult = result;
}
FakePortAudioOutput FakePortAudio_LastOutput()
{
    return state.lastOutput;
}

int FakePortAudio_Pull(std::int16_t* samples, unsigned long frameCount)
{
    if (!state.active)
        return -1;
    const int answer = state.callback(nullptr, samples, frameCount, nullptr, 0, state.userData);
    // The stream only stops being active; it stays open, and blocks another open, until
    // Pa_CloseStream.
    if (answer != paContinue)
        state.active = false;
    return answer;
}

PaError Pa_Initialize()
{
    // Counted before the result is given, so failed starts show in the count too.
    ++state.calls.initialize;
    return state.initializeResult;
}

PaError Pa_Terminate()
{
    ++state.calls.terminate;
    return paNoError;
}

PaDeviceIndex Pa_GetDefaultOutputDevice()
{
    // 0 is the one index for which Pa_GetDeviceInfo has an answer.
    return state.noOutputDevice ? paNoDevice : 0;
}

const PaDeviceInfo* Pa_GetDeviceInfo(PaDeviceIndex index)
{
    return index == 0 ? &device : nullptr;
}

PaError Pa_OpenStream(PaStream** stream, const PaStreamParameters* input, const PaStreamParameters* output,
                      double sampleRate, unsigned long, PaStreamFlags, PaStreamCallback* callback, void* userData)
{
    ++state.calls.openStream;
    // A preset failure leaves the handle and the stored stream untouched.
    if (state.openResult != paNoError)
        return state.openResult;
    // Accepts only an output without input, driven by a callback, and one stream at a time: a
    // layer that forgets to close before reopening fails here.
    if (input != nullptr || output == nullptr || callback == nullptr || state.open)
        return paInvalidDevice;
    state.lastOutput = {output->channelCount, output->sampleFormat, sampleRate};
    state.callback = callback;
    state.userData = userData;
    state.open = true;
    *stream = &outputToken;
    return paNoError;
}

PaError Pa_StartStream(PaStream*)
{
    ++state.calls.startStream;
    state.active = true;
    return paNoError;
}

PaError Pa_AbortStream(PaStream*)
{
    ++state.calls.abortStream;
    state.active = false;
    return paNoError;
}

PaError Pa_CloseStream(PaStream*)
{
    ++state.calls.closeStream;
    state.active = false;
    state.open = false;
    return paNoError;
}

PaError Pa_IsStreamActive(PaStream*)
{
    return state.active ? 1 : 0;
}

} // extern "C"
