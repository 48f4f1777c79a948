/*
 * Drives the plot viewer's form through its menu, button and box handlers and checks the samples,
 * box texts, scale and pixels they leave behind. The fixture answers the file dialog itself, so a
 * test writes a file into a temporary folder, names it as the answer and runs the real open
 * command. Opening fills the samples and the boxes but draws nothing; Draw and the zoom buttons
 * then take the scale from the boxes and paint. Ink is checked on the picture's image, with
 * logical points turned into pixels first. Handlers are called directly except in the last test,
 * which needs real focus changes.
 */
#include "plot-viewer/Form1.h"
#include "platform/gui/Twips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "desktop-common/TextConventions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

using namespace plot_viewer;

// Readable texts in failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Samples = std::vector<float>;

// Each test gets a new form and a new folder. The dialog responder is set through a static call
// and not on the form, so it outlasts the fixture object unless TearDown takes it away.
class PlotViewer : public ::testing::Test {
protected:
    Form1 form;
    QTemporaryDir folder;
    // Empty means Cancel, and it is empty until a test calls Open or sets it.
    std::optional<QString> answer; // what the file dialog answers
    int dialogsShown = 0;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The lambda holds this and reads answer when the dialog is asked for, so a test can
        // change the answer between two opens.
        CommonDialog::SetTestResponder([this](const CommonDialog&, bool) {
            ++dialogsShown;
            return answer;
        });
    }
    void TearDown() override { CommonDialog::SetTestResponder({}); }

    // The QFile closes when the function returns, so the content is on disk before the path is
    // used. WriteOnly truncates, which lets the loops below reuse one name such as lines.pts for
    // different contents.
    QString WriteFile(const QString& name, const std::string& content)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
        return path;
    }
    void Open(const QString& path)
    {
        // The answer stays set afterwards; a later click on the menu would open the same path
        // again unless the test resets it.
        answer = path;
        form.MnuFileOpen_Click();
    }
    QStringList Boxes() const
    {
        // The order Xmin, Xmax, step X, Ymax, step Y is the one the expected lists below rely on.
        return {form.Txt_Xmin->text(), form.Txt_Xmax->text(), form.Txt_ZoomStepX->text(), form.Txt_Ymax->text(),
                form.Txt_ZoomStepY->text()};
    }
    const QImage& Picture() const { return form.SignalView->image(); }
    int InkPixels() const
    {
        int count = 0;
        const QImage& image = Picture();
        // Adds 1 for a pixel that is exactly black; a grey or coloured pixel does not count.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == QColor(Qt::black);
        return count;
    }
    // The pixel under a logical point of the picture.
    QPoint PixelOf(double x, double y) const
    {
        const QPointF p = form.SignalView->ToPixel(x, y);
        // A point on the right or bottom edge, such as x = 3 on a scale 3 wide, can map to one
        // past the last pixel, so it is pulled back into the image.
        return QPoint(std::min(static_cast<int>(p.x()), Picture().width() - 1),
                      std::min(static_cast<int>(p.y()), Picture().height() - 1));
    }
    bool InkNear(QPoint p, int slack = 1) const
    {
        const QImage& image = Picture();
        // Searches a square of 2 * slack + 1 pixels a side, 3 by 3 by default and 7 by 7 with
        // slack 3. The tolerance absorbs rounding differences between PixelOf and the line
        // drawing; the larger one makes the "no ink here" checks stricter.
        for (int dy = -slack; dy <= slack; ++dy)
            for (int dx = -slack; dx <= slack; ++dx) {
                const QPoint q(p.x() + dx, p.y() + dy);
                // The bounds test comes first because the square may hang over the edge, where
                // pixelColor has no valid pixel to read.
                if (image.rect().contains(q) && image.pixelColor(q) == QColor(Qt::black))
                    return true;
            }
        return false;
    }
    // Ink along the segment between two logical points, at every 8th pixel column.
    void ExpectSegment(double x1, double y1, double x2, double y2) const
    {
        // The first point must not lie right of the second, or the loop below runs zero times and
        // checks nothing.
        const QPoint a = PixelOf(x1, y1), b = PixelOf(x2, y2);
        for (int x = a.x(); x <= b.x(); x += 8) {
            // t is the share of the way from a to b: between columns 0 and 80, column 40 gives 0.5
            // and so the row halfway. A vertical segment has no width to divide by, so t is 0 and
            // just its first end is checked.
            const double t = b.x() == a.x() ? 0.0 : double(x - a.x()) / (b.x() - a.x());
            const QPoint on(x, static_cast<int>(std::lround(a.y() + t * (b.y() - a.y()))));
            EXPECT_TRUE(InkNear(on)) << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ") at pixel " << on.x()
                                     << "," << on.y();
        }
    }
};

