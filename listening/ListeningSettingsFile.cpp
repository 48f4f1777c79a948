/*
 * Turns the path of config.ini into that of the listening settings beside it, and moves those
 * settings between disk, the contracts structure and the session's words. Parsing and formatting
 * are left to contracts; this code handles the file and passes failures back as text.
 */
#include "listening/ListeningSettingsFile.h"

#include "desktop-common/InputTextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace listening {

QString ListeningSettingsPath(const QString& configPath)
{
    return QFileInfo(configPath).dir().filePath(QString::fromLatin1(contracts::kListeningSettingsFileName));
}

contracts::ListeningSettings LoadListeningSettings(const QString& path, std::vector<std::string>& problems)
{
    // Tested before opening, so that a missing file stays silent while one that exists but won't
    // open is reported.
    if (!QFileInfo::exists(path))
        return {};
    InputTextFile file(path.toStdString());
    if (!file.is_open()) {
        problems.push_back(path.toStdString() + ": cannot be read (the defaults are used)");
        return {};
    }
    std::vector<contracts::SettingProblem> found;
    contracts::ListeningSettings settings = contracts::ReadListeningSettings(file, found);
    for (const contracts::SettingProblem& problem : found)
        problems.push_back(std::string(contracts::kListeningSettingsFileName) + ' ' + contracts::ProblemText(problem));
    return settings;
}

bool SaveListeningSettings(const QString& path, const contracts::ListeningSettings& settings, std::string& error)
{
    QSaveFile file(path);
    const std::string text = contracts::ListeningSettingsText(settings);
    // Nothing replaces the old file until commit succeeds; a failed open or write skips it and
    // leaves the old settings.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0
        || !file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

ListeningWords WordsOf(const contracts::ListeningSettings& settings)
{
    // Filled by position: the order must follow the fields of ListeningWords, as swapped words
    // would still compile.
    return {settings.armingWord, settings.armingWindowS, settings.stopWord, settings.sleepWord, settings.wakeWord};
}

} // namespace listening
