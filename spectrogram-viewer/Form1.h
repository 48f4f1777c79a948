// The window of Zeppa: the spectrogram picture with its two rulers, the draw
// and filter buttons, the progress bar and the File menu.
#pragma once

#include "spectrogram-viewer/Palette.h"
#include "spectrogram-viewer/Rulers.h"
#include "spectrogram-viewer/SpectrumFile.h"

#include "platform/gui/CommonDialog.h"
#include "platform/gui/PictureBox.h"

#include <QColor>
#include <QMainWindow>

#include <array>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

namespace spectrogram_viewer {

class Form1 : public QMainWindow {
public:
    explicit Form1(QWidget* parent = nullptr);

    // Controls, as designed.
    PictureBox* Spectre = nullptr;
    PictureBox* SpectreEchX = nullptr;
    PictureBox* SpectreEchY = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* cmd_Zeppa = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* TxtFilter = nullptr;
    QPushButton* cmd_FilterPlus = nullptr;
    QPushButton* cmd_FilterMinus = nullptr;
    CommonDialog dialog;
    QMenu* MnuFile = nullptr;
    QAction* MnuFile_Open = nullptr;

    // Event handlers.
    void Form_Load();
    void MnuFile_Open_Click();
    void cmd_Zeppa_Click();
    void cmd_FilterPlus_Click();
    void cmd_FilterMinus_Click();
    // What Fichier > Ouvrir does once a file is chosen: reads it and draws it.
    void OpenFile(const QString& fileName);

    // Form-level state, read-only for the outside.
    const SpectrumState& Spectrum() const { return spectrum_; }
    const RulerState& Rulers() const { return rulers_; }
    int32_t nPalColor() const { return nPalColor_; }
    const std::array<QColor, kHighestPaletteIndex + 1>& PalColor() const { return palColor_; }

private:
    void CreateControls();
    void CreateMenu();
    void BuildPalette();
    void InitRulers();
    void DrawBareRulers();
    void DrawRulers();
    void PlotPoint(int32_t x, int32_t y, int32_t c);
    void DrawFrames(const FilterScale& filter);
    void SetBusyPointer(bool busy);

    SpectrumState spectrum_;
    RulerState rulers_;
    int32_t nPalColor_ = 0;
    std::array<QColor, kHighestPaletteIndex + 1> palColor_;
};

} // namespace spectrogram_viewer