const QStringList kStartBoxes = {"0", "10000", "10", "32768", "10"}; // Xmin, Xmax, step X, Ymax, step Y

TEST_F(PlotViewer, StartsWithTheDesignedWindow)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(Boxes(), kStartBoxes);
    EXPECT_EQ(form.NB_PTS, 0);
    EXPECT_TRUE(form.PtsData.empty());
    EXPECT_EQ(InkPixels(), 0);
    // The scale does not follow the boxes yet: Xmax already reads 10000, but the width stays 15
    // until the first draw.
    EXPECT_EQ(form.SignalView->ScaleWidth(), 15);
    EXPECT_EQ(form.SignalView->ScaleHeight(), 15);
    EXPECT_EQ(form.SignalView->BackColor(), QColor(Qt::white));
    EXPECT_EQ(form.SignalView->ForeColor(), QColor(Qt::black));
    EXPECT_EQ(form.mnuFile->title(), QStringLiteral("&Fichier"));
    EXPECT_EQ(form.MnuFileOpen->text(), QStringLiteral("&Ouvrir"));
    EXPECT_EQ(form.Frame2->title(), QStringLiteral("Paramètres"));

    // Rectangles are relative to the control's parent, as QWidget::geometry gives them. The
    // caption is both the expected text and the name in a failure message; for the picture and the
    // list it is empty and not compared.
    struct Placed {
        QWidget* control;
        QRect pixels;
        QString caption;
    };
    const Placed table[] = {
        {form.Frame1, {8, 8, 209, 73}, "Commandes"},   {form.cmdDraw, {8, 24, 81, 25}, "Draw"},
        {form.cmdClear, {104, 24, 89, 25}, "Clear"},   {form.Frame2, {224, 8, 305, 73}, "Paramètres"},
        {form.Txt_Xmin, {16, 32, 65, 19}, "0"},        {form.Txt_Xmax, {120, 32, 65, 19}, "10000"},
        {form.Txt_Ymax, {192, 32, 65, 19}, "32768"},   {form.Frame3, {536, 8, 321, 73}, "Zoom"},
        {form.cmd_ZoomX_Minus, {8, 40, 33, 25}, "-"},  {form.cmd_ZoomX_Plus, {48, 40, 33, 25}, "+"},
        {form.cmd_ZoomY_Minus, {88, 40, 33, 25}, "-"}, {form.cmd_ZoomY_Plus, {128, 40, 33, 25}, "+"},
        {form.Txt_ZoomStepX, {168, 40, 41, 19}, "10"}, {form.Txt_ZoomStepY, {248, 40, 41, 19}, "10"},
        {form.SignalView, {0, 104, 745, 385}, ""},     {form.PtsLst, {752, 104, 105, 381}, ""},
    };
    for (const Placed& p : table) {
        EXPECT_EQ(p.control->geometry(), p.pixels) << p.caption.toStdString();
        // qobject_cast gives null for another kind of widget, so a table row runs just the text
        // check that suits its control.
        if (auto* button = qobject_cast<QPushButton*>(p.control)) {
            EXPECT_EQ(button->text(), p.caption);
        }
        if (auto* box = qobject_cast<QLineEdit*>(p.control)) {
            EXPECT_EQ(box->text(), p.caption);
            EXPECT_TRUE(box->alignment() & Qt::AlignHCenter);
        }
        if (auto* frame = qobject_cast<QGroupBox*>(p.control)) {
            EXPECT_EQ(frame->title(), p.caption);
        }
    }
    EXPECT_EQ(form.cmd_ZoomX_Plus->font().pointSizeF(), 18);
    EXPECT_TRUE(form.cmd_ZoomX_Plus->font().bold());
    EXPECT_TRUE(form.Label7->font().bold());
}

