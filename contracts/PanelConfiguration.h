// The control panel's config.ini: five lines, each ended by CR LF, in the
// system's 8-bit encoding: engine, dictionary, result file, voice-command
// file, port address (hexadecimal digits without prefix); then, written by
// panels that listen continuously, a sixth line ("1" listening, "0" not)
// that older panels never read. The panel reads and
// writes it; the training assistant, the demonstration and the main script
// write it for the panel.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace contracts {

inline constexpr char kPanelConfigurationFileName[] = "config.ini";
inline constexpr char kDefaultPortAddressText[] = "378";
inline constexpr char kListeningTicked[] = "1";
inline constexpr char kListeningCleared[] = "0";

struct PanelConfiguration {
    std::string engine;
    std::string dictionary;
    std::string resultFile; // must be named output.txt: the engine writes that name
    std::string voiceCommands;
    std::string address; // as the panel's address box holds it
    std::optional<std::string> listening; // the sixth line; absent from a file of five
};

// The five lines every file has, in the order of the file.
std::array<const std::string*, 5> ConfigurationLines(const PanelConfiguration& configuration);
std::array<std::string*, 5> ConfigurationLines(PanelConfiguration& configuration);

// True when `line` can stand as one line of the file and read back the same:
// no CR or LF inside, and not beyond the line-length bound.
bool IsConfigurationLine(const std::string& line);

// The file's text: each line then CR LF, the sixth only when there is one
// (the lines as given; see IsConfigurationLine).
std::string PanelConfigurationText(const PanelConfiguration& configuration);

// Reads the lines of an open file (binary mode) into `configuration`, by the
// text conventions' line rules (CR LF, CR or LF). The number of lines read,
// 0 to 6: fewer than five when the file ends first or a line is beyond the
// line-length bound (the lines not read are left as they were); 6 when the
// sixth line is there. Nothing after it is read.
int ReadPanelConfiguration(std::istream& file, PanelConfiguration& configuration);

// The address line's rule: "&H" followed by the text, read as the leading
// number of it (blanks skipped, text after the leading digits ignored) and
// rounded half to even to 16 bits. Text without a leading hexadecimal digit
// reads as 0; nullopt beyond 16 bits.
std::optional<uint16_t> PortAddressOfText(std::string_view text);

// True when the text's first character after blanks is a hexadecimal digit
// (an address typed where a plain 0 would be a slip).
bool StartsWithHexDigit(std::string_view text);

} // namespace contracts
