// Drives the real Zeppa window headless: runs its handlers and reads back
// the boxes, the state and the pictures' pixels.
#include "spectrogram-viewer/Form1.h"
#include "platform/gui/Twips.h"
#include "tests/spectrogram-viewer/SpectrumFixtures.h"

#include "platform/gui/CommonDialog.h"
#include "platform/gui/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <tuple>

using namespace spectrogram_viewer;

namespace {

// One message box as the observer receives it. The fixture keeps them in order, so a test can
// check both the wording and how many were raised.
struct Message {
    QString text;
    QString title;
    MessageIcon icon;
};

using Rgb = std::tuple<int, int, int>;

// Reads one pixel without its alpha. The position must lie inside the image, since QImage leaves
// the result undefined elsewhere; the two area helpers below clip first for that reason.
Rgb RgbAt(const PictureBox* box, int x, int y)
{
    const QColor colour(box->image().pixel(x, y));
    return {colour.red(), colour.green(), colour.blue()};
}

const Rgb kBlack {0, 0, 0};
const Rgb kWhite {255, 255, 255};
const Rgb kGreen {0, 255, 0};

// The area is clipped to the image, and one that misses it entirely gives false. QRect's bottom
// and right are the last row and column inside, hence the <= in the loops.
bool AnyPixelOf(const PictureBox* box, const QRect& area, const Rgb& colour)
{
    const QRect inside = area.intersected(box->image().rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (RgbAt(box, x, y) == colour)
                return true;
    return false;
}

// Stops at the first pixel of another colour. An area with nothing inside the image gives true, so
// a misplaced rectangle would pass unnoticed: keep the areas within the picture.
bool AllPixelsOf(const PictureBox* box, const QRect& area, const Rgb& colour)
{
    const QRect inside = area.intersected(box->image().rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (RgbAt(box, x, y) != colour)
                return false;
    return true;
}

// True when `text` printed at (x, y) on a blank ruler gives exactly the
// pixels found there on `ruler` (same size, colours and font); `tick` is the
// tick line the label's box may overlap.
bool LabelMatches(const PictureBox* ruler, const QString& text, int x, int y, QLine tick = QLine())
{
    PictureBox reference;
    reference.resize(ruler->size());
    reference.SetBackColor(ruler->BackColor());
    reference.SetForeColor(ruler->ForeColor());
    reference.SetFontName(ruler->DrawFont().family());
    // The family is copied from the ruler but the size is fixed here, so the comparison holds only
    // while the rulers print at size 6.
    reference.SetFontSize(6);
    reference.CurrentX = x;
    reference.CurrentY = y;
    reference.Print(text);
    // A default QLine is null and means that no tick crosses the label. Otherwise the tick is
    // drawn on the reference too, or its pixels would count as a difference.
    if (!tick.isNull())
        reference.Line(tick.x1(), tick.y1(), tick.x2(), tick.y2());
    // The text size is fractional and rounded up, so that a partly covered last row or column is
    // compared as well.
    const QRect area(x, y, static_cast<int>(std::ceil(reference.TextWidth(text))),
                     static_cast<int>(std::ceil(reference.TextHeight(text))));
    return reference.image().copy(area) == ruler->image().copy(area);
}

const QString kNothingLoaded = QString::fromUtf8("Impossible de réaliser le spectogramme. Veuillez ouvrir un fichier!");
const QString kNothingLoadedTitle = QString::fromUtf8("Liste de données vide");

// Gives each test its own shown window, with message boxes and file dialogs answered by callbacks
// instead of a user. A test usually writes a file, opens it through OpenThrough, which runs the
// menu handler, and then reads the state or the pixels.
class ZeppaWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c()); // the labels below are written with '.'
        // Installed before the window is built, so a message raised while it loads would be
        // recorded too.
        SetMessageBoxObserver([this](const QString& text, const QString& title, MessageIcon icon) {
            messages_.push_back({text, title, icon});
        });
        form_ = std::make_unique<Form1>();
        form_->show();
    }
    void TearDown() override
    {
        // The window goes first, while the callbacks still stand. Both callbacks capture this
        // fixture, which is destroyed after the test, so they must be cleared here; the locale is
        // also shared by the whole process.
        form_.reset();
        SetMessageBoxObserver({});
        CommonDialog::SetTestResponder({});
        QLocale::setDefault(QLocale::system());
    }

