/*
 * Reads and writes the listening settings through one key table, whose member pointers say which
 * field a key fills. Parsing cuts the text into lines, looks up the name before '=', checks the
 * value, then stores it or records a problem and puts the default back. Lines of no known key are
 * collected apart and written after the known ones. Adding a row to the table is enough for the
 * reader, the checker and the writer to handle a new key of an existing type.
 */
#include "contracts/ListeningSettings.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <sstream>

namespace contracts {

namespace {

// Exactly one member pointer is set in a row, the one its type selects; using the other would
// dereference a null member pointer. Row order is the order of writing.
const SettingKey kKeys[] = {
    {"arming_word", SettingType::Word, &ListeningSettings::armingWord, nullptr, 0, 0, 0},
    {"arming_window_s", SettingType::Seconds, nullptr, &ListeningSettings::armingWindowS, 5, 0.5, 600},
    {"stop_word", SettingType::Word, &ListeningSettings::stopWord, nullptr, 0, 0, 0},
    {"sleep_word", SettingType::Word, &ListeningSettings::sleepWord, nullptr, 0, 0, 0},
    {"wake_word", SettingType::Word, &ListeningSettings::wakeWord, nullptr, 0, 0, 0},
};

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

const SettingKey* KeyNamed(std::string_view name)
{
    for (const SettingKey& key : kKeys)
        if (name == key.name)
            return &key;
    return nullptr;
}

std::string Number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string DefaultText(const SettingKey& key)
{
    return key.type == SettingType::Word ? std::string("empty") : Number(key.defaultSeconds);
}

// Expects a value that SettingValueError has passed: the result of from_chars is not looked at.
void SetValue(const SettingKey& key, std::string_view value, ListeningSettings& settings)
{
    if (key.type == SettingType::Word)
        settings.*key.word = std::string(value);
    else
        std::from_chars(value.data(), value.data() + value.size(), settings.*key.seconds);
}

void SetDefault(const SettingKey& key, ListeningSettings& settings)
{
    if (key.type == SettingType::Word)
        (settings.*key.word).clear();
    else
        settings.*key.seconds = key.defaultSeconds;
}

} // namespace

std::span<const SettingKey> ListeningSettingKeys()
{
    return kKeys;
}

std::string SettingValueError(const SettingKey& key, std::string_view value)
{
    if (key.type == SettingType::Word) {
        // An empty word passes, which is how a word is switched off. The cast matters where char
        // is signed: UTF-8 bytes from 0x80 up would be negative and be taken for control
        // characters.
        for (const char c : value)
            if (c == ' ' || c == '\t' || c == '=' || static_cast<unsigned char>(c) < 0x20)
                return "not one word";
        return {};
    }
    double seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // from_chars also accepts "inf" and "nan"; a nan would pass both bound tests below, since its
    // comparisons are false.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || !std::isfinite(seconds))
        return "not a number of seconds";
    // The bounds themselves are allowed: 600 passes for the arming window, 601 gives "out of
    // 0.5..600 s".
    if (seconds < key.minSeconds || seconds > key.maxSeconds)
        return "out of " + Number(key.minSeconds) + ".." + Number(key.maxSeconds) + " s";
    return {};
}

std::string ProblemText(const SettingProblem& problem)
{
    return "line " + std::to_string(problem.line) + ": " + problem.message;
}

ListeningSettings ParseListeningSettings(std::string_view text, std::vector<SettingProblem>& problems)
{
    ListeningSettings settings;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A final '\n' leaves the text empty and ends the loop, so it adds no empty last line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        const SettingKey* key = equals == std::string_view::npos ? nullptr : KeyNamed(Trimmed(line.substr(0, equals)));
        if (key == nullptr) {
            // Kept untrimmed, blank lines included; only the CR is gone.
            settings.otherLines.emplace_back(line);
            continue;
        }
        const std::string_view value = Trimmed(line.substr(equals + 1));
        if (const std::string error = SettingValueError(*key, value); !error.empty()) {
            problems.push_back({number,
                                std::string(key->name) + ": '" + std::string(value) + "' is " + error + " (default "
                                    + DefaultText(*key) + " used)"});
            // Needed when a key is repeated: after a good "arming_window_s=10", a later 700 brings
            // the window back to 5, as the message says.
            SetDefault(*key, settings);
            continue;
        }
        // With two good values for one key, the later one stands.
        SetValue(*key, value, settings);
    }
    return settings;
}

ListeningSettings ReadListeningSettings(std::istream& file, std::vector<SettingProblem>& problems)
{
    const std::string text {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return ParseListeningSettings(text, problems);
}

std::string ListeningSettingsText(const ListeningSettings& settings)
{
    std::string text;
    for (const SettingKey& key : kKeys)
        text += std::string(key.name) + '='
            + (key.type == SettingType::Word ? settings.*key.word : Number(settings.*key.seconds)) + '\n';
    for (const std::string& line : settings.otherLines)
        text += line + '\n';
    return text;
}

} // namespace contracts
