/*
 * Builds the plot window and carries out its commands: open a point file, draw it, clear the
 * picture and zoom on either axis. Opening fills the samples and derives the range and step boxes
 * from them, but draws nothing. The text boxes are the source of the ranges: a zoom writes its new
 * range into a box and then runs the Draw command, which reads it back. Each command copies the
 * boxes it has read into the matching fields, and a value out of range ends it without a message.
 */
#include "plot-viewer/Form1.h"

#include "plot-viewer/PointFile.h"
#include "desktop-common/TextConventions.h"
#include "platform/gui/Twips.h"
#include "platform/gui/Validate.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>

#include <cmath>

namespace plot_viewer {

namespace {

const char* const kOpenTitle = "Ouvrir un fichier de points";
// Descriptions and patterns alternate between the bars, so each choice takes two entries.
const char* const kPointFilter =
    "Fichiers de points (*.pts)|*.pts|Fichiers texte (*.txt)|*.txt|Tous les fichiers (*.*)|*.*";

// Designed sizes of the window's client area, in twips.
constexpr int kFormWidthTwips = 12930;
// A twip is 1/1440 inch; at 96 dots per inch, 15 twips to a pixel, the area is 862 by 522 pixels.
constexpr int kFormHeightTwips = 7830;

// The position counts from the parent's corner, and the parent owns the label, as it does with the
// boxes and buttons made below.
QLabel* MakeLabel(QWidget* parent, const char* caption, int left, int top, int width, int height)
{
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    PlaceTwips(label, left, top, width, height);
    return label;
}

// Labels the window sizes to their text; the others keep their designed
// box unless the fallback font needs more room.
void FitLabel(QLabel* label, bool sizedToText)
{
    if (sizedToText) {
        SizeLabelToText(label);
        return;
    }
    // The box only grows, each side on its own: a 33 by 17 box whose text needs 36 by 15 becomes
    // 36 by 17.
    const QSize needed = label->sizeHint();
    if (needed.width() > label->width() || needed.height() > label->height())
        label->resize(std::max(needed.width(), label->width()), std::max(needed.height(), label->height()));
}

QLineEdit* MakeBox(QWidget* parent, const char* text, int left, int top, int width, int height)
{
    auto* box = new QLineEdit(QString::fromUtf8(text), parent);
    box->setAlignment(Qt::AlignCenter);
    PlaceTwips(box, left, top, width, height);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, int left, int top, int width, int height)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    PlaceTwips(button, left, top, width, height);
    return button;
}

QPushButton* MakeZoomButton(QWidget* parent, const char* caption, int left, int top)
{
    QPushButton* button = MakeButton(parent, caption, left, top, 495, 375);
    button->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 18, true));
    return button;
}

QFont LabelFont()
{
    return DesignFont(QStringLiteral("MS Sans Serif"), 8.25, true);
}

// A text the program puts in a box shows from its start, as a classic text
// box shows it (the caret before the first character): a narrow box shows
// "12.19", not the "2.1912" at the end of "12.1912".
void ShowInBox(QLineEdit* box, const QString& text)
{
    box->setText(text);
    box->setCursorPosition(0);
}

QString PlainText(double value)
{
    return QString::fromStdString(PlainNumberText(value));
}
// A float goes on as a float: widened first, 0.1f would be passed as 0.10000000149011612.
QString PlainText(float value)
{
    return QString::fromStdString(PlainNumberText(value));
}

} // namespace

std::optional<double> BoxValue(const QLineEdit* box)
{
    return ParseLeadingNumber(box->text().toLatin1().toStdString());
}

// The text is read as a double and then narrowed, so a number such as 1e39 has a BoxValue but
// gives nullopt here.
std::optional<float> BoxValueSingle(const QLineEdit* box)
{
    std::optional<double> value = BoxValue(box);
    if (!value)
        return std::nullopt;
    return ToSingle(*value);
}

Form1::Form1(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Form1"));
    // The control pointers have no value until this call, and ConnectHandlers uses them, so the
    // order matters.
    CreateControls();
    ConnectHandlers();
}