    // The open command with the dialog answering `path` (nullopt: cancel).
    void OpenThrough(std::optional<std::string> path)
    {
        CommonDialog::SetTestResponder([path, this](const CommonDialog& dialog, bool save) -> std::optional<QString> {
            // The dialog's settings are recorded before the answer is chosen, so a cancelled open
            // can be inspected as well.
            seenTitle_ = dialog.DialogTitle;
            seenFilter_ = dialog.Filter;
            seenDefaultExt_ = dialog.DefaultExt;
            seenInitDir_ = dialog.InitDir;
            seenFilterIndex_ = dialog.FilterIndex;
            seenMustExist_ = dialog.FileMustExist;
            seenSave_ = save;
            if (!path)
                return std::nullopt;
            return QString::fromStdString(*path);
        });
        form_->MnuFile_Open_Click();
    }
    std::string Write(const std::string& name, const std::string& content) { return folder_.Write(name, content); }

    // The pixel column under the centre of a logical column of the spectrogram.
    int ColumnPixel(int cell) const
    {
        // ScaleWidth is the number of the last cell, hence the + 1 for the count. With 514.625
        // there are 515.625 cells, and cell 33 falls at 33.5 x 512 / 515.625 = 33.26, pixel 33.
        const double cells = form_->Spectre->ScaleWidth() + 1.0;
        return static_cast<int>((cell + 0.5) * form_->Spectre->width() / cells);
    }
    // Frequencies rise upwards while pixel rows count downwards: bin 0 is row 255 and bin 255 is
    // row 0.
    static int BinRow(int bin) { return 255 - bin; }

    TemporaryFolder folder_;
    std::unique_ptr<Form1> form_;
    std::vector<Message> messages_;
    QString seenTitle_, seenFilter_, seenDefaultExt_, seenInitDir_;
    // This and the two flags below start at values the dialog test does not expect, so its checks
    // fail if the responder is never called.
    int seenFilterIndex_ = 0;
    bool seenMustExist_ = true, seenSave_ = true;
};

// 1000 lines: frames of 1, 100 and 1000, then an incomplete frame of 9520.
std::string ThreeFramesAndARest()
{
    return SpectrumText(1000, [](int k) {
        const int frame = k / 256;
        return std::string(frame == 0 ? "1" : frame == 1 ? "100" : frame == 2 ? "1000" : "9520");
    });
}

