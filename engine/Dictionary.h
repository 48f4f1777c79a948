#pragma once
// Recognition against a dictionary of reference feature files.

#include <cstdio>

// Longest dictionary entry the engine takes (its entry buffer holds 256 bytes).
constexpr size_t kMaxEntryLength = 255;

enum class EntryRead { Entry, End, TooLong, Failed };

// Next whitespace-separated entry of the dictionary into entry (256 bytes).
// An entry longer than 255 characters is skipped to its end (at most as many
// characters as the file holds) and reported. Failed: a read error (errno
// tells which), which is not the dictionary's end.
EntryRead Dictionary_ReadEntry(FILE* dictionary, char* entry);

// Reports a TooLong or Failed read of the dictionary at dictionaryPath (call
// it at once, errno still the read's) and gives the result code that ends
// the run: 1 for an entry too long, 6 for a read error.
int Dictionary_ReportReadProblem(EntryRead read, const char* dictionaryPath);

// Compares the recording's features (the temporary feature file) with every
// entry of the dictionary and writes the best word to "output.txt" in the
// working directory. Returns the result code: -1 recognised (also when the
// temporary feature file cannot be read), 1 nothing recognised or a file
// failed, 6 no dictionary (also one that is not a regular file, or a read
// error in it).
int Dictionary_Match(const char* tempFeaturePath, const char* dictionaryPath);