void Form1::CreateControls()
{
    auto* client = new QWidget(this);
    // Set before the children exist; they inherit it unless given a font of their own.
    client->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));
    setCentralWidget(client);
    client->setMinimumSize(TwipsToPixels(kFormWidthTwips), TwipsToPixels(kFormHeightTwips));

    Frame1 = new QGroupBox(QStringLiteral("Commandes"), client);
    PlaceTwips(Frame1, 120, 120, 3135, 1095);
    cmdDraw = MakeButton(Frame1, "Draw", 120, 360, 1215, 375);
    cmdClear = MakeButton(Frame1, "Clear", 1560, 360, 1335, 375);

    Frame2 = new QGroupBox(QStringLiteral("Paramètres"), client);
    PlaceTwips(Frame2, 3360, 120, 4575, 1095);
    Label1 = MakeLabel(Frame2, "Xmin", 480, 240, 345, 195);
    Txt_Xmin = MakeBox(Frame2, "0", 240, 480, 975, 285);
    Label3 = MakeLabel(Frame2, "Xmax", 2040, 240, 495, 255);
    Txt_Xmax = MakeBox(Frame2, "10000", 1800, 480, 975, 285);
    Label4 = MakeLabel(Frame2, "Ymax", 3120, 240, 495, 255);
    Txt_Ymax = MakeBox(Frame2, "32768", 2880, 480, 975, 285);
    FitLabel(Label1, true);
    FitLabel(Label3, false);
    FitLabel(Label4, false);

    Frame3 = new QGroupBox(QStringLiteral("Zoom"), client);
    PlaceTwips(Frame3, 8040, 120, 4815, 1095);
    Label5 = MakeLabel(Frame3, "Zoom X", 360, 360, 660, 195);
    cmd_ZoomX_Minus = MakeZoomButton(Frame3, "-", 120, 600);
    cmd_ZoomX_Plus = MakeZoomButton(Frame3, "+", 720, 600);
    Label6 = MakeLabel(Frame3, "Zoom Y", 1560, 360, 660, 195);
    cmd_ZoomY_Minus = MakeZoomButton(Frame3, "-", 1320, 600);
    cmd_ZoomY_Plus = MakeZoomButton(Frame3, "+", 1920, 600);
    Label7 = MakeLabel(Frame3, "Zoom step X", 2400, 360, 1080, 195);
    Txt_ZoomStepX = MakeBox(Frame3, "10", 2520, 600, 615, 285);
    Label8 = MakeLabel(Frame3, "Zoom step Y", 3600, 360, 1080, 195);
    Txt_ZoomStepY = MakeBox(Frame3, "10", 3720, 600, 615, 285);
    for (QLabel* label : {Label5, Label6, Label7, Label8}) {
        // The font comes before the fitting, because the label is measured with the font it has at
        // that moment.
        label->setFont(LabelFont());
        FitLabel(label, true);
    }

    SignalView = new PictureBox(client);
    PlaceTwips(SignalView, 0, 1560, 11175, 5775);
    SignalView->SetForeColor(Qt::black);
    SignalView->SetBackColor(Qt::white);
    // A first scale only; each accepted Draw sets its own.
    SignalView->Scale(0, 0, 15, 15);

    PtsLst = new QListWidget(client);
    PlaceTwips(PtsLst, 11280, 1560, 1575, 5715);

    mnuFile = menuBar()->addMenu(QStringLiteral("&Fichier"));
    MnuFileOpen = mnuFile->addAction(QStringLiteral("&Ouvrir"));
}