TEST_F(ZeppaWindow, EveryControlStandsAtItsDesignedPlace)
{
    struct Placement {
        const QWidget* widget;
        QRect pixels; // twips / 15
    };
    const Placement placements[] = {
        {form_->Spectre, {48, 8, 512, 256}},        {form_->SpectreEchX, {47, 264, 513, 41}},
        {form_->SpectreEchY, {8, 8, 41, 297}},      {form_->ProgressBar, {8, 312, 553, 22}},
        {form_->cmd_Zeppa, {568, 8, 89, 25}},       {form_->TxtFilter, {568, 72, 41, 19}},
        {form_->cmd_FilterPlus, {624, 64, 17, 17}}, {form_->cmd_FilterMinus, {624, 82, 17, 17}},
    };
    for (const Placement& p : placements)
        EXPECT_EQ(p.widget->geometry(), p.pixels) << p.widget->metaObject()->className();
    EXPECT_EQ(form_->Label1->pos(), QPoint(568, 48)); // sized to its text
    EXPECT_EQ(form_->centralWidget()->size(), QSize(660, 335));
    EXPECT_EQ(form_->windowTitle(), "Form1");
    EXPECT_EQ(form_->MnuFile->title(), "&Fichier");
    EXPECT_EQ(form_->MnuFile_Open->text(), "&Ouvrir");
    EXPECT_EQ(form_->cmd_Zeppa->text(), "Spectrogramme");
    EXPECT_EQ(form_->Label1->text(), "Filtre");
    EXPECT_TRUE(form_->Label1->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(form_->Label1->font().bold());
    EXPECT_EQ(form_->Label1->font().pointSizeF(), 12.0);
    EXPECT_TRUE(form_->cmd_FilterPlus->font().bold());
    EXPECT_EQ(form_->cmd_FilterPlus->font().pointSizeF(), 13.5);
    EXPECT_EQ(form_->TxtFilter->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(form_->Spectre->BackColor(), QColor(Qt::black));
    EXPECT_EQ(form_->Spectre->ForeColor(), QColor(Qt::white));
    EXPECT_EQ(form_->SpectreEchX->ForeColor(), QColor(0, 255, 0));
    EXPECT_EQ(form_->SpectreEchY->BackColor(), QColor(Qt::black));
}

TEST_F(ZeppaWindow, CaptionsFitTheirControlsWithTheStandInFonts)
{
    // Checked first, because with a substituted font the measurements below would say nothing
    // about the intended captions.
    ASSERT_TRUE(MissingDesignFonts().isEmpty()) << MissingDesignFonts().join('\n').toStdString();
    struct Caption {
        const QWidget* widget;
        QString text;
        int border; // pixels a button's frame takes on each side
    };
    const Caption captions[] = {
        {form_->cmd_Zeppa, "Spectrogramme", 1},
        {form_->Label1, "Filtre", 0},
        {form_->cmd_FilterPlus, "+", 1},
        {form_->cmd_FilterMinus, "-", 1},
    };
    for (const Caption& c : captions) {
        // The tight rectangle covers the inked pixels only, not the spacing around the letters. A
        // 17-pixel button with a 1-pixel frame leaves 15 for its sign.
        const QRect ink = QFontMetrics(c.widget->font()).tightBoundingRect(c.text);
        EXPECT_LE(ink.width(), c.widget->width() - 2 * c.border) << c.text.toStdString();
        EXPECT_LE(ink.height(), c.widget->height() - 2 * c.border) << c.text.toStdString();
    }
}

TEST_F(ZeppaWindow, LoadLeavesFilterSevenAHiddenProgressBarBareRulersAndABlackPicture)
{
    EXPECT_EQ(form_->TxtFilter->text(), "7");
    EXPECT_TRUE(form_->ProgressBar->isHidden());
    EXPECT_EQ(form_->ProgressBar->minimum(), 0);
    EXPECT_EQ(form_->ProgressBar->maximum(), 100);
    EXPECT_EQ(form_->ProgressBar->value(), 0);
    EXPECT_EQ(form_->Spectrum().NB_PTS, 0);
    EXPECT_EQ(form_->nPalColor(), 1791);
    // The same colour that a value of 1 gets at filter 7 in the drawing tests.
    EXPECT_EQ(form_->PalColor()[483], QColor(0, 28, 227));
    EXPECT_EQ(form_->Rulers().Y_Ymax, 257);

    EXPECT_TRUE(AllPixelsOf(form_->Spectre, QRect(0, 0, 512, 256), kBlack));
    EXPECT_TRUE(AllPixelsOf(form_->SpectreEchX, QRect(0, 1, 513, 1), kGreen)); // base line y = 1, x 0..512
    EXPECT_TRUE(AllPixelsOf(form_->SpectreEchY, QRect(39, 0, 1, 258), kGreen)); // base line x = 39, y 0..257
    EXPECT_TRUE(AnyPixelOf(form_->SpectreEchX, QRect(490, 5, 20, 12), kGreen)); // "Sec"
    EXPECT_TRUE(AnyPixelOf(form_->SpectreEchY, QRect(22, 4, 14, 12), kGreen)); // "Hz"
    // The area starts under the base line at y = 1 and stops at x = 479, short of the "Sec"
    // caption.
    EXPECT_FALSE(AnyPixelOf(form_->SpectreEchX, QRect(0, 3, 480, 38), kGreen)); // no tick yet
}

TEST_F(ZeppaWindow, WithNothingLoadedEveryDrawButtonShowsTheEmptyListMessage)
{
    form_->cmd_Zeppa_Click();
    form_->cmd_FilterPlus_Click();
    EXPECT_EQ(form_->TxtFilter->text(), "8"); // "+" changes the text first
    form_->cmd_FilterMinus_Click();
    EXPECT_EQ(form_->TxtFilter->text(), "7");
    // One message for each of the three handler calls: the filter buttons attempt a drawing too.
    ASSERT_EQ(messages_.size(), 3u);
    for (const Message& m : messages_) {
        EXPECT_EQ(m.text, kNothingLoaded);
        EXPECT_EQ(m.title, kNothingLoadedTitle);
        EXPECT_EQ(m.icon, MessageIcon::Error);
    }
    EXPECT_FALSE(AnyPixelOf(form_->SpectreEchX, QRect(0, 3, 480, 38), kGreen)); // nothing redrawn
}

TEST_F(ZeppaWindow, TheOpenDialogOffersSpectrumFilesFromTheProgramFolder)
{
    OpenThrough(std::nullopt);
    EXPECT_FALSE(seenSave_);
    EXPECT_EQ(seenTitle_, "Ouvrir un fichier de points");
    EXPECT_EQ(seenFilter_, "Fichiers type spectre (*.spc)|*.spc|Tous les fichiers (*.*)|*.*");
    EXPECT_EQ(seenFilterIndex_, 1);
    EXPECT_EQ(seenDefaultExt_, "1");
    EXPECT_EQ(seenInitDir_, QCoreApplication::applicationDirPath());
    EXPECT_FALSE(seenMustExist_);
    EXPECT_EQ(form_->Spectrum().NB_PTS, 0);
    EXPECT_TRUE(messages_.empty()); // a cancel ends silently
}

// A FIFO chosen in the dialog is refused at once (the window does not
// freeze), /dev/zero ends without exhausting the memory: silent failed opens
// that leave the picture as it was.
TEST_F(ZeppaWindow, SpecialFilesEndTheOpenCommandSilentlyAtOnce)
{
    // A real drawing comes first, so that an erased picture and a point count falling from 1000 to
    // 0 can both be seen.
    OpenThrough(Write("three.spc", ThreeFramesAndARest()));
    const QImage before = form_->Spectre->image();
    const std::string fifo = folder_.PathOf("fifo.spc");
    // A FIFO with no writer would block an ordinary open for reading, so a regression here shows
    // up as a hanging test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/urandom")}) {
        OpenThrough(path);
        // The chosen path is stored even though the open fails; only the point count tells that
        // nothing was loaded.
        EXPECT_EQ(form_->Spectrum().SpcFile, path);
        EXPECT_EQ(form_->Spectrum().NB_PTS, 0);
        EXPECT_EQ(form_->Spectre->image(), before) << path;
        EXPECT_TRUE(messages_.empty());
    }
}

TEST_F(ZeppaWindow, ThreeFramesBecomeSixColumnsOfPaletteColours)
{
    OpenThrough(Write("three.spc", ThreeFramesAndARest()));
    ASSERT_EQ(form_->Spectrum().NB_PTS, 1000);
    ASSERT_EQ(form_->Spectrum().PtsSize, 66);
    // 1000 lines are 3.90625 frames. Two columns of 66 cells for each give 3.90625 x 2 x 66 =
    // 515.625 cells, and the scale ends one lower.
    EXPECT_EQ(form_->Spectre->ScaleWidth(), 514.625);
    EXPECT_EQ(form_->Spectre->ScaleHeight(), 255.0);
    EXPECT_TRUE(messages_.empty());

    // Own values, then the mean with the next frame; frame 2 averages with
    // the incomplete frame 3 (9520): 5260, white.
    const Rgb columns[] = {
        {0, 28, 227}, // 1: index 483
        {255, 0, 178}, // (1 + 100) / 2 = 50.5, rounds to 50: index 845
        {255, 0, 90}, // 100: index 933
        {255, 166, 0}, // 550: index 1190
        {255, 255, 16}, // 1000: index 1296
        kWhite, // 5260
    };
    for (int column = 0; column < 6; ++column) {
        // The middle of each column, well away from its edges: column 0 is sampled at cell 33,
        // column 5 at cell 363.
        const int x = ColumnPixel(column * 66 + 33);
        for (int bin : {0, 1, 128, 254, 255})
            EXPECT_EQ(RgbAt(form_->Spectre, x, BinRow(bin)), columns[column]) << "column " << column << " bin " << bin;
    }
    // 396 logical columns end at pixel 392; the rest stays black.
    EXPECT_TRUE(AllPixelsOf(form_->Spectre, QRect(392, 0, 1, 256), kWhite));
    // Pixel 392 has its centre in cell 395, the last of 6 x 66; pixel 393 has its centre in cell
    // 396, which is not drawn.
    EXPECT_TRUE(AllPixelsOf(form_->Spectre, QRect(393, 0, 119, 256), kBlack));
    // The columns are solid: no pixel column left black between them.
    for (int x = 0; x <= 392; ++x)
        ASSERT_NE(RgbAt(form_->Spectre, x, 100), kBlack) << x;
}

TEST_F(ZeppaWindow, BinZeroIsTheBottomRowAndTheLastFrameMeetsTheTail)
{
    // 257 lines: bin 0 = 1, bin 255 = 1000, the bins between 0; line 256 (the
    // incomplete frame) is 9520 and the tail repeats it.
    std::string text = "1\r\n" + UniformSpectrumText(254, "0") + "1000\r\n9520\r\n";
    OpenThrough(Write("one.spc", text));
    // 257 / 256 frames at two columns of 255 cells each make 511.98 cells, almost one per pixel.
    // The first column therefore covers pixels 0..254 and the second 255..509.
    ASSERT_EQ(form_->Spectrum().PtsSize, 255);
    const PictureBox* picture = form_->Spectre;
    // First, an inner and last pixel of the first column, so a shifted column edge is noticed.
    for (int x : {0, 100, 254}) {
        EXPECT_EQ(RgbAt(picture, x, 255), Rgb(0, 28, 227)) << x; // bin 0 on the bottom row
        EXPECT_EQ(RgbAt(picture, x, 0), Rgb(255, 255, 16)) << x; // bin 255 on the top row
        EXPECT_TRUE(AllPixelsOf(picture, QRect(x, 1, 1, 254), kBlack)) << x; // zeros are not drawn
    }
    // The second column: means with 9520, white from bottom to top.
    EXPECT_TRUE(AllPixelsOf(picture, QRect(255, 0, 255, 256), kWhite));
    EXPECT_TRUE(AllPixelsOf(picture, QRect(510, 0, 2, 256), kBlack));
}

TEST_F(ZeppaWindow, ValuesOutsideTheFormatDrawNothingBelowAndWhiteAbove)
{
    // Frame of -0.6, -1e30, 0.5, 1e12 in bins 0..3; the rest 0; 300 lines.
    std::string text = "-0.6\r\n-1e30\r\n0.5\r\n1e12\r\n3.4e38\r\n" + UniformSpectrumText(295, "0");
    OpenThrough(Write("odd.spc", text));
    ASSERT_EQ(form_->Spectrum().NB_PTS, 300);
    ASSERT_TRUE(messages_.empty());
    // Cell 10 lies in the first column, which shows the frame's own values before any averaging.
    // There 0.5 stays black, as it rounds to 0 just as 50.5 rounds to 50, and 3.4e38 is close to
    // the largest float.
    const int x = ColumnPixel(10);
    EXPECT_EQ(RgbAt(form_->Spectre, x, BinRow(0)), kBlack);
    EXPECT_EQ(RgbAt(form_->Spectre, x, BinRow(1)), kBlack);
    EXPECT_EQ(RgbAt(form_->Spectre, x, BinRow(2)), kBlack);
    EXPECT_EQ(RgbAt(form_->Spectre, x, BinRow(3)), kWhite);
    EXPECT_EQ(RgbAt(form_->Spectre, x, BinRow(4)), kWhite);
}

TEST_F(ZeppaWindow, AHundredFramesCarryTheirTimeAndFrequencyLabels)
{
    OpenThrough(Write("hundred.spc", UniformSpectrumText(25600, "0")));
    // Two columns of 3 cells for each of 100 frames are 600 cells, more than the 512 pixels.
    ASSERT_EQ(form_->Spectrum().PtsSize, 3);
    EXPECT_EQ(form_->Spectre->ScaleWidth(), 599.0);

    const PictureBox* time = form_->SpectreEchX;
    const PictureBox* frequency = form_->SpectreEchY;
    // Tenths of the 512-pixel width, rounded: 3 x 51.2 = 153.6 gives 154.
    const int ticks[] = {0, 51, 102, 154, 205, 256, 307, 358, 410, 461};
    // Label i reads i + 1 steps of about 0.211, so the tick at x = 0 already says 0.21 and the
    // last says 2.11.
    const QStringList timeLabels = {"0.21", "0.42", "0.63", "0.84", "1.06", "1.27", "1.48", "1.69", "1.90", "2.11"};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(AllPixelsOf(time, QRect(ticks[i], 1, 1, 16), kGreen)); // tick from y 1 to 16
        const int width = static_cast<int>(std::ceil(time->TextWidth(timeLabels[i])));
        const int height = static_cast<int>(std::ceil(time->TextHeight(timeLabels[i])));
        EXPECT_TRUE(AnyPixelOf(time, QRect(ticks[i], 19, width, height), kGreen)); // the label's box
        // Nothing between the label's end and the next tick.
        const int gapEnd = i < 9 ? ticks[i + 1] - 1 : 489;
        // The rows start at 17, just under the ticks. For i = 0 the strip ends at x = 49, before
        // the tick at 51; the last one ends at 488, before "Sec" at 490.
        EXPECT_FALSE(AnyPixelOf(time, QRect(ticks[i] + width + 1, 17, gapEnd - ticks[i] - width - 1, 24), kGreen));
    }

    // Steps of 25.6 upwards from the base at 257: 257 - 25.6 = 231.4 gives 231.
    const int rows[] = {257, 231, 206, 180, 155, 129, 103, 78, 52, 27};
    // Steps of 1102.5 with halves going to the even number: 1102.5 prints as 1102 but 3307.5 as
    // 3308.
    const QStringList hertz = {"0", "1102", "2205", "3308", "4410", "5512", "6615", "7718", "8820", "9922"};
    for (int j = 0; j < 10; ++j) {
        SCOPED_TRACE(j);
        EXPECT_TRUE(AllPixelsOf(frequency, QRect(24, rows[j], 16, 1), kGreen)); // tick from x 39 to 24
        // The single digit starts further right than the longer numbers, nearer to the ticks that
        // begin at x = 24.
        const int left = j == 0 ? 21 : 6;
        const int width = static_cast<int>(std::ceil(frequency->TextWidth(hertz[j])));
        const int height = static_cast<int>(std::ceil(frequency->TextHeight(hertz[j])));
        EXPECT_TRUE(AnyPixelOf(frequency, QRect(left, rows[j] - 4, width, height), kGreen));
        EXPECT_FALSE(AnyPixelOf(frequency, QRect(0, rows[j] - 2, left, 5), kGreen)); // nothing left of it
    }
    EXPECT_TRUE(AllPixelsOf(form_->Spectre, QRect(0, 0, 512, 256), kBlack)); // all zeros: no data drawn
}