TEST_F(PlotViewer, LabelsFitTheirTextInsideTheirFramesWithoutOverlap)
{
    // Text measured in a substitute font would say nothing about the design, so the test stops
    // here when a font is missing.
    ASSERT_TRUE(MissingDesignFonts().isEmpty()) << MissingDesignFonts().join('\n').toStdString();
    const std::vector<QLabel*> labels = {form.Label1, form.Label3, form.Label4, form.Label5,
                                         form.Label6, form.Label7, form.Label8};
    // Must stay in the same order as labels, since the loop pairs them by index.
    const QStringList captions = {"Xmin", "Xmax", "Ymax", "Zoom X", "Zoom Y", "Zoom step X", "Zoom step Y"};
    for (size_t i = 0; i < labels.size(); ++i) {
        QLabel* label = labels[i];
        EXPECT_EQ(label->text(), captions[static_cast<qsizetype>(i)]);
        const QFontMetrics metrics(label->font());
        EXPECT_GE(label->width(), metrics.horizontalAdvance(label->text())) << label->text().toStdString();
        EXPECT_GE(label->height(), metrics.height()) << label->text().toStdString();
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry())) << label->text().toStdString();
        // Starting at i + 1 compares a pair once and never a label with itself. Labels of
        // different frames are left out because their rectangles have different origins.
        for (size_t j = i + 1; j < labels.size(); ++j)
            if (labels[j]->parentWidget() == label->parentWidget()) {
                EXPECT_FALSE(label->geometry().intersects(labels[j]->geometry()))
                    << label->text().toStdString() << " / " << labels[j]->text().toStdString();
            }
    }
}

TEST_F(PlotViewer, OpenAsksForAPointFileOnTheFirstFilterEachTime)
{
    QString title, filter, extension, initialFolder;
    // The start values 0 and true differ from the expected 1 and false, so the checks fail if the
    // dialog is never asked for.
    int filterIndex = 0;
    bool saving = true;
    // Replaces the fixture's responder for this test to record what the dialog was given. It
    // writes to the locals above by reference, so the dialog must not be asked for again once the
    // test body has ended. Returning no path acts as Cancel.
    CommonDialog::SetTestResponder([&](const CommonDialog& dialog, bool save) {
        title = dialog.DialogTitle, filter = dialog.Filter, extension = dialog.DefaultExt;
        initialFolder = dialog.InitDir, filterIndex = dialog.FilterIndex, saving = save;
        return std::optional<QString>();
    });
    form.Dialog.FilterIndex = 3; // "Tous les fichiers", chosen at the last open
    form.MnuFileOpen_Click();
    EXPECT_EQ(title, QStringLiteral("Ouvrir un fichier de points"));
    EXPECT_EQ(
        filter,
        QStringLiteral("Fichiers de points (*.pts)|*.pts|Fichiers texte (*.txt)|*.txt|Tous les fichiers (*.*)|*.*"));
    EXPECT_EQ(extension, QStringLiteral("1"));
    EXPECT_EQ(initialFolder, QCoreApplication::applicationDirPath());
    // The 3 set above must be back at 1, the *.pts filter, when the dialog appears.
    EXPECT_EQ(filterIndex, 1);
    EXPECT_FALSE(saving);
}

