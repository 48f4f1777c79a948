/*
 * Turns the panel's configuration into lines of text and back, and reads its port address. Writer
 * and reader both walk the five fields through ConfigurationLines, so the file's order is set
 * there. The optional sixth line is handled apart, after those five.
 */
#include "contracts/PanelConfiguration.h"

#include <cctype>

#include "desktop-common/TextConventions.h"

namespace contracts {

std::array<const std::string*, 5> ConfigurationLines(const PanelConfiguration& configuration)
{
    return {&configuration.engine, &configuration.dictionary, &configuration.resultFile, &configuration.voiceCommands,
            &configuration.address};
}

// Must list the fields in the same order as the const overload, or a saved file would read back
// into the wrong fields. The pointers go into the caller's object and last only as long as it
// does.
std::array<std::string*, 5> ConfigurationLines(PanelConfiguration& configuration)
{
    return {&configuration.engine, &configuration.dictionary, &configuration.resultFile, &configuration.voiceCommands,
            &configuration.address};
}

bool IsConfigurationLine(const std::string& line)
{
    return line.find_first_of("\r\n") == std::string::npos && line.size() <= kMaxTextLineLength;
}

std::string PanelConfigurationText(const PanelConfiguration& configuration)
{
    std::string text;
    for (const std::string* line : ConfigurationLines(configuration))
        text += *line + "\r\n";
    if (configuration.listening)
        text += *configuration.listening + "\r\n";
    return text;
}

int ReadPanelConfiguration(std::istream& file, PanelConfiguration& configuration)
{
    int read = 0;
    std::string line;
    for (std::string* target : ConfigurationLines(configuration)) {
        if (!ReadTextLine(file, line))
            break;
        *target = line;
        ++read;
    }
    // Tried only after five full lines, so a short file never sets the listening line.
    if (read == 5 && ReadTextLine(file, line)) {
        configuration.listening = line;
        ++read;
    }
    return read;
}

std::optional<uint16_t> PortAddressOfText(std::string_view text)
{
    const std::optional<double> number = ParseLeadingNumber("&H" + std::string(text));
    if (!number)
        return std::nullopt;
    const std::optional<int32_t> address = RoundHalfEven(*number, 16);
    if (!address)
        return std::nullopt;
    return static_cast<uint16_t>(*address);
}

bool StartsWithHexDigit(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    // isxdigit needs a value in unsigned char's range, hence the cast.
    return first != std::string_view::npos && std::isxdigit(static_cast<unsigned char>(text[first])) != 0;
}

} // namespace contracts
