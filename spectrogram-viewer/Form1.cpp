/*
 * Builds the spectrogram window, loads a spectrum file into spectrum_ and paints it between its
 * two rulers. Opening a file sets the picture's logical scale and then runs the same drawing
 * command as the three buttons. That command checks the data and the filter text, redraws the
 * rulers and passes the filter to DrawFrames, which turns values into colour indexes that
 * PlotPoint paints through palColor_. Controls, ruler state and palette must exist before a draw,
 * so the constructor sets them up first.
 */
#include "spectrogram-viewer/Form1.h"

#include "spectrogram-viewer/CellPixels.h"
#include "platform/gui/MessageBox.h"
#include "desktop-common/TextConventions.h"
#include "platform/gui/Twips.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QValidator>

#include <algorithm>
#include <cmath>

namespace spectrogram_viewer {

namespace {

// Design sizes in twips.
constexpr int kFormWidthTwips = 9900;
constexpr int kFormHeightTwips = 5025;
// At 15 twips to the pixel the picture is 512 by 256 pixels.
constexpr int kSpectreWidthTwips = 7680;
constexpr int kSpectreHeightTwips = 3840;
constexpr int kFilterTypingLimit = 3;

const QColor kRulerGreen(0, 255, 0);

// The accented texts are decoded with QString::fromUtf8 where they are shown, so these literals
// must stay UTF-8.
const char* const kNothingLoadedText = "Impossible de réaliser le spectogramme. Veuillez ouvrir un fichier!";
const char* const kNothingLoadedTitle = "Liste de données vide";
const char* const kBadFilterText = "Le filtre doit être un nombre positif.";
const char* const kBadFilterTitle = "Filtre";

// The typing limit of the filter box. Unlike a maximum length it binds only
// what the user types: the filter buttons may write longer texts ("1000").
class TypingLimit : public QValidator {
public:
    TypingLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) { }
    // Only the length is judged: empty or non-numeric text passes here and is left to
    // cmd_Zeppa_Click to check.
    State validate(QString& input, int&) const override { return input.size() <= limit_ ? Acceptable : Invalid; }

private:
    int limit_;
};

QString FromLatin(const std::string& text)
{
    // QString::fromStdString decodes UTF-8, whatever the function's name says, so accented label
    // text must arrive in that encoding.
    return QString::fromStdString(text);
}

void PrintAt(PictureBox* box, const RulerText& text)
{
    box->CurrentX = text.x;
    box->CurrentY = text.y;
    box->Print(FromLatin(text.text));
}

PictureBox* MakeRulerBox(QWidget* parent)
{
    auto* box = new PictureBox(parent);
    box->SetBackColor(Qt::black);
    box->SetForeColor(kRulerGreen);
    box->SetFontName(QStringLiteral("Small Fonts"));
    // Size 6 is the rulers' resting size: DrawBareRulers goes up to 7 for the captions and comes
    // back to it.
    box->SetFontSize(6);
    return box;
}

// The pictures' widths in pixels (twips / 15).
constexpr double SpectreWidthPixels()
{
    return kSpectreWidthTwips / 15.0;
}
constexpr double SpectreHeightPixels()
{
    return kSpectreHeightTwips / 15.0;
}

} // namespace

// Form_Load writes to the filter box and progress bar and measures the ruler boxes, so it has to
// come after CreateControls.
Form1::Form1(QWidget* parent) : QMainWindow(parent)
{
    CreateControls();
    CreateMenu();
    Form_Load();
}