TEST_F(PlotViewer, ThreeLineFileLoadsAndDrawsItsPolyline)
{
    form.PtsLst->addItem(QStringLiteral("stale"));
    Open(WriteFile("three.pts", "1\r\n-2\r\n3\r\n"));
    EXPECT_EQ(form.NB_PTS, 3);
    // The last sample is stored twice, so three lines give four points and therefore three
    // segments, the last one flat.
    EXPECT_EQ(form.PtsData, (Samples {1, -2, 3, 3}));
    // Xmax is the sample count and Ymax the largest magnitude. The expected steps fit a fiftieth
    // of each: 3 / 50 is 0.06 for Y, and 0 in whole numbers for X.
    EXPECT_EQ(Boxes(), (QStringList {"0", "3", "0", "3", "0.06"}));
    EXPECT_EQ(form.PtsLst->count(), 0);
    EXPECT_EQ(InkPixels(), 0); // opening does not draw

    form.cmdDraw_Click();
    EXPECT_EQ(form.Xmax, 3);
    EXPECT_EQ(form.Ymax, 3);
    EXPECT_EQ(form.SignalView->ScaleWidth(), 3);
    // The height is twice Ymax, which puts the value 0 in the middle of the picture.
    EXPECT_EQ(form.SignalView->ScaleHeight(), 6);
    // The logical y is Ymax minus the sample, counted from the top: sample 1 lies at 3 - 1 = 2,
    // sample -2 at 5 and sample 3 at 0.
    ExpectSegment(0, 2, 1, 5);
    ExpectSegment(1, 5, 2, 0);
    ExpectSegment(2, 0, 3, 0);
    const QImage& image = Picture();
    for (int x = PixelOf(2, 0).x(); x < image.width(); ++x) // the flat last segment on the top edge
        EXPECT_EQ(image.pixelColor(x, 0), QColor(Qt::black)) << x;
    EXPECT_FALSE(InkNear(PixelOf(0.5, 1), 3)); // above the first segment
    EXPECT_FALSE(InkNear(PixelOf(2.5, 3), 3)); // below the last
    EXPECT_FALSE(InkNear(PixelOf(0.2, 5.5), 3));
    // A thin line takes about one pixel per column or row it crosses, far fewer than three full
    // rows; a filled shape would go over this.
    EXPECT_LT(InkPixels(), 3 * image.width()); // lines, not areas
}

// A file named on the command line opens as the menu's would, without the dialog.
TEST_F(PlotViewer, AFileGivenAtStartOpensWithoutTheDialog)
{
    // The dialog's answer is still empty here, so a detour through the dialog would count as
    // Cancel and leave the count at 0.
    form.OpenFile(WriteFile("given.pts", "1\r\n-2\r\n3\r\n"));
    EXPECT_EQ(form.NB_PTS, 3);
    EXPECT_EQ(Boxes(), (QStringList {"0", "3", "0", "3", "0.06"}));
}

TEST_F(PlotViewer, BoxesDescribeTheFullExtentOfALongFile)
{
    std::string content;
    for (int k = 0; k < 22050; ++k)
        content += std::to_string(k == 1000 ? -32767 : k % 20000) + "\r\n";
    Open(WriteFile("long.pts", content));
    EXPECT_EQ(form.NB_PTS, 22050);
    EXPECT_EQ(Boxes(), (QStringList {"0", "22050", "441", "32767", "655.34"}));
}

// A value set by the program shows from its start in its narrow box (the
// caret before its first character), as in the classic text box: "12.19",
// not the end "2.1912". The same after the zoom buttons rewrite a box.
TEST_F(PlotViewer, BoxesShowTheValuesTheProgramSetsFromTheirStart)
{
    // The step 609.56 / 50 = 12.1912 is too long for its box. QLineEdit::setText leaves the cursor
    // at the end, so the program has to move it back to 0 after its own writes, on loading as well
    // as on zooming.
    Open(WriteFile("wide.pts", "609.56\r\n-3\r\n"));
    EXPECT_EQ(form.Txt_ZoomStepY->text(), QStringLiteral("12.1912"));
    form.cmd_ZoomY_Plus_Click();
    form.cmd_ZoomX_Minus_Click();
    for (QLineEdit* box : {form.Txt_Xmin, form.Txt_Xmax, form.Txt_ZoomStepX, form.Txt_Ymax, form.Txt_ZoomStepY})
        EXPECT_EQ(box->cursorPosition(), 0) << box->objectName().toStdString() << " " << box->text().toStdString();
}

