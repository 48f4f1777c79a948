/*
 * Joins a word and its value text into a file line, splits such a line again, and converts the
 * value text to an integer.
 */
#include "contracts/VoiceCommandFile.h"

#include "desktop-common/TextConventions.h"

namespace contracts {

std::string VoiceCommandLine(std::string_view word, std::string_view valueText)
{
    return std::string(word) + kVoiceCommandSeparator + std::string(valueText) + "\r\n";
}

VoiceCommandEntry SplitVoiceCommandLine(std::string_view line)
{
    const size_t separator = line.find_first_of(" \t");
    if (separator == std::string_view::npos)
        return {std::string(line), {}};
    // Only one separator is dropped: "up  12" keeps " 12", whose blank ParseLeadingNumber skips.
    return {std::string(line.substr(0, separator)), std::string(line.substr(separator + 1))};
}

std::optional<int32_t> VoiceCommandValue(const std::string& valueText)
{
    const std::optional<double> number = ParseLeadingNumber(valueText);
    if (!number)
        return std::nullopt;
    // 2.5 gives 2 and 3.5 gives 4.
    return RoundHalfEven(*number, 32);
}

} // namespace contracts
