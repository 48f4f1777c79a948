/*
 * Plays decoded recordings through PortAudio, with all state in one process-wide record. Opening a
 * stream decodes the whole file into memory; playing it opens an output whose callback copies
 * frames from that memory on PortAudio's thread. The calling thread touches a stream's position
 * only while no output is running, so there is no lock. Init must come before opening or playing,
 * and Close undoes everything in the reverse order of its dependencies.
 */
#include "platform/sound/SoundLayer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sound/PortAudioLibrary.h"
#include "platform/sound/SoundFile.h"

struct SoundStream {
    DecodedSound sound;
    // Read and advanced only by the output callback while the output runs.
    std::size_t nextFrame = 0;
    PaStream* output = nullptr;
};

namespace {

enum class AudioStart { NotTried, Started, Failed };

struct SoundLayerState {
    bool started = false;
    PortAudioLibrary portAudio;
    AudioStart audioStart = AudioStart::NotTried;
    // The callback holds a stream's address, so each stream has its own allocation: growth of the
    // vector moves the pointers, not the streams.
    std::vector<std::unique_ptr<SoundStream>> streams;
};

// Never destroyed: an output callback may still run while the process exits
// without SoundLayer_Close, and must not find its stream freed under it.
SoundLayerState& Layer()
{
    static SoundLayerState& state = *new SoundLayerState;
    return state;
}

// Needs a decoded stream, whose channel count is above zero: 20000 stereo samples make 10000
// frames.
std::size_t FrameCount(const SoundStream& stream)
{
    return stream.sound.samples.size() / static_cast<std::size_t>(stream.sound.channels);
}

// PortAudio's output callback: copies the next frames, then silence after the
// last one, and ends the output once everything has been handed over.
int FillOutput(const void*, void* output, unsigned long frameCount, const PaStreamCallbackTimeInfo*,
               PaStreamCallbackFlags, void* userData)
{
    auto& stream = *static_cast<SoundStream*>(userData);
    const auto channels = static_cast<std::size_t>(stream.sound.channels);
    // The position never passes the frame count, so this unsigned subtraction cannot wrap.
    const std::size_t remaining = FrameCount(stream) - stream.nextFrame;
    const std::size_t copied = std::min<std::size_t>(frameCount, remaining);
    auto* samples = static_cast<std::int16_t*>(output);
    std::memcpy(samples, stream.sound.samples.data() + stream.nextFrame * channels,
                copied * channels * sizeof(std::int16_t));
    // With 10000 frames and buffers of 512, the 20th call starts at frame 9728, copies the last
    // 272 frames, fills 240 with silence and returns paComplete.
    std::fill(samples + copied * channels, samples + frameCount * channels, std::int16_t {0});
    stream.nextFrame += copied;
    return stream.nextFrame < FrameCount(stream) ? paContinue : paComplete;
}

// The deferred start of the audio library: once, at the first play.
bool AudioLibraryStarted(SoundLayerState& layer)
{
    // A failed start is remembered, so later plays fail at once instead of scanning again, until
    // the layer is closed and started anew.
    if (layer.audioStart == AudioStart::NotTried) {
        // The handlers must be in place before Initialize, since its device scan is what makes
        // ALSA and JACK print.
        PortAudioLibrary_SilenceDiagnostics(layer.portAudio);
        layer.audioStart = layer.portAudio.Initialize() == paNoError ? AudioStart::Started : AudioStart::Failed;
    }
    return layer.audioStart == AudioStart::Started;
}

void CloseOutput(const PortAudioLibrary& portAudio, SoundStream& stream)
{
    if (stream.output == nullptr)
        return;
    // Abort drops the buffers still waiting, where a normal stop would play them out. Once the
    // output is closed the callback no longer runs, so the stream may be rewound or freed.
    portAudio.AbortStream(stream.output);
    portAudio.CloseStream(stream.output);
    stream.output = nullptr;
}

// Opens and starts an output on the default device in the recording's own
// format; false, with no output held, when the device is missing or refuses.
bool StartOutput(const PortAudioLibrary& portAudio, SoundStream& stream)
{
    const PaDeviceIndex device = portAudio.GetDefaultOutputDevice();
    if (device == paNoDevice)
        return false;
    const PaDeviceInfo* deviceInfo = portAudio.GetDeviceInfo(device);
    if (deviceInfo == nullptr)
        return false;
    PaStreamParameters parameters {};
    parameters.device = device;
    parameters.channelCount = stream.sound.channels;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = deviceInfo->defaultHighOutputLatency;
    // Rewound before the output opens, because from its start on the callback owns the position.
    stream.nextFrame = 0;
    PaStream* output = nullptr;
    if (portAudio.OpenStream(&output, nullptr, &parameters, stream.sound.sampleRate, paFramesPerBufferUnspecified,
                             paNoFlag, FillOutput, &stream)
        != paNoError)
        return false;
    // Stored before the start so that CloseOutput can release the output if starting fails.
    stream.output = output;
    if (portAudio.StartStream(output) != paNoError) {
        CloseOutput(portAudio, stream);
        return false;
    }
    return true;
}

} // namespace

bool SoundLayer_Init(int, int, unsigned)
{
    SoundLayerState& layer = Layer();
    if (layer.started)
        return true;
    if (!PortAudioLibrary_Load(layer.portAudio))
        return false;
    layer.started = true;
    layer.audioStart = AudioStart::NotTried;
    return true;
}

void SoundLayer_Close()
{
    SoundLayerState& layer = Layer();
    if (!layer.started)
        return;
    // Outputs go first, as their callbacks read the samples freed just after. PortAudio's
    // functions are needed until Terminate, so its library is given back only then.
    for (auto& stream : layer.streams)
        CloseOutput(layer.portAudio, *stream);
    layer.streams.clear();
    // PortAudio wants Terminate only after an Initialize that succeeded.
    if (layer.audioStart == AudioStart::Started)
        layer.portAudio.Terminate();
    layer.audioStart = AudioStart::NotTried;
    PortAudioLibrary_Unload(layer.portAudio);
    SoundFile_Unload();
    layer.started = false;
}

SoundStream* SoundLayer_StreamOpen(const char* path, unsigned, int, int)
{
    SoundLayerState& layer = Layer();
    if (!layer.started)
        return nullptr;
    auto stream = std::make_unique<SoundStream>();
    if (!SoundFile_Decode(path, stream->sound))
        return nullptr;
    layer.streams.push_back(std::move(stream));
    return layer.streams.back().get();
}

int SoundLayer_StreamPlay(int, SoundStream* stream)
{
    SoundLayerState& layer = Layer();
    if (!layer.started || stream == nullptr)
        return -1;
    // An earlier run is ended even if the new one then fails. An empty recording gives -1 without
    // starting the audio library.
    CloseOutput(layer.portAudio, *stream);
    if (FrameCount(*stream) == 0 || !AudioLibraryStarted(layer))
        return -1;
    return StartOutput(layer.portAudio, *stream) ? 0 : -1;
}

bool SoundLayer_StreamStop(SoundStream* stream)
{
    if (stream == nullptr)
        return false;
    CloseOutput(Layer().portAudio, *stream);
    return true;
}

bool SoundLayer_StreamIsPlaying(SoundStream* stream)
{
    if (stream == nullptr || stream->output == nullptr)
        return false;
    // IsStreamActive gives 1 while playing, 0 when finished and a negative code on error, so an
    // error counts as not playing. A finished output stays open until the next play, stop or
    // close.
    return Layer().portAudio.IsStreamActive(stream->output) == 1;
}
