#pragma once
// Recognition against a dictionary of reference feature files.

// Compares the recording's features (the temporary feature file) with every
// entry of the dictionary and writes the best word to "output.txt" in the
// working directory. Returns the result code: -1 recognised (also when the
// temporary feature file cannot be read), 1 nothing recognised or a file
// failed, 6 no dictionary (also one that is not a regular file, or a read
// error in it).
int Dictionary_Match(const char* tempFeaturePath, const char* dictionaryPath);
