/*
 * Decides which folders a panel keeps its files in and fills them on a first start. Much rests on
 * one test, whether the fallback engine's dictionary lies in the vocabulary folder reached from
 * the program folder. PanelFilesFolders gives the pair of folders that PreparePanelFolders then
 * creates, and the latter writes the text built by InstalledDefaultConfiguration. No result is
 * cached, so each call looks at the disk afresh.
 */
#include "panel/PanelFiles.h"

#include "contracts/EngineContract.h"
#include "contracts/EngineProfiles.h"
#include "contracts/PanelConfiguration.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace panel {

namespace {

const char* const kApplicationFolder = "marlo";

// An XDG base folder: the variable when it holds an absolute path, else the
// default under the home folder.
QString XdgFolder(const char* variable, const QString& defaultUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // An unset or empty variable is not an absolute path, so it takes the default just as a
    // relative value such as "conf" does.
    if (QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + u'/' + defaultUnderHome;
}

bool UserCanWrite(const QString& folder)
{
    // Creating a file in a folder needs search permission as well as write permission, hence both
    // bits. A folder that does not exist counts as not writable.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// The first engine of the profile table installed with its bundled
// dictionary; the fallback engine where none is.
const contracts::EngineProfile& InstalledEngine(const QString& programFolder, const QString& vocabulary)
{
    // Table order is the order of preference. An engine whose program is present but whose
    // dictionary is missing is passed over.
    for (const contracts::EngineProfile& profile : contracts::kEngineProfiles)
        if (QFileInfo(programFolder + u'/' + QString::fromLatin1(profile.name)).isFile()
            && QFileInfo(vocabulary + u'/' + QString::fromLatin1(profile.bundledDictionary)).isFile())
            return profile;
    return contracts::kFallbackEngine;
}

} // namespace

QString InstalledVocabularyFolder(const QString& programFolder)
{
    const QString vocabulary =
        QDir::cleanPath(programFolder + u'/' + QStringLiteral(MARLO_VOCABULARY_FROM_PROGRAM_FOLDER));
    // The fallback engine's bundled dictionary marks the bundled vocabulary.
    const QString marker = vocabulary + u'/' + QString::fromLatin1(contracts::kFallbackEngine.bundledDictionary);
    return QFileInfo(marker).isFile() ? vocabulary : QString();
}

PanelFolders PanelFilesFolders(const QString& programFolder)
{
    if (InstalledVocabularyFolder(programFolder).isEmpty() && UserCanWrite(programFolder))
        return {programFolder, programFolder};
    const QString application = QString::fromLatin1(kApplicationFolder);
    return {XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + u'/' + application,
            XdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) + u'/' + application};
}

QByteArray InstalledDefaultConfiguration(const QString& programFolder, const PanelFolders& folders)
{
    // The layout must be an installed one, as PreparePanelFolders checks first: an empty
    // vocabulary would turn the commands path into "/commandes.txt".
    const QString vocabulary = InstalledVocabularyFolder(programFolder);
    const contracts::EngineProfile& profile = InstalledEngine(programFolder, vocabulary);
    const QString engine = programFolder + u'/' + QString::fromLatin1(profile.name);
    const QString dictionary = vocabulary + u'/' + QString::fromLatin1(profile.bundledDictionary);
    const auto bytes = [](const QString& line) { return line.toLocal8Bit().toStdString(); };
    return QByteArray::fromStdString(contracts::PanelConfigurationText(
        {bytes(engine), bytes(dictionary),
         bytes(folders.state + u'/' + QString::fromLatin1(contracts::kResultFileName)),
         bytes(vocabulary + QStringLiteral("/commandes.txt")), contracts::kDefaultPortAddressText, std::nullopt}));
}

void PreparePanelFolders(const QString& programFolder, const PanelFolders& folders)
{
    if (folders.configuration == programFolder)
        return;
    QDir().mkpath(folders.configuration);
    QDir().mkpath(folders.state);
    const QString configuration =
        folders.configuration + u'/' + QString::fromLatin1(contracts::kPanelConfigurationFileName);
    if (InstalledVocabularyFolder(programFolder).isEmpty() || QFileInfo::exists(configuration))
        return;
    QFile file(configuration);
    // NewOnly makes the open fail if the file has appeared since the check above, so a
    // configuration written meanwhile is kept.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.write(InstalledDefaultConfiguration(programFolder, folders));
    QFile result(folders.state + u'/' + QString::fromLatin1(contracts::kResultFileName));
    if (!result.exists() && result.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        result.close();
}

} // namespace panel
