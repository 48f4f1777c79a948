/*
 * Finds the bare name by walking back from the end of the path to the last separator.
 */
#include "engine-shell/FileName.h"

#include <cstring>

void GetFileName(const char* path, char* name)
{
    constexpr size_t kNameCapacity = 255;
    const size_t length = std::strlen(path);
    size_t start = 0;
    size_t end = length;
    for (size_t pos = length; pos-- > 0;) {
        const char c = path[pos];
        if (c == '/' || c == '\\') {
            start = pos + 1;
            break;
        }
        // For "a.b/word.x.wav", end settles on the dot after "word"; the dot in "a.b" is never
        // reached.
        if (c == '.')
            end = pos; // the leftmost dot of the file name wins
    }
    size_t count = end - start;
    if (count > kNameCapacity)
        count = kNameCapacity;
    std::memcpy(name, path + start, count);
    name[count] = '\0';
}
