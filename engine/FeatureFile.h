#pragma once
// The feature file: "MFCC", frame count, values per frame, then int16
// values (coefficient x 8192), little-endian.

#include <cstdio>

#include "engine/Records.h"

// Fixed-point value of one coefficient: trunc(c x 8192), or -32768 when that
// lies outside int16 or c is infinite or NaN.
int16_t MFCC_ToFixed(float coefficient);

// Writes coefficients 1..12 of every frame to path, which must be (or
// become) a regular file; openFlags are added to the open (O_EXCL,
// O_NOFOLLOW). False (with a message) when the file cannot be created.
bool WavFile_Create_MFCC_File(const s_wSamples* samples, const char* path, int openFlags = 0);

// Reads a feature file from file's position into vector. False (with a
// message) for a bad or short header, a file that holds fewer values than its
// header promises (refused before anything is allocated), frames without
// coefficients, or memory that cannot be obtained.
bool DTW_CreateVector(FILE* file, s_wVector* vector);

// DTW_CreateVector from an open file descriptor, read with read(2) into a
// buffer kept for the whole run: the same checks and messages. The
// dictionary reads its entries this way.
bool DTW_ReadVectorFile(int fd, s_wVector* vector);

// Releases the rows and the row table; an empty vector is left alone. The
// rows and their table are one block (rows[0] does not own it), which the
// next vector read may take again.
void DTW_DeleteVector(s_wVector* vector);
