/*
 * Sorts the arguments after the program name into option flags and up to two paths, in one pass
 * from left to right. Both paths must be null on entry, since a null pointer marks a free slot.
 */
#include "engine-shell/CommandLine.h"

#include <cstdio>
#include <cstring>

namespace {

// Sets the flag of an option word seen for the first time.
bool TakeOption(const char* argument, s_wOptions& options)
{
    bool* flag = nullptr;
    if (std::strcmp(argument, "-p") == 0)
        flag = &options.play;
    else if (std::strcmp(argument, "-s") == 0)
        flag = &options.make;
    else if (std::strcmp(argument, "-c") == 0)
        flag = &options.compare;
    else if (std::strcmp(argument, "-d") == 0)
        flag = &options.dictionary;
    // An option word already taken goes on to the paths: "-p -p a.wav" gives play, path1 "-p" and
    // path2 "a.wav".
    if (flag == nullptr || *flag)
        return false;
    *flag = true;
    return true;
}

} // namespace

bool CommandLine_Parse(int argc, char** argv, s_wOptions& options, const char*& path1, const char*& path2)
{
    for (int i = 1; i < argc; ++i) {
        if (TakeOption(argv[i], options))
            continue;
        if (path1 == nullptr) {
            path1 = argv[i];
        } else if (path2 == nullptr) {
            path2 = argv[i];
        } else {
            std::printf("Error: Incorrect argument.\n");
            return false;
        }
    }
    return true;
}