TEST_F(PlotViewer, LinesEndAsTheTextLineRulesSay)
{
    struct Case {
        const char* name;
        std::string content;
        Samples samples;
    };
    // A line end at the end of the file starts no further line: "1\r2\r" holds two samples. A
    // number is read as far as it goes, so "3,5" gives 3; "abc" and an empty line give 0 instead
    // of being skipped; &HFF is hexadecimal 255.
    const Case cases[] = {
        {"last line without end", "1\r\n2", {1, 2, 2}},
        {"lone CR ends", "1\r2\r", {1, 2, 2}},
        {"LF-only lines (Linux files)", "12\n34\n", {12, 34, 34}},
        {"values as the reader takes them",
         "12.7\r\n3,5\r\nabc\r\n\r\n&HFF\r\n-1e2\r\n",
         {12.7f, 3, 0, 0, 255, -100, -100}},
    };
    for (const Case& c : cases) {
        Open(WriteFile("lines.pts", c.content));
        EXPECT_EQ(form.PtsData, c.samples) << c.name;
        // The expected list includes the repeated last sample, so the count is one less: six
        // lines, seven entries.
        EXPECT_EQ(form.NB_PTS, static_cast<int32_t>(c.samples.size()) - 1) << c.name;
    }
}

TEST_F(PlotViewer, FailedOpensLeaveTheStateOfTheFailureTable)
{
    Open(WriteFile("good.pts", "5\r\n-6\r\n"));
    form.cmdDraw_Click();
    // A separate copy, since Picture() refers to the live image that later commands may paint on.
    const QImage drawn = Picture().copy();
    const QStringList loadedBoxes = Boxes();
    const QString goodPath = form.PtsFile;

    // Cancel: nothing changes.
    form.PtsLst->addItem(QStringLiteral("x"));
    // The extra list item is a probe: Cancel must keep it, while the failed opens below must
    // remove it.
    answer = std::nullopt;
    form.MnuFileOpen_Click();
    EXPECT_EQ(form.PtsFile, goodPath);
    EXPECT_EQ(form.PtsLst->count(), 1);
    EXPECT_EQ(form.NB_PTS, 2);
    EXPECT_EQ(form.PtsData, (Samples {5, -6, -6}));

    // Missing file, a folder, a FIFO (no writer: a blocking open would freeze
    // the window), endless devices and a line beyond the line-length bound:
    // the new path, an empty list, nothing loaded.
    const QString fifo = folder.filePath("fifo.pts");
    // Without the FIFO this path would merely be another missing file, so the test stops if it
    // cannot be made. Mode 0600 lets the owner read it, so permissions are not what makes the open
    // fail.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // One character over the bound, between two good lines. The count of 0 below shows that the
    // good first line is not kept either.
    const QString overlong =
        WriteFile("overlong.pts", "1\r\n" + std::string(kMaxTextLineLength + 1, '2') + "\r\n3\r\n");
    for (const QString& path : {folder.filePath("missing.pts"), folder.path(), fifo, QStringLiteral("/dev/zero"),
                                QStringLiteral("/dev/urandom"), overlong}) {
        Open(path);
        EXPECT_EQ(form.PtsFile, path);
        EXPECT_EQ(form.PtsLst->count(), 0);
        EXPECT_EQ(form.NB_PTS, 0);
        EXPECT_EQ(Boxes(), loadedBoxes);
        // Puts an item back so that the empty-list check means something for the next path.
        form.PtsLst->addItem(QStringLiteral("x"));
    }

    // Empty file: one entry 0, boxes unchanged.
    Open(WriteFile("empty.pts", ""));
    EXPECT_EQ(form.NB_PTS, 0);
    // The array has one entry more than the count, so even a count of 0 leaves a single 0 in it.
    EXPECT_EQ(form.PtsData, (Samples {0}));
    EXPECT_EQ(Boxes(), loadedBoxes);
    EXPECT_EQ(Picture(), drawn); // no open command draws

    // A number beyond the range: the new count, the samples before it, zeros after.
    for (const char* tooLarge : {"1E400", "1E39"}) {
        // 1E400 is too large for a double, while 1E39 fits a double but not a float, whose limit
        // is about 3.4E38. Both must end the same way.
        Open(WriteFile("large.pts", std::string("7\r\n8\r\n") + tooLarge + "\r\n9\r\n"));
        EXPECT_EQ(form.NB_PTS, 4) << tooLarge;
        // Four lines make five entries. Reading stops at the third, so the 9 is never stored and
        // no last sample is repeated.
        EXPECT_EQ(form.PtsData, (Samples {7, 8, 0, 0, 0})) << tooLarge;
        EXPECT_EQ(Boxes(), loadedBoxes) << tooLarge;
    }
    form.cmdDraw_Click(); // a half-read file still draws without harm
    // Xmax 2 and Ymax 6 still come from good.pts. Samples 7 and 8 lie above the top edge (6 - 7 =
    // -1), but the segment from 8 down to 0 crosses the picture and leaves ink.
    EXPECT_GT(InkPixels(), 0);
}

