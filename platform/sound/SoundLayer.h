#pragma once
// The engine's sound layer: what the driver and the playback need of a sound
// library (start, open a recording as a stream, play it in the background,
// stop, close), over PortAudio.

struct SoundStream;

// Starts the sound layer. True when the audio library can start, also on a
// machine without any sound card. Cheap: device work waits for the first play.
bool SoundLayer_Init(int mixRate, int maxChannels, unsigned flags);

// Releases everything the layer holds, streams included.
void SoundLayer_Close();

// Opens a recording as a stream; null when the file cannot be opened as audio.
// mode 1 plays once (no loop); offset and length 0 take the whole file.
SoundStream* SoundLayer_StreamOpen(const char* path, unsigned mode, int offset, int length);

// Starts playing in the background on any free channel (-1) and returns at
// once; plays nothing, silently, where there is no output device.
int SoundLayer_StreamPlay(int channel, SoundStream* stream);

// Stops the sound of a stream.
bool SoundLayer_StreamStop(SoundStream* stream);
