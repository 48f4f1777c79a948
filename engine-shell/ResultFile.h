#pragma once
// The result file "output.txt" in the working folder: the recognised word,
// or nothing. Opened before the verdict is printed, so that a result file
// that cannot be written is reported instead of a verdict; rewritten in
// place (same bytes, then cut to length); refused when it is not a regular
// file.

#include <string>

// The result file open for writing, or -1 once "Error: Impossible to create
// the result file." and the system's reason have been printed.
int ResultFile_Open();

// Writes word into the open result file and closes it. False once "Error:
// Impossible to write the result file." and the system's reason (the
// write's, else the close's) have been printed.
bool ResultFile_Write(int result, const std::string& word);