TEST_F(PlotViewer, ValuesJustInsideTheSingleRangeLoad)
{
    Open(WriteFile("edge.pts", "3.4028235E38\r\n-3.4028235E38\r\n1E-50\r\n"));
    EXPECT_EQ(form.NB_PTS, 3);
    // 1E-50 is too small for a float and becomes 0, which is no failure, unlike a number that is
    // too large.
    EXPECT_EQ(form.PtsData, (Samples {3.4028235e38f, -3.4028235e38f, 0.0f, 0.0f}));
    // Seven significant digits give a value just below the largest float, so the box can be read
    // back.
    EXPECT_EQ(form.Txt_Ymax->text(), QStringLiteral("3.402823E+38"));
    form.cmdDraw_Click(); // every segment far beyond the picture but the last
}

TEST_F(PlotViewer, DrawWithNothingLoadedClearsAndSetsTheCoordinates)
{
    // A diagonal over the start scale of 15 by 15 puts ink there for Draw to clear.
    form.SignalView->Line(0, 0, 15, 15);
    form.cmdDraw_Click();
    EXPECT_EQ(InkPixels(), 0);
    EXPECT_EQ(form.SignalView->ScaleWidth(), 10000);
    // Twice the 32768 in the Ymax box.
    EXPECT_EQ(form.SignalView->ScaleHeight(), 65536);

    // An empty file leaves one sample but a count of 0, so there is still no segment to draw.
    Open(WriteFile("empty.pts", ""));
    form.SignalView->Line(0, 0, 15, 15);
    form.cmdDraw_Click();
    EXPECT_EQ(InkPixels(), 0);
}

TEST_F(PlotViewer, DrawRefusesAPictureWithoutWidthOrHeight)
{
    Open(WriteFile("three.pts", "1\r\n-2\r\n3\r\n"));
    form.cmdDraw_Click();
    const QImage drawn = Picture().copy();
    struct Case {
        const char* xmax;
        const char* ymax;
    };
    // The size is lost in several ways: 0 itself, an empty box or text that reads as 0, a value as
    // small as 1E-50, and one too large, 1E999 for Xmax or 1E39 for the 32-bit Ymax.
    const Case cases[] = {{"0", "3"}, {"", "3"},      {"abc", "3"},   {"3", "0"},    {"3", ""},
                          {"3", "x"}, {"1E-50", "3"}, {"1E999", "3"}, {"3", "1E39"}, {"3", "1E-50"}};
    for (const Case& c : cases) {
        form.Txt_Xmax->setText(QString::fromLatin1(c.xmax));
        form.Txt_Ymax->setText(QString::fromLatin1(c.ymax));
        form.cmdDraw_Click();
        // The refusal has to come before the picture is cleared and before the scale is set, so
        // both are still those of the first draw.
        EXPECT_EQ(Picture(), drawn) << c.xmax << " / " << c.ymax;
        EXPECT_EQ(form.SignalView->ScaleWidth(), 3) << c.xmax << " / " << c.ymax;
        EXPECT_EQ(form.SignalView->ScaleHeight(), 6) << c.xmax << " / " << c.ymax;
    }
}

TEST_F(PlotViewer, NegativeYmaxTurnsThePlotUpsideDown)
{
    Open(WriteFile("three.pts", "1\r\n-2\r\n3\r\n"));
    // The same formulas now run negative: sample 3 lies at -3 - 3 = -6 on a height of 2 * -3 = -6,
    // which is the far edge, the bottom row.
    form.Txt_Ymax->setText(QStringLiteral("-3"));
    form.cmdDraw_Click();
    const QImage& image = Picture();
    const int bottom = image.height() - 1;
    for (int x = PixelOf(2, 0).x() + 1; x < image.width(); ++x) // the value 3 now on the bottom edge
        EXPECT_EQ(image.pixelColor(x, bottom), QColor(Qt::black)) << x;
    EXPECT_FALSE(InkNear(QPoint(image.width() - 10, 0), 3));
}