TEST_F(ZeppaWindow, RulerLabelsArePrintedExactlyAtTheirPlacesWithTheUsersSeparator)
{
    OpenThrough(Write("hundred.spc", UniformSpectrumText(25600, "0")));
    EXPECT_TRUE(LabelMatches(form_->SpectreEchX, "1.06", 205, 19));
    // Frequency labels start 4 rows above their tick, 257 - 4 = 253 here and 27 - 4 = 23 below, so
    // the tick runs through the label's box and must be part of the reference.
    EXPECT_TRUE(LabelMatches(form_->SpectreEchY, "0", 21, 253, QLine(39, 257, 24, 257)));
    EXPECT_TRUE(LabelMatches(form_->SpectreEchY, "9922", 6, 23, QLine(39, 27, 24, 27)));
    EXPECT_FALSE(LabelMatches(form_->SpectreEchX, "1.06", 206, 19)); // one pixel off is told apart

    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The labels are formatted while drawing, so the new locale shows only after a redraw.
    // TearDown puts the default locale back.
    form_->cmd_Zeppa_Click();
    EXPECT_TRUE(LabelMatches(form_->SpectreEchX, "1,06", 205, 19));
    EXPECT_TRUE(LabelMatches(form_->SpectreEchX, "2,11", 461, 19));
}

