#pragma once
// Mel scale and the periodic Hamming weight.

float FrequencyToMel(float f);
float MelToFrequency(float m);

// Hamming weight of position a in a window of period b (periodic: divisor b).
float WindowPonder(unsigned long a, unsigned long b);