// Every control is given a Qt parent, which deletes it with the window; the member pointers own
// nothing.
void Form1::CreateControls()
{
    setWindowTitle(QStringLiteral("Form1"));
    auto* client = new QWidget(this);
    client->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));
    client->setFixedSize(TwipsToPixels(kFormWidthTwips), TwipsToPixels(kFormHeightTwips));
    setCentralWidget(client);

    Spectre = new PictureBox(client);
    PlaceTwips(Spectre, 720, 120, kSpectreWidthTwips, kSpectreHeightTwips);
    Spectre->SetBackColor(Qt::black);
    Spectre->SetForeColor(Qt::white);

    SpectreEchX = MakeRulerBox(client);
    PlaceTwips(SpectreEchX, 705, 3960, 7695, 615);
    SpectreEchY = MakeRulerBox(client);
    PlaceTwips(SpectreEchY, 120, 120, 615, 4455);
    // The rulers overlap by two pixel columns at the corner: the time ruler
    // stays on top so that its first label is not cut.
    SpectreEchX->raise();

    ProgressBar = new QProgressBar(client);
    PlaceTwips(ProgressBar, 120, 4680, 8295, 330);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();

    cmd_Zeppa = new QPushButton(QStringLiteral("Spectrogramme"), client);
    PlaceTwips(cmd_Zeppa, 8520, 120, 1335, 375);

    Label1 = new QLabel(QStringLiteral("Filtre"), client);
    PlaceTwips(Label1, 8520, 720, 660, 345);
    Label1->setFont(DesignFont(QStringLiteral("Comic Sans MS"), 12, true));
    Label1->setAlignment(Qt::AlignCenter);
    SizeLabelToText(Label1);

    TxtFilter = new QLineEdit(client);
    PlaceTwips(TxtFilter, 8520, 1080, 615, 285);
    TxtFilter->setAlignment(Qt::AlignCenter);
    TxtFilter->setValidator(new TypingLimit(kFilterTypingLimit, TxtFilter));

    const QFont signFont = DesignFont(QStringLiteral("MS Sans Serif"), 13.5, true);
    cmd_FilterPlus = new QPushButton(QStringLiteral("+"), client);
    PlaceTwips(cmd_FilterPlus, 9360, 960, 255, 255);
    cmd_FilterPlus->setFont(signFont);
    cmd_FilterMinus = new QPushButton(QStringLiteral("-"), client);
    PlaceTwips(cmd_FilterMinus, 9360, 1230, 255, 255);
    cmd_FilterMinus->setFont(signFont);

    connect(cmd_Zeppa, &QPushButton::clicked, this, [this] { cmd_Zeppa_Click(); });
    connect(cmd_FilterPlus, &QPushButton::clicked, this, [this] { cmd_FilterPlus_Click(); });
    connect(cmd_FilterMinus, &QPushButton::clicked, this, [this] { cmd_FilterMinus_Click(); });
}

void Form1::CreateMenu()
{
    MnuFile = menuBar()->addMenu(QStringLiteral("&Fichier"));
    MnuFile_Open = MnuFile->addAction(QStringLiteral("&Ouvrir"));
    connect(MnuFile_Open, &QAction::triggered, this, [this] { MnuFile_Open_Click(); });
}

