// A library that claims to be PortAudio but lacks most of its functions.
#include <portaudio.h>

extern "C" PaError Pa_Initialize()
{
    return paNoError;
}
