// Placeholder until the PortAudio implementation lands: starts, plays nothing.
#include "SoundLayer.h"
bool SoundLayer_Init(int, int, unsigned) { return true; }
void SoundLayer_Close() {}
SoundStream* SoundLayer_StreamOpen(const char*, unsigned, int, int) { return nullptr; }
int SoundLayer_StreamPlay(int, SoundStream*) { return -1; }
bool SoundLayer_StreamStop(SoundStream*) { return false; }