void Form1::Form_Load()
{
    TxtFilter->setText(QStringLiteral("7"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    // Set before InitRulers, which carries this one value over into the new ruler state.
    rulers_.MaxFrequency = 22050;
    InitRulers();
    BuildPalette();
}

void Form1::BuildPalette()
{
    // PlotPoint uses this as its upper limit for an index, so it must stay the last filled entry
    // of palColor_.
    nPalColor_ = kHighestPaletteIndex;
    const PaletteColours colours = BuildPaletteColours();
    for (size_t i = 0; i < colours.size(); ++i)
        palColor_[i] = QColor(colours[i].red, colours[i].green, colours[i].blue);
}

void Form1::InitRulers()
{
    // MakeRulerState replaces the whole structure, so the top frequency is saved first and put
    // back before the captions are drawn.
    const int maxFrequency = rulers_.MaxFrequency;
    rulers_ = MakeRulerState(SpectreEchX->width(), SpectreEchX->height(), SpectreEchY->width(), kSpectreHeightTwips);
    rulers_.MaxFrequency = maxFrequency;
    DrawBareRulers();
}

void Form1::DrawBareRulers()
{
    SpectreEchX->Line(rulers_.X_Xmin, rulers_.X_Ymin, rulers_.X_Xmax, rulers_.X_Ymin);
    SpectreEchY->Line(rulers_.Y_Xmax, rulers_.Y_Ymin, rulers_.Y_Xmax, rulers_.Y_Ymax);
    SpectreEchX->SetFontSize(7);
    PrintAt(SpectreEchX, TimeCaption(rulers_));
    SpectreEchX->SetFontSize(6);
    SpectreEchY->SetFontSize(7);
    PrintAt(SpectreEchY, FrequencyCaption(rulers_));
    SpectreEchY->SetFontSize(6);
}

void Form1::DrawRulers()
{
    // Both boxes are wiped first, or the ticks and labels of the previous drawing would show
    // through; the axes and captions then have to be drawn again.
    SpectreEchX->Cls();
    SpectreEchY->Cls();
    DrawBareRulers();

    // Time labels follow the user's locale, with a comma as decimal sign under French settings,
    // for instance.
    const std::string separator = QLocale().decimalPoint().toStdString();
    for (const RulerTick& tick : TimeTicks(rulers_, SpectreWidthPixels(), spectrum_.NB_PTS, separator)) {
        SpectreEchX->Line(tick.position, rulers_.X_Ymin, tick.position, rulers_.X_Ymin + rulers_.MqSize);
        SpectreEchX->SetFontSize(6);
        PrintAt(SpectreEchX, tick.label);
    }
    for (const RulerTick& tick : FrequencyTicks(rulers_, SpectreHeightPixels())) {
        SpectreEchY->Line(rulers_.Y_Xmax, tick.position, rulers_.Y_Xmax - rulers_.MqSize, tick.position);
        SpectreEchY->SetFontSize(6);
        PrintAt(SpectreEchY, tick.label);
    }
}

void Form1::MnuFile_Open_Click()
{
    dialog.DefaultExt = QStringLiteral("1");
    dialog.DialogTitle = QStringLiteral("Ouvrir un fichier de points");
    dialog.Filter = QStringLiteral("Fichiers type spectre (*.spc)|*.spc|Tous les fichiers (*.*)|*.*");
    dialog.FilterIndex = 1;
    dialog.InitDir = QCoreApplication::applicationDirPath();
    dialog.FileMustExist = false;
    if (!dialog.ShowOpen(this))
        return;
    OpenFile(dialog.FileName);
}

void Form1::OpenFile(const QString& fileName)
{
    const std::string path = QFile::encodeName(fileName).toStdString();
    // Any outcome but Loaded ends here without a message and without a redraw, so the picture on
    // screen stays as it was.
    if (OpenSpectrumFile(path, spectrum_, SpectreWidthPixels()) != SpectrumOpenOutcome::Loaded)
        return;
    // PlotPoint reads this scale back to place its cells, so it must be set before the drawing
    // command runs.
    Spectre->Scale(0, 0, SpectrumPictureWidth(spectrum_.PtsSize, spectrum_.TimeMax), spectrum_.FreqMax);
    repaint();
    cmd_Zeppa_Click();
}

void Form1::cmd_Zeppa_Click()
{
    // An open command that failed half-way leaves a count that belongs to
    // another file than the column width: nothing of it can be drawn.
    if (spectrum_.NB_PTS == 0 || !spectrum_.Complete) {
        ShowMessageBox(this, QString::fromUtf8(kNothingLoadedText), QString::fromUtf8(kNothingLoadedTitle),
                       MessageIcon::Error);
        return;
    }
    // Two steps can fail: reading a number from the text, and making a scale from that number.
    // Either leaves filter empty, and the return comes before Cls, so a bad entry does not cost
    // the user the current picture.
    std::optional<float> filterValue = ReadFilter(TxtFilter->text().toStdString());
    std::optional<FilterScale> filter = filterValue ? ScaleForFilter(*filterValue) : std::nullopt;
    if (!filter) {
        ShowMessageBox(this, QString::fromUtf8(kBadFilterText), QString::fromUtf8(kBadFilterTitle),
                       MessageIcon::Exclamation);
        return;
    }

    Spectre->Cls();
    DrawRulers();
    // Shows the cleared picture and new rulers at once; DrawFrames then runs to its end within
    // this call.
    repaint();
    ProgressBar->setValue(0);
    ProgressBar->show();
    SetBusyPointer(true);
    DrawFrames(*filter);
    ProgressBar->hide();
    SetBusyPointer(false);
}

// Needs a loaded spectrum with a non-zero WindowSize, which is the divisor for the frame count.
// Each frame fills two blocks of PtsSize columns: its own values, then a blend towards the next
// frame.
void Form1::DrawFrames(const FilterScale& filter)
{
    const int32_t windowSize = spectrum_.WindowSize;
    const int32_t frames = spectrum_.NB_PTS / windowSize; // only complete frames
    const int32_t width = spectrum_.PtsSize;
    const std::vector<float>& values = spectrum_.SpcData;
    for (int32_t j = 0; j < frames; ++j) {
        for (int32_t i = 0; i < windowSize; ++i) {
            // Values lie frame by frame, bin by bin: with 256 bins, bin 5 of frame 2 is at 2 * 256
            // + 5 = 517.
            const size_t a = static_cast<size_t>(j) * static_cast<size_t>(windowSize) + static_cast<size_t>(i);
            const int32_t c1 = ColourIndex(values[a], filter);
            // The same bin one frame later lies windowSize places on; averaging the two softens
            // the step between neighbouring frames.
            const double mean =
                (static_cast<double>(values[a + static_cast<size_t>(windowSize)]) + static_cast<double>(values[a]))
                / 2.0;
            const int32_t c2 = ColourIndex(mean, filter);
            // With a width of 3, frame 2 puts its own colour in columns 12 to 14 and the mean in
            // columns 15 to 17.
            for (int32_t k = 0; k < width; ++k)
                PlotPoint(j * 2 * width + k, i, c1);
            for (int32_t k = 0; k < width; ++k)
                PlotPoint((j * 2 + 1) * width + k, i, c2);
        }
        // Frame 49 of a TimeMax of 200 gives 50 * 100 / 200 = 25. When the rounding yields no
        // value the bar is set to 100, and the clamp keeps it within its range.
        const float progress = static_cast<float>((j + 1) * 100.0 / static_cast<double>(spectrum_.TimeMax));
        ProgressBar->setValue(std::clamp(RoundHalfEven(progress, 32).value_or(100), 0, 100));
    }
}

void Form1::PlotPoint(int32_t x, int32_t y, int32_t c)
{
    // Index 0 and below paint nothing, so the cleared background stays visible there.
    if (c <= 0)
        return;
    // Indexes above the palette share its last colour.
    const QColor& colour = palColor_[static_cast<size_t>(std::min(c, nPalColor_))];
    const double left = Spectre->ScaleLeft(), top = Spectre->ScaleTop();
    const double units = Spectre->ScaleWidth(), height = Spectre->ScaleHeight();
    const int columns = Spectre->width(), rows = Spectre->height();
    // Bin 0 on the bottom edge, the top bin on the top edge.
    const PixelSpan across = CellPixelSpan(x - left, units + 1.0, columns);
    // Rows count downwards while bins count upwards, hence the subtraction. With a height of 128
    // there are 129 cells: bin 0 falls in cell 128, the lowest, and bin 128 in cell 0.
    const PixelSpan down = CellPixelSpan((height - y) - top, height + 1.0, rows);
    for (int row = down.first; row < down.end; ++row) {
        // PSet takes logical coordinates, so the pixel's centre is converted back: row 3 of 256 at
        // a height of 128 gives 3.5 * 128 / 256 = 1.75. Aiming at the centre keeps rounding from
        // reaching a neighbouring pixel.
        const double logicalY = top + (row + 0.5) * height / rows;
        for (int column = across.first; column < across.end; ++column)
            Spectre->PSet(left + (column + 0.5) * units / columns, logicalY, colour);
    }
}

void Form1::SetBusyPointer(bool busy)
{
    if (busy) {
        setCursor(Qt::WaitCursor);
        // A child widget with its own cursor ignores its parent's, so the picture is set and unset
        // separately.
        Spectre->setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
        Spectre->unsetCursor();
    }
}

void Form1::cmd_FilterPlus_Click()
{
    // Text without a leading number is left untouched; the drawing command runs either way and
    // does the checking.
    if (std::optional<double> filter = ParseLeadingNumber(TxtFilter->text().toStdString()))
        TxtFilter->setText(QString::fromStdString(PlainNumberText(*filter + 1.0)));
    cmd_Zeppa_Click();
}

void Form1::cmd_FilterMinus_Click()
{
    // Steps down only from above 1, so the result stays positive: 2 becomes 1, 1.5 becomes 0.5,
    // and 1 stays as it is but is still redrawn.
    if (std::optional<double> filter = ParseLeadingNumber(TxtFilter->text().toStdString()); filter && *filter > 1.0)
        TxtFilter->setText(QString::fromStdString(PlainNumberText(*filter - 1.0)));
    cmd_Zeppa_Click();
}

} // namespace spectrogram_viewer