TEST_F(ZeppaWindow, ProgressAdvancesOncePerFrameUnderTheBusyPointer)
{
    struct Step {
        int value;
        bool shown;
        Qt::CursorShape form, picture;
    };
    std::vector<Step> steps;
    // The state is sampled inside the signal, because the bar is hidden and the pointer restored
    // by the time the open command returns. The lambda holds `steps` by reference and stays
    // connected until the window is destroyed, so the bar must not change after this test's body
    // ends.
    QObject::connect(form_->ProgressBar, &QProgressBar::valueChanged, [&](int value) {
        steps.push_back(
            {value, form_->ProgressBar->isVisible(), form_->cursor().shape(), form_->Spectre->cursor().shape()});
    });
    OpenThrough(Write("three.spc", ThreeFramesAndARest()));
    // The bar already stands at 0 for the first drawing, and QProgressBar signals only real
    // changes, so no step for the reset appears.
    ASSERT_EQ(steps.size(), 3u);
    // Rounded to whole percents: 25.6, 51.2 and 76.8. The incomplete frame adds no step, which is
    // why the bar ends below 100.
    const int expected[] = {26, 51, 77}; // (j + 1) x 100 / 3.90625
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(steps[j].value, expected[j]);
        EXPECT_TRUE(steps[j].shown);
        EXPECT_EQ(steps[j].form, Qt::WaitCursor);
        EXPECT_EQ(steps[j].picture, Qt::WaitCursor);
    }
    EXPECT_TRUE(form_->ProgressBar->isHidden());
    EXPECT_EQ(form_->ProgressBar->value(), 77); // kept until the next drawing
    EXPECT_EQ(form_->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(form_->Spectre->cursor().shape(), Qt::ArrowCursor);

    steps.clear();
    form_->cmd_Zeppa_Click();
    ASSERT_EQ(steps.size(), 4u); // back to 0, then once per frame
    EXPECT_EQ(steps[0].value, 0);
}

