#include "Module1.h"

#include <dirent.h>
#include <sys/stat.h>

bool MatchesWildcards(const std::string& name, const std::string& pattern)
{
    // Greedy matching with one backtrack point: the last star seen.
    size_t n = 0, p = 0;
    size_t starPattern = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::string::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool FileExists(const std::string& path)
{
    if (path.empty())
        return false;
    const size_t slash = path.rfind('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf.find_first_of("*?") == std::string::npos) {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0;
    }
    // Wildcards stand only in the last element, as in a directory search.
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(listing)) {
        if (MatchesWildcards(entry->d_name, leaf)) {
            found = true;
            break;
        }
    }
    closedir(listing);
    return found;
}
