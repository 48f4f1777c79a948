// listening.ini: the hands-free listening's words, beside config.ini, read
// by the panel and marlo-listen, written by the panel. One "key=value" a
// line (UTF-8, LF or CR LF), every key optional; a line that is no known
// key (a comment, a key of a later version) is kept as it stands on save.
// The keys, their types, defaults and bounds are one table, which the
// reader and the writer both follow.
#pragma once

#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace contracts {

inline constexpr char kListeningSettingsFileName[] = "listening.ini";

struct ListeningSettings {
    std::string armingWord; // empty: no arming, every command is sent
    double armingWindowS = 5; // how long a command is taken after the arming word (or the last command)
    std::string stopWord; // empty: none; else sent in every state
    std::string sleepWord; // empty: none
    std::string wakeWord; // empty: none
    std::vector<std::string> otherLines; // lines of no known key, kept in order
};

enum class SettingType { Word, Seconds };

// One key of the file.
struct SettingKey {
    const char* name;
    SettingType type;
    std::string ListeningSettings::*word; // Word keys
    double ListeningSettings::*seconds; // Seconds keys
    double defaultSeconds;
    double minSeconds;
    double maxSeconds;
};

std::span<const SettingKey> ListeningSettingKeys();

// A value refused: its line (from 1), what is wrong, and that the default is used.
struct SettingProblem {
    int line = 0;
    std::string message;
};

// The settings of the file's text; each bad value leaves its default and one problem.
ListeningSettings ParseListeningSettings(std::string_view text, std::vector<SettingProblem>& problems);
ListeningSettings ReadListeningSettings(std::istream& file, std::vector<SettingProblem>& problems);

// The file's text: the known keys in the table's order (words left empty
// written too, so that the file shows what can be set), then the other lines.
std::string ListeningSettingsText(const ListeningSettings& settings);

// A setting's value checked against its key: empty when good, else why not.
// A word is one word (no space, no '=').
std::string SettingValueError(const SettingKey& key, std::string_view value);

// "line 3: arming_window_s: ... (default 5 used)".
std::string ProblemText(const SettingProblem& problem);

} // namespace contracts
