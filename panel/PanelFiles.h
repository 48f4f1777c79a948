// Where the panel keeps its own files (config.ini, output.wav) and the
// configuration an installed panel starts with.
//
// A panel run from a folder the user can write to (the build tree, a
// portable copy) keeps them beside itself. An installed panel (the bundled
// vocabulary in the share folder beside its bin folder), or one whose folder
// is not writable, keeps config.ini in $XDG_CONFIG_HOME/marlo (default
// ~/.config/marlo) and its recordings and result file in $XDG_STATE_HOME/marlo
// (default ~/.local/state/marlo). An installed layout never uses its bin
// folder, even for root, who could write there.
#pragma once

#include <QByteArray>
#include <QString>

namespace panel {

struct PanelFolders {
    QString configuration; // holds config.ini
    QString state; // holds output.wav and the installed default's output.txt
};

// The folders for a panel whose program lies in `programFolder`.
PanelFolders PanelFilesFolders(const QString& programFolder);

// The bundled vocabulary of an installed panel (dictionary.txt,
// commandes.txt), or empty when `programFolder` is not an installed layout.
QString InstalledVocabularyFolder(const QString& programFolder);

// Makes the user's folders when the panel keeps its files there; on the
// first start of an installed panel (no config.ini yet) writes the installed
// default configuration and its empty result file. Whatever fails here shows
// later, when the panel reads or saves.
void PreparePanelFolders(const QString& programFolder, const PanelFolders& folders);

// config.ini's text for the first start of an installed panel: the engine
// beside it, the bundled dictionary and voice commands, the result file in
// the state folder, address 378. Five lines ended by CR LF.
QByteArray InstalledDefaultConfiguration(const QString& programFolder, const PanelFolders& folders);

} // namespace panel