void Form1::ConnectHandlers()
{
    // Passing this as context lets Qt drop the connection with the window, so no lambda runs on a
    // destroyed form.
    connect(MnuFileOpen, &QAction::triggered, this, [this] { MnuFileOpen_Click(); });
    connect(cmdDraw, &QPushButton::clicked, this, [this] { cmdDraw_Click(); });
    connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    connect(cmd_ZoomX_Minus, &QPushButton::clicked, this, [this] { cmd_ZoomX_Minus_Click(); });
    connect(cmd_ZoomX_Plus, &QPushButton::clicked, this, [this] { cmd_ZoomX_Plus_Click(); });
    connect(cmd_ZoomY_Minus, &QPushButton::clicked, this, [this] { cmd_ZoomY_Minus_Click(); });
    connect(cmd_ZoomY_Plus, &QPushButton::clicked, this, [this] { cmd_ZoomY_Plus_Click(); });
    OnValidate(Txt_Xmin, [this] { Txt_Xmin_Validate(); });
}

// Open command: any failure ends it at once and silently; what was assigned
// before the failure stays assigned.
void Form1::MnuFileOpen_Click()
{
    Dialog.DefaultExt = QStringLiteral("1");
    Dialog.DialogTitle = QString::fromUtf8(kOpenTitle);
    Dialog.Filter = QString::fromUtf8(kPointFilter);
    Dialog.FilterIndex = 1; // each open starts on the first choice, whatever was chosen last time
    Dialog.InitDir = QCoreApplication::applicationDirPath();
    // A name without a file gets through the dialog; ReadPointFile then fails and the boxes stay
    // as they were.
    Dialog.FileMustExist = false;
    if (!Dialog.ShowOpen(this))
        return;
    OpenFile(Dialog.FileName);
}

void Form1::OpenFile(const QString& fileName)
{
    PtsFile = fileName;
    PtsLst->clear();
    // On failure the new file name and the emptied list remain, while the range and step boxes
    // keep their old texts.
    if (!ReadPointFile(PtsFile))
        return;

    ShowInBox(Txt_Xmin, QStringLiteral("0"));
    ShowInBox(Txt_Xmax, QString::number(NB_PTS));
    // Computed from the box just filled: 1234 samples give a step of 24, and fewer than 50 give 0.
    ShowInBox(Txt_ZoomStepX, PlainText(std::floor(BoxValue(Txt_Xmax).value_or(0.0) / 50.0)));
    float largest = 0.0f;
    // The largest magnitude counts, whatever its sign, since the picture reaches equally far above
    // and below the middle. Samples of -300 and 200 give a Ymax of 300 and a step of 6.
    for (int32_t k = 0; k < NB_PTS; ++k)
        largest = std::max(largest, std::fabs(PtsData[static_cast<size_t>(k)]));
    ShowInBox(Txt_Ymax, PlainText(largest));
    ShowInBox(Txt_ZoomStepY, PlainText(static_cast<float>(static_cast<double>(largest) / 50.0)));
}

bool Form1::ReadPointFile(const QString& path)
{
    // The namespace is needed: inside the class the plain name finds this member, not the function
    // that reads the file. The path is passed in the encoding the file system uses.
    return plot_viewer::ReadPointFile(QFile::encodeName(path).toStdString(), NB_PTS, PtsData);
}

// Draw command. A box that reads as 0 (empty, non-numeric or a typed 0), or
// as a number beyond the range, would leave the picture without a width or
// height: the command is then refused and the picture stays as it was.
void Form1::cmdDraw_Click()
{
    std::optional<double> xmax = BoxValue(Txt_Xmax);
    std::optional<float> ymax = BoxValueSingle(Txt_Ymax);
    if (!xmax || !ymax)
        return;
    // Both fields take the typed values even when the checks below refuse the drawing.
    Xmax = *xmax;
    Ymax = *ymax;
    // The width is tested after narrowing because a tiny double, such as 1e-60, becomes 0 only
    // then.
    std::optional<float> width = ToSingle(Xmax);
    // The zero line lies in the middle, so the picture is twice Ymax high. With Ymax 300 the
    // height is 600 and the middle 300; a sample of 200 is drawn at 100 and one of -300 at 600.
    const double height = 2.0 * static_cast<double>(Ymax);
    if (!width || *width == 0.0f || height == 0.0 || !std::isfinite(height))
        return;

    SignalView->Cls();
    SignalView->Scale(0, 0, *width, height);
    const double middle = SignalView->ScaleHeight() / 2.0;
    // A line needs two points, and the repeated last sample supplies the final one: 3 samples are
    // stored as 4 values and give 3 lines, the last one flat. Taking the smaller count keeps i + 1
    // inside the array, and a failed open, which leaves NB_PTS at 0 beside older data, draws
    // nothing.
    const size_t segments =
        std::min(static_cast<size_t>(std::max(NB_PTS, 0)), PtsData.empty() ? 0 : PtsData.size() - 1);
    for (size_t i = 0; i < segments; ++i)
        SignalView->Line(static_cast<double>(i), middle - PtsData[i], static_cast<double>(i + 1),
                         middle - PtsData[i + 1]);
}

