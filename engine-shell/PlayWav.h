#pragma once
// Playback of a recording from the console (option -p).

// Plays the recording once, in the background, until the user answers on
// standard input; true once it has been played and halted, false when the
// sound layer cannot open the file.
bool PlayWav_Read(const char* path);
