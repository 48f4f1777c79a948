#pragma once
// The voice-command file: lines of a word, one separator character and a
// value text. The first line whose first N characters equal the recognised
// word of N characters (letter case aside, by the user's locale) wins.
// Characters are those of the system's encoding (UTF-8 on Linux): "été" is
// three characters, and a separator such as a no-break space is one.

#include "contracts/VoiceCommandFile.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace panel {

// The value text of the first matching line: the characters after the word
// and its one separator (empty when the line holds the word alone or the
// word and its separator). nullopt when no line matches; the stream is
// then left failed when a line could not be read (longer than the
// line-length bound).
std::optional<std::string> FindVoiceCommandValue(std::istream& file, const std::string& word);

// The value a value text writes: contracts::VoiceCommandValue.
using contracts::VoiceCommandValue;

} // namespace panel
