/*
 * Formats the engines' output lines and parses them back, with both directions built on the same
 * prefix constants so that they cannot drift apart. Formatting sends each distance through one
 * five-decimal helper. Parsing checks the prefix, cuts views out of the line without copying, and
 * turns figures into numbers only when the whole text is one. A parser answers nullopt rather than
 * a partly filled result, except that a dictionary line with a bad figure still yields its entry.
 */
#include "contracts/EngineContract.h"

#include <charconv>
#include <cstdio>
#include <utility>

namespace contracts {

namespace {

constexpr std::string_view kComparisonPrefix = "Resultat DTW: ";
constexpr std::string_view kDictionaryPrefix = "Fichier ";
constexpr std::string_view kDictionarySeparator = ": Resultat DTW: ";
constexpr std::string_view kRecognizedPrefix = "File recognized: ";
constexpr std::string_view kDecisionPrefix = "Decision: ";
constexpr std::string_view kAccepted = "accepted";
constexpr std::string_view kRefused = "refused";

// The engines print every distance with five decimals ("%0.5f").
std::string Figure(double distance)
{
    // Rounds to five decimals, so 0.123456 becomes "0.12346"; what is parsed back is the rounded
    // value.
    char text[64];
    std::snprintf(text, sizeof text, "%0.5f", distance);
    return text;
}

// The figure as the whole of `text` (no blank, nothing after it).
std::optional<double> ParseFigure(std::string_view text)
{
    double value = 0;
    // from_chars ignores the locale and skips no leading blank. It stops at the first character it
    // cannot use, so the end test is what refuses "0.5x".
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

std::string DecisionLine(const EngineDecision& decision)
{
    // A word "oui" at 0.2, with no other word and a threshold of 0.5, gives "Decision: word=oui
    // distance=0.20000 threshold=0.50000 decision=accepted". Each optional part ends with its own
    // blank, so the verdict can follow directly whichever parts are there.
    std::string line(kDecisionPrefix);
    if (!decision.word.empty()) {
        line += "word=" + decision.word + " distance=" + Figure(decision.distance) + " ";
        if (!decision.otherWord.empty())
            line += "other=" + decision.otherWord + " other_distance=" + Figure(decision.otherDistance) + " ";
        line += "threshold=" + Figure(decision.threshold) + " ";
    }
    return line + "decision=" + std::string(decision.accepted ? kAccepted : kRefused);
}

std::optional<EngineDecision> ParseDecisionLine(std::string_view line)
{
    // The loop below would not notice one trailing blank, since the rest after it is empty, so it
    // is refused here.
    if (!line.starts_with(kDecisionPrefix) || line.ends_with(' '))
        return std::nullopt;
    std::string_view rest = line.substr(kDecisionPrefix.size());
    std::optional<std::string_view> word, distance, other, otherDistance, threshold, verdict;
    // Ties each key to the local it fills. Fields are matched by key, not by position, so their
    // order in the line is free.
    const std::pair<std::string_view, std::optional<std::string_view>*> fields[] = {
        {"word", &word},           {"distance", &distance}, {"other", &other}, {"other_distance", &otherDistance},
        {"threshold", &threshold}, {"decision", &verdict}};
    while (!rest.empty()) {
        const size_t blank = rest.find(' ');
        const std::string_view field = rest.substr(0, blank);
        rest = blank == std::string_view::npos ? std::string_view {} : rest.substr(blank + 1);
        // Splits at the first '=', so a value may itself hold one. Two blanks in a row give an
        // empty field, which has no '=' and refuses the line.
        const size_t equals = field.find('=');
        if (equals == std::string_view::npos || !IsBlankFree(field.substr(equals + 1)))
            return std::nullopt;
        bool known = false;
        for (const auto& [key, value] : fields) {
            if (field.substr(0, equals) != key)
                continue;
            // A repeated key refuses the line instead of letting the last value win.
            if (value->has_value())
                return std::nullopt;
            *value = field.substr(equals + 1);
            known = true;
        }
        if (!known)
            return std::nullopt;
    }
    if (!verdict || (*verdict != kAccepted && *verdict != kRefused))
        return std::nullopt;
    EngineDecision decision;
    decision.accepted = *verdict == kAccepted;
    // Without a word, the verdict must stand alone: any distance or threshold beside it refuses
    // the line.
    if (!word)
        return distance || other || otherDistance || threshold ? std::nullopt : std::optional(decision);
    const std::optional<double> best = distance ? ParseFigure(*distance) : std::nullopt;
    const std::optional<double> limit = threshold ? ParseFigure(*threshold) : std::nullopt;
    // The other word and its distance come together or not at all; the best distance and the
    // threshold are required.
    if (!best || !limit || other.has_value() != otherDistance.has_value())
        return std::nullopt;
    decision.word = std::string(*word);
    decision.distance = *best;
    decision.threshold = *limit;
    if (other) {
        const std::optional<double> next = ParseFigure(*otherDistance);
        if (!next)
            return std::nullopt;
        decision.otherWord = std::string(*other);
        decision.otherDistance = *next;
    }
    return decision;
}

std::optional<double> ParseComparisonLine(std::string_view line)
{
    if (!line.starts_with(kComparisonPrefix))
        return std::nullopt;
    const std::string_view figure = line.substr(kComparisonPrefix.size());
    // An empty or blank-holding figure is refused before any number is read.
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
    // Keeps the entry's length, computed below by subtraction, from wrapping under zero.
    if (separator == std::string_view::npos || separator < kDictionaryPrefix.size())
        return std::nullopt;
    const std::string_view figure = line.substr(separator + kDictionarySeparator.size());
    if (!IsBlankFree(figure))
        return std::nullopt;
    // "Fichier a: Resultat DTW: x" still returns the entry "a", with no distance, so a caller can
    // tell a bad figure from a line of another kind.
    return DictionaryDistance {std::string(line.substr(kDictionaryPrefix.size(), separator - kDictionaryPrefix.size())),
                               ParseFigure(figure)};
}

// The decision line answers false here, as it starts with none of these texts.
bool IsRecognitionLine(std::string_view line)
{
    return line.starts_with(kDictionaryPrefix) || line.starts_with(kRecognizedPrefix) || line == kNotRecognizedLine;
}

} // namespace contracts