TEST_F(ZeppaWindow, FilterButtonsStepTheFilterAndRedraw)
{
    OpenThrough(Write("three.spc", ThreeFramesAndARest()));
    const int firstColumn = ColumnPixel(33);
    form_->cmd_FilterPlus_Click();
    EXPECT_EQ(form_->TxtFilter->text(), "8");
    EXPECT_EQ(RgbAt(form_->Spectre, firstColumn, 128), Rgb(57, 0, 198)); // value 1 with filter 8: index 569

    struct Case {
        const char* before;
        bool plus;
        const char* after;
    };
    // "-" acts only above 1, so 1.5 becomes 0.5 but 1 and 0.5 stay. "+" counts text that is no
    // number as 0, which turns "abc" into 1.
    const Case cases[] = {
        {"1", false, "1"},        {"0.5", false, "0.5"},     {"1.5", false, "0.5"}, {"999", true, "1000"},
        {"1000", false, "999"},   {"abc", true, "1"},        {"-3", false, "-3"},   {"2.5", true, "3.5"},
        {"1e400", true, "1e400"}, {"1e400", false, "1e400"}, // beyond the 64-bit range: left as it is
    };
    for (const Case& c : cases) {
        form_->TxtFilter->setText(c.before);
        c.plus ? form_->cmd_FilterPlus_Click() : form_->cmd_FilterMinus_Click();
        EXPECT_EQ(form_->TxtFilter->text(), c.after) << c.before << (c.plus ? " +" : " -");
    }
}

