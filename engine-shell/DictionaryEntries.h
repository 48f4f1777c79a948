#pragma once
// The dictionary's entries: whitespace-separated paths of reference files,
// read the same way by every engine.

#include <cstddef>
#include <cstdio>

// Longest dictionary entry an engine takes (its entry buffer holds 256 bytes).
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
