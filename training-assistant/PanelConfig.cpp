#include "PanelConfig.h"

#include "TextConventions.h"

#include <QFile>

#include <fstream>
#include <string>

QString KeptAddressLine(const QString& configurationPath)
{
    std::ifstream file(QFile::encodeName(configurationPath).toStdString(), std::ios::binary);
    std::string line;
    for (int number = 1; number <= 5; ++number) {
        if (!file || !ReadTextLine(file, line))
            return QString::fromLatin1(kDefaultPortAddress);
    }
    // An empty fifth line is what the panel takes for its default: kept as is.
    return QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
}

QByteArray PanelConfigurationText(const PanelConfiguration& configuration)
{
    QByteArray text;
    for (const QString* line : {&configuration.engine, &configuration.dictionary, &configuration.resultFile,
                                &configuration.voiceCommands, &configuration.address})
        text += line->toLocal8Bit() + "\r\n";
    return text;
}
