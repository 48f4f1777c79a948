// The window of the signal plot viewer: a point file drawn as a polyline,
// sample k at x = k, its value upwards from the middle line, with range boxes
// and zoom steps.
#pragma once

#include "platform/gui/CommonDialog.h"
#include "platform/gui/PictureBox.h"

#include <QMainWindow>

#include <cstdint>
#include <optional>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace plot_viewer {

class Form1 : public QMainWindow {
public:
    explicit Form1(QWidget* parent = nullptr);

    // Handlers, named after control and event.
    void MnuFileOpen_Click();
    void cmdDraw_Click();
    void cmdClear_Click();
    void cmd_ZoomX_Minus_Click();
    void cmd_ZoomX_Plus_Click();
    void cmd_ZoomY_Minus_Click();
    void cmd_ZoomY_Plus_Click();
    void Txt_Xmin_Validate();
    // What Fichier > Ouvrir does once a file is chosen: reads it and fills the boxes.
    void OpenFile(const QString& fileName);

    // Viewer state.
    QString PtsFile;
    int32_t NB_PTS = 0; // 0: nothing loaded
    std::vector<float> PtsData; // NB_PTS samples, then the last one repeated
    double Xmax = 0.0;
    double ZoomStepX = 0.0;
    float Ymax = 0.0f;
    float ZoomStepY = 0.0f;

    // Controls.
    QGroupBox* Frame1;
    QPushButton* cmdDraw;
    QPushButton* cmdClear;
    QGroupBox* Frame2;
    QLabel* Label1;
    QLineEdit* Txt_Xmin;
    QLabel* Label3;
    QLineEdit* Txt_Xmax;
    QLabel* Label4;
    QLineEdit* Txt_Ymax;
    QGroupBox* Frame3;
    QLabel* Label5;
    QPushButton* cmd_ZoomX_Minus;
    QPushButton* cmd_ZoomX_Plus;
    QLabel* Label6;
    QPushButton* cmd_ZoomY_Minus;
    QPushButton* cmd_ZoomY_Plus;
    QLabel* Label7;
    QLineEdit* Txt_ZoomStepX;
    QLabel* Label8;
    QLineEdit* Txt_ZoomStepY;
    PictureBox* SignalView;
    QListWidget* PtsLst;
    CommonDialog Dialog;
    QMenu* mnuFile;
    QAction* MnuFileOpen;

private:
    void CreateControls();
    void ConnectHandlers();
    bool ReadPointFile(const QString& path);
};

// The value of a box's text as the commands read it; nullopt when it is
// beyond the 64-bit range.
std::optional<double> BoxValue(const QLineEdit* box);
// The same value as a 32-bit float; nullopt also beyond the 32-bit range.
std::optional<float> BoxValueSingle(const QLineEdit* box);

} // namespace plot_viewer
