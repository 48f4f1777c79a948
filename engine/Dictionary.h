#pragma once
// Recognition against a dictionary of reference feature files.

#include <cstdio>

// Longest dictionary entry the engine takes (its entry buffer holds 256 bytes).
constexpr size_t kMaxEntryLength = 255;

enum class EntryRead { Entry, End, TooLong };

// Next whitespace-separated entry of the dictionary into entry (256 bytes).
// An entry longer than 255 characters is skipped to its end and reported.
EntryRead Dictionary_ReadEntry(FILE* dictionary, char* entry);

// Compares the recording's features (the temporary feature file) with every
// entry of the dictionary and writes the best word to "output.txt" in the
// working directory. Returns the result code: -1 recognised (also when the
// temporary feature file cannot be read), 1 nothing recognised or a file
// failed, 6 no dictionary.
int Dictionary_Match(const char* tempFeaturePath, const char* dictionaryPath);
