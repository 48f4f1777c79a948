#include "contracts/PanelConfiguration.h"

#include "desktop-common/TextConventions.h"

namespace contracts {

std::array<const std::string*, 5> ConfigurationLines(const PanelConfiguration& configuration)
{
    return {&configuration.engine, &configuration.dictionary, &configuration.resultFile, &configuration.voiceCommands,
            &configuration.address};
}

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
    if (read == 5 && ReadTextLine(file, line)) {
        configuration.listening = line;
        ++read;
    }
    return read;
}

} // namespace contracts
