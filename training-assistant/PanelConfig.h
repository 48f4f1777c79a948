// The panel's config.ini as the assistant writes it, through the one reader
// and writer of contracts/PanelConfiguration.h: five lines, each ended by CR
// LF, in the system's 8-bit code page: engine, dictionary, result file,
// voice-command file, port address in hexadecimal.
#pragma once

#include "contracts/PanelConfiguration.h"

#include <QByteArray>
#include <QString>

namespace training_assistant {

struct PanelConfiguration {
    QString engine;
    QString dictionary;
    QString resultFile; // must be named output.txt: the engine writes that name
    QString voiceCommands;
    QString address; // kept as the panel had it
};

inline constexpr const char* kPanelConfigurationName = contracts::kPanelConfigurationFileName;
inline constexpr const char* kDefaultPortAddress = contracts::kDefaultPortAddressText;

// The address line of an existing config.ini, exactly as the panel would read
// it; the panel's default "378" when the file or its fifth line is missing.
QString KeptAddressLine(const QString& configurationPath);

QByteArray PanelConfigurationText(const PanelConfiguration& configuration);

} // namespace training_assistant
