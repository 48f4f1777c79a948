// The panel's config.ini as the assistant writes it, through the one reader
// and writer of contracts/PanelConfiguration.h: five lines, each ended by CR
// LF, in the system's 8-bit code page: engine, dictionary, result file,
// voice-command file, port address in hexadecimal; and the panel's sixth line
// (continuous listening) when its file had one.
#pragma once

#include "contracts/PanelConfiguration.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace training_assistant {

struct PanelConfiguration {
    QString engine;
    QString dictionary;
    QString resultFile; // must be named output.txt: the engine writes that name
    QString voiceCommands;
    QString address; // kept as the panel had it
    std::optional<std::string> listening; // the panel's sixth line, kept as it had it
};

inline constexpr const char* kPanelConfigurationName = contracts::kPanelConfigurationFileName;
inline constexpr const char* kDefaultPortAddress = contracts::kDefaultPortAddressText;

// The lines of an existing config.ini that the assistant does not choose,
// exactly as the panel would read them: the address line (the panel's default
// "378" when the file or its fifth line is missing) and the continuous
// listening line (absent when the file has only five lines).
struct KeptPanelLines {
    QString address;
    std::optional<std::string> listening;
};
KeptPanelLines KeptLines(const QString& configurationPath);

QByteArray PanelConfigurationText(const PanelConfiguration& configuration);

} // namespace training_assistant
