// The panel's config.ini as the assistant writes it, through the one reader
// and writer of contracts/PanelConfiguration.h: the record the panel has is
// read whole, the assistant changes its own lines (engine, dictionary,
// result file, voice-command file) and writes the record back, so that the
// panel's own lines (the port address, continuous listening, any later one)
// pass through untouched.
#pragma once

#include "contracts/PanelConfiguration.h"

#include <QByteArray>
#include <QString>

namespace training_assistant {

inline constexpr const char* kPanelConfigurationName = contracts::kPanelConfigurationFileName;
inline constexpr const char* kDefaultPortAddress = contracts::kDefaultPortAddressText;

// The configuration at configurationPath exactly as the panel would read
// it; where the file or its fifth line is missing, the panel's default
// address ("378") and no listening line.
contracts::PanelConfiguration ReadPanelConfigurationFile(const QString& configurationPath);

// The assistant's own lines of the record.
struct AssistantLines {
    QString engine;
    QString dictionary;
    QString resultFile; // must be named output.txt: the engine writes that name
    QString voiceCommands;
};
void SetAssistantLines(contracts::PanelConfiguration& configuration, const AssistantLines& lines);

QByteArray PanelConfigurationBytes(const contracts::PanelConfiguration& configuration);

// True when the file is the configuration an installed panel in
// `panelProgramFolder` writes at its first start (with either engine, as
// panels of earlier versions wrote it), whatever its address and listening
// lines: the assistant changes only its own four lines, so replacing it
// loses nothing of the user's.
bool IsPanelDefaultConfiguration(const QString& configurationPath, const QString& panelProgramFolder);

} // namespace training_assistant
