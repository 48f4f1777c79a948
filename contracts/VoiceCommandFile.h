// The voice-command file the panel reads after each recognition: lines of a
// word, one separator character and a value text, each line ended by CR LF,
// in the system's 8-bit encoding. The panel takes the first line whose first
// N characters are the recognised word of N characters (its lookup is in
// panel/VoiceCommands.h, by the user's locale case rules); the value text's
// leading number is the byte it writes. The training assistant writes the
// file and reads it back into its table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace contracts {

inline constexpr char kVoiceCommandSeparator = ' ';

// One line as the training assistant writes it: word, one blank, value text, CR LF.
std::string VoiceCommandLine(std::string_view word, std::string_view valueText);

struct VoiceCommandEntry {
    std::string word; // up to the first blank or tab
    std::string valueText; // after that one separator; empty without one
};

// A line (without its end) as a table of words reads it.
VoiceCommandEntry SplitVoiceCommandLine(std::string_view line);

// The value a value text writes: its leading number as a 32-bit integer,
// halves to the even neighbour; nullopt when it does not fit 32 bits.
std::optional<int32_t> VoiceCommandValue(const std::string& valueText);

} // namespace contracts
