// listening.ini beside config.ini, for both programs: read (a missing file
// is every default), written in place of the old (atomically), and its
// settings as the session's words.
#pragma once

#include "contracts/ListeningSettings.h"
#include "listening/ListeningSession.h"

#include <QString>

#include <string>
#include <vector>

namespace listening {

// The listening.ini in the folder of the config.ini at `configPath`.
QString ListeningSettingsPath(const QString& configPath);

// The file's settings; each problem ("listening.ini line 2: ...") is added
// to `problems`. A missing file gives the defaults and no problem; one that
// cannot be read gives the defaults and says so.
contracts::ListeningSettings LoadListeningSettings(const QString& path, std::vector<std::string>& problems);

// Written whole to a temporary file then renamed over the old; false with `error`.
bool SaveListeningSettings(const QString& path, const contracts::ListeningSettings& settings, std::string& error);

ListeningWords WordsOf(const contracts::ListeningSettings& settings);

} // namespace listening
