/*
 * Turns the panel's configuration file into a record, sets the assistant's lines in it and gives
 * the bytes to write back. A caller uses the functions in that order, so that what it does not set
 * comes from the file. The test for the panel's default stands apart: it reads the file afresh and
 * keeps nothing.
 */
#include "training-assistant/PanelConfig.h"

#include "desktop-common/InputTextFile.h"
#include "contracts/EngineContract.h"
#include "contracts/EngineProfiles.h"
#include "panel/PanelFiles.h"

#include <QFile>

#include <string>

namespace training_assistant {

contracts::PanelConfiguration ReadPanelConfigurationFile(const QString& configurationPath)
{
    InputTextFile file(QFile::encodeName(configurationPath).toStdString()); // no FIFO or device
    contracts::PanelConfiguration read;
    // A file that did not open is not read at all. A short one keeps the lines it had, and only
    // the address and listening are reset.
    if (!file || contracts::ReadPanelConfiguration(file, read) < 5) {
        read.address = kDefaultPortAddress;
        read.listening.reset();
    }
    // An empty fifth line is what the panel takes for its default: kept as is.
    return read;
}

bool IsPanelDefaultConfiguration(const QString& configurationPath, const QString& panelProgramFolder)
{
    const QString vocabulary = panel::InstalledVocabularyFolder(panelProgramFolder);
    // Without an installed vocabulary there is no default to compare with, so the file counts as
    // the user's.
    if (vocabulary.isEmpty())
        return false;
    InputTextFile file(QFile::encodeName(configurationPath).toStdString());
    contracts::PanelConfiguration read;
    if (!file || contracts::ReadPanelConfiguration(file, read) < 5)
        return false;
    const auto bytes = [](const QString& line) { return line.toLocal8Bit().toStdString(); };
    const QString resultFile =
        panel::PanelFilesFolders(panelProgramFolder).state + u'/' + QString::fromLatin1(contracts::kResultFileName);
    // Paths are compared as exact bytes, so the same file spelled another way is not taken for the
    // default.
    if (read.resultFile != bytes(resultFile)
        || read.voiceCommands != bytes(vocabulary + QStringLiteral("/commandes.txt")))
        return false;
    // The panel's default names one of the engines beside it and that engine's bundled dictionary.
    for (const contracts::EngineProfile& profile : contracts::kEngineProfiles)
        if (read.engine == bytes(panelProgramFolder + u'/' + QLatin1String(profile.name))
            && read.dictionary == bytes(vocabulary + u'/' + QLatin1String(profile.bundledDictionary)))
            return true;
    return false;
}

void SetAssistantLines(contracts::PanelConfiguration& configuration, const AssistantLines& lines)
{
    const auto bytes = [](const QString& line) { return line.toLocal8Bit().toStdString(); };
    configuration.engine = bytes(lines.engine);
    configuration.dictionary = bytes(lines.dictionary);
    configuration.resultFile = bytes(lines.resultFile);
    configuration.voiceCommands = bytes(lines.voiceCommands);
}

QByteArray PanelConfigurationBytes(const contracts::PanelConfiguration& configuration)
{
    return QByteArray::fromStdString(contracts::PanelConfigurationText(configuration));
}

} // namespace training_assistant
