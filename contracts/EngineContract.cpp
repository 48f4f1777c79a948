#include "contracts/EngineContract.h"

#include <charconv>
#include <cstdio>

namespace contracts {

namespace {

constexpr std::string_view kComparisonPrefix = "Resultat DTW: ";
constexpr std::string_view kDictionaryPrefix = "Fichier ";
constexpr std::string_view kDictionarySeparator = ": Resultat DTW: ";
constexpr std::string_view kRecognizedPrefix = "File recognized: ";

// The engines print every distance with five decimals ("%0.5f").
std::string Figure(double distance)
{
    char text[64];
    std::snprintf(text, sizeof text, "%0.5f", distance);
    return text;
}

// The figure as the whole of `text` (no blank, nothing after it).
std::optional<double> ParseFigure(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool IsBlankFree(std::string_view text)
{
    return !text.empty() && text.find_first_of(" \t\r\n\v\f") == std::string_view::npos;
}

} // namespace

std::string ComparisonLine(double distance)
{
    return std::string(kComparisonPrefix) + Figure(distance);
}

std::string DictionaryLine(std::string_view entry, double distance)
{
    return std::string(kDictionaryPrefix) + std::string(entry) + std::string(kDictionarySeparator) + Figure(distance);
}

std::string RecognizedLine(std::string_view word, double distance)
{
    return std::string(kRecognizedPrefix) + "'" + std::string(word) + "' - DTW value: " + Figure(distance);
}

std::optional<double> ParseComparisonLine(std::string_view line)
{
    if (!line.starts_with(kComparisonPrefix))
        return std::nullopt;
    const std::string_view figure = line.substr(kComparisonPrefix.size());
    if (!IsBlankFree(figure))
        return std::nullopt;
    return ParseFigure(figure);
}

std::optional<DictionaryDistance> ParseDictionaryLine(std::string_view line)
{
    if (!line.starts_with(kDictionaryPrefix))
        return std::nullopt;
    // An entry's path may itself hold the separator: the figure is after the last one.
    const size_t separator = line.rfind(kDictionarySeparator);
    if (separator == std::string_view::npos || separator < kDictionaryPrefix.size())
        return std::nullopt;
    const std::string_view figure = line.substr(separator + kDictionarySeparator.size());
    if (!IsBlankFree(figure))
        return std::nullopt;
    return DictionaryDistance {std::string(line.substr(kDictionaryPrefix.size(), separator - kDictionaryPrefix.size())),
                               ParseFigure(figure)};
}

bool IsRecognitionLine(std::string_view line)
{
    return line.starts_with(kDictionaryPrefix) || line.starts_with(kRecognizedPrefix) || line == kNotRecognizedLine;
}

} // namespace contracts
