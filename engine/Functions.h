#pragma once
// Mel scale, the periodic Hamming weight and the word of a path.

float FrequencyToMel(float f);
float MelToFrequency(float m);

// Hamming weight of position a in a window of period b (periodic: divisor b).
float WindowPonder(unsigned long a, unsigned long b);

// Writes into name (at least 256 bytes) the file name of path without its
// directory and without anything from its leftmost dot on. Both '/' and '\'
// separate directories. At most 255 characters are written, then a NUL.
void GetFileName(const char* path, char* name);
