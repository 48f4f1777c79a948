#include "training-assistant/PanelConfig.h"

#include "desktop-common/InputTextFile.h"

#include <QFile>

#include <string>

namespace training_assistant {

contracts::PanelConfiguration ReadPanelConfigurationFile(const QString& configurationPath)
{
    InputTextFile file(QFile::encodeName(configurationPath).toStdString()); // no FIFO or device
    contracts::PanelConfiguration read;
    if (!file || contracts::ReadPanelConfiguration(file, read) < 5) {
        read.address = kDefaultPortAddress;
        read.listening.reset();
    }
    // An empty fifth line is what the panel takes for its default: kept as is.
    return read;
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
