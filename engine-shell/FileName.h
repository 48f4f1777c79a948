#pragma once
// The file-name rule: the word a reference's path stands for.

// Writes into name (at least 256 bytes) the file name of path without its
// directory and without anything from its leftmost dot on. Both '/' and '\'
// separate directories. At most 255 characters are written, then a NUL.
void GetFileName(const char* path, char* name);
