// The panel's shared routines.
#pragma once

#include <string>

// True when a directory search finds anything for `path`: an existing file
// or directory (a dangling symbolic link counts, as its entry exists), or,
// when the last path element holds the wildcards * or ?, any entry of its
// directory matching it. An empty path gives false.
bool FileExists(const std::string& path);

// True when `name` matches `pattern`, where * stands for any run of
// characters and ? for one character; everything else matches itself.
bool MatchesWildcards(const std::string& name, const std::string& pattern);
