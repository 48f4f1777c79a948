// The common open/save file dialog, configured through members:
//   Filter      "description|pattern|description|pattern..." (a pattern may
//               list several globs separated by ';')
//   FilterIndex 1-based choice shown first; after a confirmed dialog, the
//               choice the user made
//   FileName    the chosen full path; persists between uses and preselects
//   DialogTitle, InitDir, DefaultExt (added when a typed name has none)
//   FileMustExist   open dialog insists that the name exists (default: no)
//   OverwritePrompt save dialog asks before replacing a file (default: no)
// ShowOpen/ShowSave return false when the user cancels.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CommonDialog {
public:
    QString Filter;
    int FilterIndex = 1;
    QString FileName;
    QString DialogTitle;
    QString InitDir;
    QString DefaultExt;
    bool FileMustExist = false;
    bool OverwritePrompt = false;

    bool ShowOpen(QWidget* parent);
    bool ShowSave(QWidget* parent);

    // The filter turned into Qt's name filters, "description (globs)".
    QStringList NameFilters() const;

    // Test hook: while set, the responder answers instead of a dialog, with
    // the final path to take, or nullopt for cancel. An empty function shows
    // dialogs again.
    using Responder = std::function<std::optional<QString>(const CommonDialog& dialog, bool save)>;
    static void SetTestResponder(Responder responder);

private:
    bool Show(QWidget* parent, bool save);
};