void Form1::cmdClear_Click()
{
    // Only the picture is touched; samples and boxes stay, so Draw can bring the plot back.
    SignalView->Cls();
}

void Form1::cmd_ZoomX_Minus_Click()
{
    std::optional<double> xmax = BoxValue(Txt_Xmax), step = BoxValue(Txt_ZoomStepX);
    if (!xmax || !step)
        return;
    Xmax = *xmax;
    ZoomStepX = *step;
    // A range of zero or less is refused before the box changes. Xmax 10000 with step 200 becomes
    // 9800, but 200 with step 200 stays.
    if (Xmax - ZoomStepX <= 0)
        return;
    ShowInBox(Txt_Xmax, PlainText(Xmax - ZoomStepX));
    cmdDraw_Click();
}

void Form1::cmd_ZoomX_Plus_Click()
{
    std::optional<double> xmax = BoxValue(Txt_Xmax), step = BoxValue(Txt_ZoomStepX);
    if (!xmax || !step)
        return;
    Xmax = *xmax;
    ZoomStepX = *step;
    if (!std::isfinite(Xmax + ZoomStepX))
        return; // no text would read back
    ShowInBox(Txt_Xmax, PlainText(Xmax + ZoomStepX));
    // Draw reads the new text from the box and sets Xmax from it.
    cmdDraw_Click();
}

void Form1::cmd_ZoomY_Minus_Click()
{
    std::optional<float> ymax = BoxValueSingle(Txt_Ymax), step = BoxValueSingle(Txt_ZoomStepY);
    if (!ymax || !step)
        return;
    Ymax = *ymax;
    ZoomStepY = *step;
    // The difference is taken in double and rounded to a float once, then checked in the form the
    // box will show: 300 less a step of 6 gives 294.
    std::optional<float> lowered = ToSingle(static_cast<double>(Ymax) - static_cast<double>(ZoomStepY));
    if (!lowered || *lowered <= 0.0f)
        return;
    ShowInBox(Txt_Ymax, PlainText(*lowered));
    cmdDraw_Click();
}

void Form1::cmd_ZoomY_Plus_Click()
{
    std::optional<float> ymax = BoxValueSingle(Txt_Ymax), step = BoxValueSingle(Txt_ZoomStepY);
    if (!ymax || !step)
        return;
    Ymax = *ymax;
    ZoomStepY = *step;
    // A sum too large for a float gives nullopt, and both box and picture stay as they are.
    std::optional<float> raised = ToSingle(static_cast<double>(ZoomStepY) + static_cast<double>(Ymax));
    if (!raised)
        return;
    ShowInBox(Txt_Ymax, PlainText(*raised));
    cmdDraw_Click();
}

// The Xmin rule: leaving the Xmin box lowers Xmax by Xmin, every time.
void Form1::Txt_Xmin_Validate()
{
    std::optional<double> xmax = BoxValue(Txt_Xmax), xmin = BoxValue(Txt_Xmin);
    if (!xmax || !xmin || !std::isfinite(*xmax - *xmin))
        return;
    // The Xmin box is not reset, so the subtraction repeats: with Xmin 100, Xmax goes from 10000
    // to 9900 and, on leaving the box again, to 9800. Only the text changes here; the Xmax field
    // and the picture follow at the next Draw or zoom.
    ShowInBox(Txt_Xmax, PlainText(*xmax - *xmin));
}

} // namespace plot_viewer
