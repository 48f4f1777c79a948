#include "panel/PanelFiles.h"

#include "contracts/EngineContract.h"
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
    if (QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + u'/' + defaultUnderHome;
}

bool UserCanWrite(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

} // namespace

QString InstalledVocabularyFolder(const QString& programFolder)
{
    const QString vocabulary =
        QDir::cleanPath(programFolder + u'/' + QStringLiteral(MARLO_VOCABULARY_FROM_PROGRAM_FOLDER));
    return QFileInfo(vocabulary + QStringLiteral("/dictionary.txt")).isFile() ? vocabulary : QString();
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
    const QString vocabulary = InstalledVocabularyFolder(programFolder);
    // Oreille, the engine for real rooms, with its own references of the
    // bundled words; Tovik with its feature files where Oreille is not there.
    const bool roomEngine = QFileInfo(programFolder + QStringLiteral("/Oreille")).isFile()
        && QFileInfo(vocabulary + QStringLiteral("/dictionary-oreille.txt")).isFile();
    const QString engine = programFolder + (roomEngine ? QStringLiteral("/Oreille") : QStringLiteral("/Tovik"));
    const QString dictionary =
        vocabulary + (roomEngine ? QStringLiteral("/dictionary-oreille.txt") : QStringLiteral("/dictionary.txt"));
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
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.write(InstalledDefaultConfiguration(programFolder, folders));
    QFile result(folders.state + u'/' + QString::fromLatin1(contracts::kResultFileName));
    if (!result.exists() && result.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        result.close();
}

} // namespace panel