TEST_F(PlotViewer, ClearEmptiesThePictureAndDrawBringsItBack)
{
    Open(WriteFile("three.pts", "1\r\n-2\r\n3\r\n"));
    form.cmdDraw_Click();
    const QImage drawn = Picture().copy();
    form.cmdClear_Click();
    EXPECT_EQ(InkPixels(), 0);
    // Clear removes ink only. Samples, boxes and scale stay, which is why the next Draw gives the
    // identical image.
    EXPECT_EQ(form.SignalView->ScaleWidth(), 3);
    EXPECT_EQ(Boxes(), (QStringList {"0", "3", "0", "3", "0.06"}));
    form.cmdDraw_Click();
    EXPECT_EQ(Picture(), drawn);
}

TEST_F(PlotViewer, ZoomXStepsAndRefusals)
{
    // expected holds the Xmax text after each press, so its length is also the number of presses.
    struct Case {
        const char* xmax;
        const char* step;
        bool minus;
        std::vector<QString> expected;
    };
    // With 10 and step 4 the presses give 6, then 2; the third would give -2 and leaves the 2. In
    // 64 bits 0.3 - 0.1 is 0.19999999999999998, which the box shows as 0.2.
    const Case cases[] = {
        {"10", "10", true, {"10"}}, // would reach 0: refused
        {"10", "4", true, {"6", "2", "2"}}, // then refused
        {"10", "4", false, {"14", "18"}},
        {"10", "0", true, {"10", "10"}}, // redraws without change
        {"10", "0", false, {"10"}},
        {"0.3", "0.1", true, {"0.2", "0.1", "0.1"}}, // 64-bit arithmetic: 0.1 - 0.1 is 0 -> refused
        {"1E308", "1E308", false, {"1E308"}}, // no number beyond the range is written
    };
    Open(WriteFile("three.pts", "1\r\n-2\r\n3\r\n"));
    for (const Case& c : cases) {
        form.Txt_Xmax->setText(QString::fromLatin1(c.xmax));
        form.Txt_ZoomStepX->setText(QString::fromLatin1(c.step));
        std::vector<QString> seen;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // Clearing before the press means that ink afterwards can only come from the press
            // itself.
            form.cmdClear_Click();
            const QString before = form.Txt_Xmax->text();
            c.minus ? form.cmd_ZoomX_Minus_Click() : form.cmd_ZoomX_Plus_Click();
            seen.push_back(form.Txt_Xmax->text());
            // Works out the refusal from the box text: minus refuses a result of 0 or less, plus
            // refuses only a sum that is no longer finite, as 1E308 + 1E308.
            const bool refused = c.minus ? before.toDouble() - QString::fromLatin1(c.step).toDouble() <= 0
                                         : !std::isfinite(before.toDouble() + QString::fromLatin1(c.step).toDouble());
            EXPECT_EQ(InkPixels() > 0, !refused) << c.xmax << " step " << c.step << " press " << i;
            // The step is taken from its box even when the press is refused.
            EXPECT_EQ(form.ZoomStepX, QString::fromLatin1(c.step).toDouble());
        }
        EXPECT_EQ(seen, c.expected) << c.xmax << " step " << c.step;
    }
}

// The largest double written back into Xmax must stay a number the next
// command can read.
TEST_F(PlotViewer, TheLargestXmaxStaysReadableThroughTheZoom)
{
    Open(WriteFile("three.pts", "1\r\n-2\r\n3\r\n"));
    // Rounded to 15 digits this would be 1.79769313486232E+308, which is above the largest double
    // and could not be read back. The expected text therefore ends in 231.
    form.Txt_Xmax->setText(QStringLiteral("1.7976931348623157e308"));
    form.Txt_ZoomStepX->setText(QStringLiteral("0"));
    // The second press starts from the text the first one wrote, which proves that it can be read.
    for (int press = 0; press < 2; ++press) {
        form.cmd_ZoomX_Plus_Click();
        EXPECT_EQ(form.Txt_Xmax->text(), QStringLiteral("1.79769313486231E+308")) << press;
        EXPECT_EQ(BoxValue(form.Txt_Xmax), 1.79769313486231e308) << press;
    }
}

