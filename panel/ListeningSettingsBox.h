// The "Écoute" box: listening.ini's words and window, opened from the
// listening check box's menu. OK writes the file beside config.ini (its
// other lines kept); the words take effect at the next start of listening.
#pragma once

#include "contracts/ListeningSettings.h"

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

namespace panel {

class ListeningSettingsBox final : public QDialog {
public:
    // `path`: the listening.ini to read and write.
    ListeningSettingsBox(const QString& path, QWidget* parent);

    QLineEdit* txtArmingWord;
    QDoubleSpinBox* txtArmingWindow;
    QLineEdit* txtStopWord;
    QLineEdit* txtSleepWord;
    QLineEdit* txtWakeWord;
    QLabel* lblProblem;
    QDialogButtonBox* cmdButtons;

private:
    void cmdOk_Click();
    void ShowSettings();
    QString path_;
    contracts::ListeningSettings settings_; // as read: its other lines are written back
};

} // namespace panel