TEST_F(ZeppaWindow, FilterOneDrawsOnlyTheRulers)
{
    OpenThrough(Write("three.spc", ThreeFramesAndARest()));
    // 1 is accepted, unlike 0: no message appears, and the former picture is cleared and its
    // rulers are redrawn.
    form_->TxtFilter->setText("1");
    form_->cmd_Zeppa_Click();
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(AllPixelsOf(form_->Spectre, QRect(0, 0, 512, 256), kBlack));
    EXPECT_TRUE(AllPixelsOf(form_->SpectreEchX, QRect(51, 1, 1, 16), kGreen));
}

TEST_F(ZeppaWindow, AFilterThatIsNotAPositiveNumberIsRefusedWithoutTouchingThePicture)
{
    OpenThrough(Write("three.spc", ThreeFramesAndARest()));
    const QImage before = form_->Spectre->image();
    // Zero, a negative, text, nothing, and two numbers too large: 1e39 fits a double but not a
    // float, 1e400 fits neither.
    for (const char* filter : {"0", "-7", "abc", "", "1e39", "1e400"}) {
        messages_.clear();
        form_->TxtFilter->setText(filter);
        form_->cmd_Zeppa_Click();
        ASSERT_EQ(messages_.size(), 1u) << '"' << filter << '"';
        EXPECT_EQ(messages_[0].text, QString::fromUtf8("Le filtre doit être un nombre positif."));
        EXPECT_EQ(messages_[0].icon, MessageIcon::Exclamation);
        EXPECT_EQ(form_->Spectre->image(), before) << filter;
        EXPECT_TRUE(form_->ProgressBar->isHidden());
    }
}