TEST_F(PlotViewer, ZoomYUsesSingleArithmetic)
{
    Open(WriteFile("three.pts", "1\r\n-2\r\n3\r\n"));
    form.cmd_ZoomY_Minus_Click();
    EXPECT_EQ(form.Txt_Ymax->text(), QStringLiteral("2.94"));
    EXPECT_EQ(form.Ymax, 2.94f);
    // Twice the float nearest to 2.94, which is not the same double as 2 * 2.94.
    EXPECT_EQ(form.SignalView->ScaleHeight(), 2.0 * static_cast<double>(2.94f));
    // Up from 2.94 to 3 and then to 3.06, in steps of 3 / 50 = 0.06.
    form.cmd_ZoomY_Plus_Click();
    form.cmd_ZoomY_Plus_Click();
    EXPECT_EQ(form.Txt_Ymax->text(), QStringLiteral("3.06"));
    EXPECT_EQ(form.ZoomStepY, 0.06f);

    form.Txt_Ymax->setText(QStringLiteral("1"));
    form.Txt_ZoomStepY->setText(QStringLiteral("1"));
    form.cmdClear_Click();
    form.cmd_ZoomY_Minus_Click(); // would reach 0: refused, not redrawn
    EXPECT_EQ(form.Txt_Ymax->text(), QStringLiteral("1"));
    EXPECT_EQ(InkPixels(), 0);
    // The typed 1 has reached the field although the zoom was refused.
    EXPECT_EQ(form.Ymax, 1.0f);

    form.Txt_Ymax->setText(QStringLiteral("3E38"));
    form.Txt_ZoomStepY->setText(QStringLiteral("3E38"));
    // 3E38 + 3E38 is 6E38, over the float limit of about 3.4E38. The box keeps the text as typed.
    form.cmd_ZoomY_Plus_Click(); // beyond a 32-bit float: refused
    EXPECT_EQ(form.Txt_Ymax->text(), QStringLiteral("3E38"));
}

TEST_F(PlotViewer, XminRuleRunsWhenTheFocusLeavesBeforeTheClick)
{
    // Focus events arrive only in a shown and active window, so the test waits for that before it
    // goes on.
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Txt_Xmin->setFocus();
    form.Txt_Xmin->setText(QStringLiteral("100"));
    // The press moves the focus to the button before the click is handled, so the rule runs first:
    // Xmax becomes 10000 - 100 = 9900, and Draw already uses it.
    QTest::mouseClick(form.cmdDraw, Qt::LeftButton);
    EXPECT_EQ(form.Txt_Xmax->text(), QStringLiteral("9900"));
    EXPECT_EQ(form.SignalView->ScaleWidth(), 9900); // drawn with the lowered Xmax
    form.Txt_Xmin->setFocus();
    // Xmin still reads 100, so leaving it again subtracts once more: 9900 - 100 = 9800.
    QTest::mouseClick(form.cmdClear, Qt::LeftButton);
    EXPECT_EQ(form.Txt_Xmax->text(), QStringLiteral("9800"));
    EXPECT_EQ(form.SignalView->ScaleWidth(), 9900); // the rule itself does not redraw
    QTest::mouseClick(form.cmdDraw, Qt::LeftButton); // focus was not in Xmin: no rule
    EXPECT_EQ(form.Txt_Xmax->text(), QStringLiteral("9800"));

    form.Txt_Xmin->setFocus();
    form.Txt_Xmin->setText(QStringLiteral("abc")); // reads as 0
    // Leaving by keyboard runs the same rule; with Xmin read as 0 it subtracts nothing.
    QTest::keyClick(form.Txt_Xmin, Qt::Key_Tab);
    EXPECT_EQ(form.Txt_Xmax->text(), QStringLiteral("9800"));

    Open(WriteFile("three.pts", "1\r\n-2\r\n3\r\n")); // writing Xmin from the program is no focus change
    EXPECT_EQ(form.Txt_Xmax->text(), QStringLiteral("3"));
}

} // namespace
