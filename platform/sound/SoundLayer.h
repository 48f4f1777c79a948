#pragma once
// The engine's sound layer: what the driver and the playback need of a sound
// library (start, open a recording as a stream, play it in the background,
// stop, close), over PortAudio.
//
// Start-up is cheap: SoundLayer_Init only loads PortAudio (dlopen of
// $TOVIK_PORTAUDIO, else "libportaudio.so.2") and resolves its functions.
// PortAudio's own start (Pa_Initialize and its device scan) waits for the
// first play. Nothing of the audio stack's diagnostics (ALSA, JACK) reaches
// the process's standard output or error.
//
// One thread calls the layer; the sound itself plays on PortAudio's thread.

struct SoundStream;

// Starts the sound layer. True when the audio library can be loaded and has
// every function the layer needs, also on a machine without any sound card.
// The mix rate, channel count and flags are accepted for the caller's sake:
// each stream plays at its own recording's rate, on its own output stream.
// Starting an already started layer changes nothing and gives true.
bool SoundLayer_Init(int mixRate, int maxChannels, unsigned flags);

// Stops every stream, releases them and the audio library. Streams opened
// before are invalid afterwards. Doing it twice, or without a start, is harmless.
void SoundLayer_Close();

// Opens a recording as a stream; null when the layer is not started or the
// file cannot be opened as audio. The whole recording is decoded here.
// mode 1 plays once (no loop; other modes play once too); offset and length
// 0 take the whole file (other values are not used). The layer owns the
// stream until SoundLayer_Close.
SoundStream* SoundLayer_StreamOpen(const char* path, unsigned mode, int offset, int length);

// Starts playing from the beginning in the background and returns at once
// (a stream already playing starts over). The first play starts the audio
// library itself. The result is the channel used (0), or -1 when nothing
// plays: no stream, no output device, or an output that refuses the
// recording's format. Nothing is printed in any case.
int SoundLayer_StreamPlay(int channel, SoundStream* stream);

// Stops the sound of a stream at once (nothing drains); the stream can be
// played again. False only for a null stream.
bool SoundLayer_StreamStop(SoundStream* stream);

// True while the stream's sound is still going to the output device: from a
// successful play until its last frame has been played or it is stopped.
bool SoundLayer_StreamIsPlaying(SoundStream* stream);
