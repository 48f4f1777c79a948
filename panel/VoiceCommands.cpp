#include "VoiceCommands.h"

#include "TextConventions.h"

#include <QString>

namespace {

// Both sides upper-cased by the case rules of the 8-bit code page.
bool SameWordIgnoringCase(const std::string& lineStart, const std::string& word)
{
    return QString::fromLatin1(lineStart.data(), static_cast<qsizetype>(lineStart.size())).toUpper()
        == QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size())).toUpper();
}

} // namespace

std::optional<std::string> FindVoiceCommandValue(std::istream& file, const std::string& word)
{
    const std::size_t n = word.size();
    std::string line;
    while (!AtEndOfText(file)) {
        if (!ReadTextLine(file, line))
            return std::nullopt; // a line beyond the line-length bound: the file is unreadable
        if (n == 0 || line.size() < n || !SameWordIgnoringCase(line.substr(0, n), word))
            continue;
        // One separator character is skipped unread.
        return line.size() > n + 1 ? line.substr(n + 1) : std::string();
    }
    return std::nullopt;
}

std::optional<int32_t> VoiceCommandValue(const std::string& valueText)
{
    const std::optional<double> number = ParseLeadingNumber(valueText);
    if (!number)
        return std::nullopt;
    return RoundHalfEven(*number, 32);
}
