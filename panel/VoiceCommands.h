#pragma once
// The voice-command file: lines of a word, one separator character and a
// value text. The first line whose first N characters equal the recognised
// word of N characters (letter case aside, by the user's locale) wins.
// Characters are those of the system's encoding (UTF-8 on Linux): "été" is
// three characters, and a separator such as a no-break space is one.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

// The value text of the first matching line: the characters after the word
// and its one separator (empty when the line holds the word alone or the
// word and its separator). nullopt when no line matches; the stream is
// then left failed when a line could not be read (longer than the
// line-length bound).
std::optional<std::string> FindVoiceCommandValue(std::istream& file, const std::string& word);

// The value a value text writes: its leading number as a 32-bit integer,
// halves to the even neighbour; nullopt when it does not fit 32 bits.
std::optional<int32_t> VoiceCommandValue(const std::string& valueText);
