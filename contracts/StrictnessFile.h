// The vocabulary's strictness: "strictness.txt" in the folder of the
// dictionary and its references, one line holding a whole number from 1
// (accepts the most) to 5 (accepts the least), then CR LF. A folder without
// the file is at the default strictness, so vocabularies made before it are
// read as they always were.
#pragma once

#include <string>

namespace contracts {

inline constexpr char kStrictnessFileName[] = "strictness.txt";
inline constexpr int kMinStrictness = 1;
inline constexpr int kMaxStrictness = 5;
inline constexpr int kDefaultStrictness = 3;

enum class StrictnessRead {
    Read, // the file's strictness
    Absent, // no file: the default strictness
    Invalid, // a file that holds no strictness from 1 to 5: the default
    Unreadable, // a file that cannot be read: the default
};

struct Strictness {
    int level = kDefaultStrictness;
    StrictnessRead read = StrictnessRead::Absent;
};

// The strictness file beside this dictionary (the same folder).
std::string StrictnessPathBeside(const std::string& dictionaryPath);

// Reads the strictness file at path; the default level unless Read.
Strictness ReadStrictnessFile(const std::string& path);

// The file's text for a level (1..5).
std::string StrictnessText(int level);

// Writes the file at path; false when it could not be written.
bool WriteStrictnessFile(const std::string& path, int level);

} // namespace contracts