TEST_F(ZeppaWindow, TypingIsLimitedToThreeCharactersButTheButtonsMayWriteMore)
{
    form_->TxtFilter->setText("99");
    form_->TxtFilter->setCursorPosition(2);
    // insert goes through the field's input checks as typed keys do, so the second 9 is dropped;
    // the button's own text is not held to three characters.
    form_->TxtFilter->insert("9");
    form_->TxtFilter->insert("9");
    EXPECT_EQ(form_->TxtFilter->text(), "999");
    form_->cmd_FilterPlus_Click();
    EXPECT_EQ(form_->TxtFilter->text(), "1000");
}

TEST_F(ZeppaWindow, FailedOpensLeaveThePictureAndRefuseToDrawTheHalfLoadedFile)
{
    OpenThrough(Write("three.spc", ThreeFramesAndARest()));
    const QImage drawn = form_->Spectre->image();
    const double width = form_->Spectre->ScaleWidth();

    OpenThrough(std::nullopt); // cancel: the loaded file stays drawable
    EXPECT_EQ(form_->Spectrum().NB_PTS, 1000);
    form_->cmd_Zeppa_Click();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(form_->Spectre->image(), drawn);

    struct Case {
        const char* name;
        std::string content;
        int count;
    };
    // Three ways to fail: fewer than the 256 lines of one frame, a number beyond the range of a
    // double, and no line at all. The count is the number of lines read, 2 + 500 = 502 for the
    // second, so a positive count does not mean that the file can be drawn.
    const Case cases[] = {
        {"short.spc", UniformSpectrumText(100, "5"), 100},
        {"huge.spc", "1\r\n1e400\r\n" + UniformSpectrumText(500, "5"), 502},
        {"empty.spc", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        OpenThrough(Write(c.name, c.content));
        EXPECT_EQ(form_->Spectrum().NB_PTS, c.count);
        EXPECT_TRUE(messages_.empty()); // the open command ends silently
        EXPECT_EQ(form_->Spectre->image(), drawn); // nothing drawn
        // An open that fails must not rescale the picture, or the columns still shown would no
        // longer match their coordinates.
        EXPECT_EQ(form_->Spectre->ScaleWidth(), width); // the former coordinate system
        form_->cmd_Zeppa_Click();
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].text, kNothingLoaded);
        EXPECT_EQ(form_->Spectre->image(), drawn);
    }

    messages_.clear();
    // PathOf only names the file, and nothing creates it.
    OpenThrough(folder_.PathOf("missing.spc"));
    EXPECT_EQ(form_->Spectrum().SpcFile, folder_.PathOf("missing.spc"));
    form_->cmd_Zeppa_Click();
    EXPECT_EQ(messages_.size(), 1u);

    // A good file afterwards draws again.
    messages_.clear();
    OpenThrough(Write("again.spc", ThreeFramesAndARest()));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(form_->Spectre->image(), drawn);
}

TEST_F(ZeppaWindow, FiveHundredTwelveFramesDrawTheRulersButNoData)
{
    OpenThrough(Write("wide.spc", UniformSpectrumText(131072, "100")));
    // 131072 / 256 = 512 frames would need 1024 columns on 512 pixels, half a pixel each, and the
    // column size comes to 0. The values are 100 rather than 0, so a black picture proves that no
    // column was drawn.
    ASSERT_EQ(form_->Spectrum().PtsSize, 0);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(AllPixelsOf(form_->Spectre, QRect(0, 0, 512, 256), kBlack));
    EXPECT_TRUE(AllPixelsOf(form_->SpectreEchX, QRect(461, 1, 1, 16), kGreen));
    EXPECT_TRUE(AllPixelsOf(form_->SpectreEchY, QRect(24, 27, 16, 1), kGreen));
}

// Owns the QApplication that every widget needs. GoogleTest sets it up before the first test and
// tears it down after the last, when each fixture has already destroyed its window.
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    // QApplication keeps referring to argc and argv for its whole life, so they are members
    // declared before it. The array ends with a null pointer, as main's does.
    int argc_ = 1;
    char name_[6] = "zeppa";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new QtApplication); // made only when tests run, not when listed
    return RUN_ALL_TESTS();
}
