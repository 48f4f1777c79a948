#include "training-assistant/PanelConfig.h"

#include "desktop-common/InputTextFile.h"

#include <QFile>

#include <fstream>
#include <string>

namespace training_assistant {

KeptPanelLines KeptLines(const QString& configurationPath)
{
    InputTextFile file(QFile::encodeName(configurationPath).toStdString()); // no FIFO or device
    contracts::PanelConfiguration read;
    if (!file || contracts::ReadPanelConfiguration(file, read) < 5)
        return {QString::fromLatin1(kDefaultPortAddress), std::nullopt};
    // An empty fifth line is what the panel takes for its default: kept as is.
    return {QString::fromLocal8Bit(read.address.data(), static_cast<qsizetype>(read.address.size())), read.listening};
}

QByteArray PanelConfigurationText(const PanelConfiguration& configuration)
{
    const auto bytes = [](const QString& line) { return line.toLocal8Bit().toStdString(); };
    return QByteArray::fromStdString(contracts::PanelConfigurationText(
        {bytes(configuration.engine), bytes(configuration.dictionary), bytes(configuration.resultFile),
         bytes(configuration.voiceCommands), bytes(configuration.address), configuration.listening}));
}

} // namespace training_assistant
