/*
 * Draws on a PictureBox in logical coordinates and checks the pixels that result, read back
 * through image(), Point() or grab(). The usual path is: resize fixes the pixel size, Scale lays a
 * logical rectangle over it, drawing calls follow, and IsInk, InkNear or InkCount examine the
 * picture. Without a Scale call the logical units are pixels. Colours are compared exactly, so the
 * tests also demand strokes and letters without blended edges. Every test builds its own box, so
 * no scale, colour or position passes from one to the next.
 */
#include "platform/gui/PictureBox.h"

#include <QPixmap>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Exact match only: a pixel blended between ink and background counts as no ink. The default is
// black because that is what a fresh box draws with when no colour is given. The coordinates must
// lie inside the image.
bool IsInk(const QImage& image, int x, int y, QColor ink = Qt::black)
{
    return image.pixelColor(x, y) == ink;
}

// Ink within `slack` pixels of (x, y).
bool InkNear(const QImage& image, int x, int y, int slack = 1)
{
    // Searches a square of side 2 * slack + 1, so the default slack looks at nine pixels.
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx) {
            int px = x + dx, py = y + dy;
            // The bounds come first in the condition, so IsInk is not asked about a pixel outside
            // the image when (x, y) lies at an edge.
            if (px >= 0 && py >= 0 && px < image.width() && py < image.height() && IsInk(image, px, py))
                return true;
        }
    return false;
}

// Counting the whole picture catches stray pixels that a check of the expected places would miss.
int InkCount(const QImage& image, QColor ink = Qt::black)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += IsInk(image, x, y, ink);
    return count;
}

TEST(PictureBox, LogicalCoordinatesMapToPixels)
{
    struct Case {
        double left, top, width, height, x, y;
        int column, row;
    };
    // The column is (x - left) / width * 200 rounded down, the row (y - top) / height * 100. So
    // 10.09 of 20 units gives 100.9, column 100, and 5 of 6 units gives 83.3, row 83. With top 10
    // and height -10, y = 0 gives 100, one past the last row, and is expected on row 99.
    const Case cases[] = {
        {0, 0, 200, 100, 0, 0, 0, 0}, // same units as pixels
        {0, 0, 200, 100, 199, 99, 199, 99},   {0, 0, 20, 10, 10, 5, 100, 50}, // ten pixels per unit
        {0, 0, 20, 10, 10.09, 5.09, 100, 50}, // rounded down inside a unit
        {-10, 0, 20, 10, 0, 0, 100, 0}, // left edge at -10
        {0, 10, 20, -10, 0, 0, 0, 99}, // negative height: y grows upwards
        {0, 10, 20, -10, 0, 10, 0, 0},        {0, 0, 3, 6, 1, 5, 66, 83}, // the plot viewer's 3 x 6 system
    };
    for (const Case& c : cases) {
        PictureBox box;
        box.resize(200, 100);
        ASSERT_TRUE(box.Scale(c.left, c.top, c.width, c.height));
        box.PSet(c.x, c.y, Qt::red);
        EXPECT_EQ(box.image().pixelColor(c.column, c.row), QColor(Qt::red))
            << "(" << c.x << ", " << c.y << ") in " << c.left << "," << c.top << "," << c.width << "," << c.height;
        // A point is one pixel at any scale, even where a unit covers ten pixels each way.
        EXPECT_EQ(InkCount(box.image(), Qt::red), 1);
        EXPECT_EQ(box.Point(c.x, c.y), QColor(Qt::red));
    }
}

TEST(PictureBox, RefusesACoordinateSystemWithoutExtent)
{
    PictureBox box;
    box.resize(100, 100);
    ASSERT_TRUE(box.Scale(1, 2, 30, 40));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, NaN and infinite extents are refused, and one bad side is enough. Each call also
    // passes 0, 0 as its corner, so the values read back below would show a refusal that had
    // stored only part of its arguments.
    for (auto [w, h] : {std::pair {0.0, 10.0}, {10.0, 0.0}, {0.0, 0.0}, {nan, 1.0}, {1.0, inf}})
        EXPECT_FALSE(box.Scale(0, 0, w, h)) << w << " x " << h;
    EXPECT_EQ(box.ScaleLeft(), 1);
    EXPECT_EQ(box.ScaleTop(), 2);
    EXPECT_EQ(box.ScaleWidth(), 30);
    EXPECT_EQ(box.ScaleHeight(), 40);
}

TEST(PictureBox, PixelUnitsFollowTheWidgetUntilScaled)
{
    PictureBox box;
    box.resize(64, 32);
    EXPECT_EQ(box.ScaleWidth(), 64);
    EXPECT_EQ(box.ScaleHeight(), 32);
    // No Scale call has been made yet, so both the units and the picture take the new size.
    box.resize(80, 40);
    EXPECT_EQ(box.ScaleWidth(), 80);
    EXPECT_EQ(box.image().size(), QSize(80, 40));
    box.Scale(0, 0, 15, 15);
    // The widget is now 30 pixels wide but keeps its 15 logical units: a resize changes the pixels
    // per unit, not the system.
    box.resize(30, 30);
    EXPECT_EQ(box.ScaleWidth(), 15);
    // Going back to pixel units takes the present size, 30, and not the 80 that was in force
    // before Scale.
    box.ScalePixels();
    EXPECT_EQ(box.ScaleWidth(), 30);
}

TEST(PictureBox, LineDrawsBothEndsAndThePixelsBetween)
{
    PictureBox box;
    box.resize(100, 50);
    box.Line(10, 10, 90, 10);
    // Drawn from the larger y to the smaller: the direction must not cost an end pixel.
    box.Line(5, 40, 5, 20, Qt::blue);
    box.Line(20, 20, 60, 40);
    const QImage& image = box.image();
    for (int x = 10; x <= 90; ++x)
        EXPECT_TRUE(IsInk(image, x, 10)) << x;
    EXPECT_FALSE(IsInk(image, 9, 10));
    EXPECT_FALSE(IsInk(image, 91, 10));
    for (int y = 20; y <= 40; ++y)
        EXPECT_TRUE(IsInk(image, 5, y, Qt::blue)) << y;
    // The line climbs 20 rows over 40 columns, so x = 40 is expected at row 30. One pixel of slack
    // leaves the rounding of a slanted line free.
    for (int x = 20; x <= 60; x += 4)
        EXPECT_TRUE(InkNear(image, x, 20 + (x - 20) / 2)) << x;
    EXPECT_EQ(image.pixelColor(50, 45), QColor(Qt::white));
}

TEST(PictureBox, LineEndsLandOnThePixelsOfTheirPoints)
{
    PictureBox box;
    box.resize(300, 60);
    box.Scale(0, 0, 3, 6); // a hundred by ten pixels per unit
    // 2.55 * 10 is 25.5, row 25. The ends 0 and 1 fall on columns 0 and 100, both included, which
    // is why column 101 must stay empty.
    box.Line(0, 2.55, 1, 2.55); // fractional row: the row a point would take
    // y = 6 works out as row 60 and x = 3 as column 300, each one past the last, so they are
    // expected on row 59 and column 299.
    box.Line(0, 6, 3, 6, Qt::red); // on the bottom and right edges: still visible
    // 1.999 * 100 is 199.9, column 199 and not 200; the rows run from 40.5 to 49.5, thus 40 to 49.
    box.Line(1.999, 4.05, 1.999, 4.95, Qt::blue);
    const QImage& image = box.image();
    for (int x = 0; x <= 100; ++x)
        EXPECT_TRUE(IsInk(image, x, 25)) << x;
    EXPECT_FALSE(IsInk(image, 101, 25));
    for (int x = 0; x < 300; ++x)
        EXPECT_TRUE(IsInk(image, x, 59, Qt::red)) << x;
    for (int y = 40; y <= 49; ++y)
        EXPECT_TRUE(IsInk(image, 199, y, Qt::blue)) << y;
    EXPECT_EQ(box.Point(3, 6), QColor(Qt::red));
}

TEST(PictureBox, LaterDrawingCoversEarlierDrawing)
{
    PictureBox box;
    box.resize(20, 20);
    // Lines, points and text are mixed here because the order of the calls must decide which
    // colour wins, whatever kind of drawing each call is.
    box.Line(0, 5, 19, 5, Qt::red);
    box.Line(5, 0, 5, 19, Qt::blue); // crosses the red line at (5, 5)
    EXPECT_EQ(box.Point(5, 5), QColor(Qt::blue));
    box.PSet(10, 5, Qt::green); // a point over a line not yet on the picture
    EXPECT_EQ(box.Point(10, 5), QColor(Qt::green));
    box.PSet(12, 5, Qt::green);
    box.Line(12, 0, 12, 19, Qt::red); // a line over a point
    EXPECT_EQ(box.Point(12, 5), QColor(Qt::red));
    box.CurrentX = 0;
    box.CurrentY = 0;
    box.Print(QStringLiteral("W")); // text over lines
    box.Line(0, 0, 19, 19, Qt::yellow);
    EXPECT_EQ(box.Point(1, 1), QColor(Qt::yellow));
}

TEST(PictureBox, LinesBeyondTheEdgesAreCutOffWithoutHarm)
{
    PictureBox box;
    box.resize(100, 50);
    box.Scale(0, 0, 10, 10);
    // The box has ten units each way on 100 by 50 pixels, so y = 5 is row 25 and x = 5 is column
    // 50.
    box.Line(-1e12, 5, 1e12, 5); // far beyond both edges
    box.Line(5, -1e300, 5, 1e300);
    box.Line(-50, -50, -20, -20); // wholly outside
    box.Line(0, 0, std::nan(""), 3); // not a number: ignored
    box.Line(0, 0, std::numeric_limits<double>::infinity(), 3);
    const QImage& image = box.image();
    for (int x = 0; x < 100; ++x)
        EXPECT_TRUE(IsInk(image, x, 25)) << x;
    for (int y = 0; y < 50; ++y)
        EXPECT_TRUE(IsInk(image, 50, y)) << y;
    // The full row and the full column share the pixel (50, 25), hence 149. Any pixel left by the
    // outside or non-finite lines would break this total.
    EXPECT_EQ(InkCount(image), 100 + 50 - 1);
}

// Ends near the largest doubles: their differences overflow, and a cut
// computed from them was NaN (then converted to a pixel index; the sanitizer
// build reports that). Doubles 1e308 apart cannot place a cut to the pixel:
// the first case, whose cuts happen to come within a few pixels, is checked
// for its diagonal; every case must draw at most one segment's pixels.
TEST(PictureBox, SegmentsBetweenTheLargestCoordinatesAreCutWithoutNaN)
{
    struct Case {
        double x1, y1, x2, y2;
        bool diagonal;
    };
    // In the first case x2 - x1 is 3e308, above the largest double of about 1.8e308, so a plain
    // subtraction gives infinity. In the last it is 2e15, still below 2^53, where whole numbers
    // are exact.
    const Case cases[] = {
        {-1.5e308, -1.5e308, 1.5e308, 1.5e308, true},
        {1.5e308, 1.5e308, -1.5e308, -1.5e308, false},
        {-1.7e308, 1.7e308, 1.7e308, -1.7e308, false},
        {-DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX, false},
        {-DBL_MAX, 30, DBL_MAX, 30.5, false},
        {-1e15, -1e15, 1e15, 1e15, true}, // far out, yet within what doubles can place
    };
    for (const Case& c : cases) {
        PictureBox box; // pixel units
        box.resize(60, 60);
        box.Line(c.x1, c.y1, c.x2, c.y2);
        const QImage& image = box.image();
        EXPECT_LE(InkCount(image), 2 * 60) << c.x1;
        if (!c.diagonal)
            continue;
        // In pixel units the diagonal cases pass through points with x equal to y; every seventh
        // column is sampled, with three pixels of slack.
        for (int x = 0; x < 60; x += 7)
            EXPECT_TRUE(InkNear(image, x, x, 3)) << c.x1 << " at " << x;
    }
}

TEST(PictureBox, DrawingSurvivesRepaintsAndResizes)
{
    PictureBox box;
    box.resize(40, 40);
    // Shown, so that repaint and resize really paint the widget; grab then reads what the widget
    // displays instead of its stored image.
    box.show();
    box.Line(0, 0, 39, 0, Qt::red);
    box.PSet(20, 20, Qt::green);
    QImage shown = box.grab().toImage();
    EXPECT_EQ(shown.pixelColor(30, 0), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(20, 20), QColor(Qt::green));
    box.repaint();
    // Growing keeps the old pixels where they were, without stretching, and fills the added area
    // with the background.
    box.resize(60, 60);
    shown = box.grab().toImage();
    EXPECT_EQ(shown.pixelColor(30, 0), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(20, 20), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(50, 50), QColor(Qt::white));
}

TEST(PictureBox, ClsAndBackColorClearButKeepTheCoordinates)
{
    PictureBox box;
    box.resize(50, 50);
    box.Scale(0, 0, 5, 5);
    box.Line(0, 0, 5, 5);
    box.CurrentX = 3;
    box.CurrentY = 4;
    // Cls wipes the picture and sends the current position back to the origin, but the 5 by 5
    // system stays.
    box.Cls();
    EXPECT_EQ(InkCount(box.image()), 0);
    EXPECT_EQ(box.image().pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(box.ScaleWidth(), 5);
    EXPECT_EQ(box.CurrentX, 0);
    EXPECT_EQ(box.CurrentY, 0);
    box.SetBackColor(Qt::black);
    box.SetForeColor(Qt::white);
    // A new background repaints the whole picture, all 2500 pixels, and does not wait for the next
    // Cls.
    EXPECT_EQ(InkCount(box.image(), Qt::black), 50 * 50);
    // With no colour given, PSet takes the foreground colour.
    box.PSet(1, 1);
    EXPECT_EQ(box.Point(1, 1), QColor(Qt::white));
}

TEST(PictureBox, PrintPutsTextBelowAndRightOfTheCurrentPosition)
{
    PictureBox box;
    box.resize(120, 60);
    box.SetBackColor(Qt::black);
    box.SetForeColor(QColor(0, 255, 0));
    box.SetFontName(QStringLiteral("Small Fonts"));
    box.SetFontSize(6);
    box.CurrentX = 30;
    box.CurrentY = 20;
    // Measured before Print, since Print moves the current position by this height and returns
    // CurrentX to 0, as at the end of a line.
    const double lineHeight = box.TextHeight(QStringLiteral("Hz"));
    box.Print(QStringLiteral("Hz"));
    EXPECT_EQ(box.CurrentX, 0);
    EXPECT_DOUBLE_EQ(box.CurrentY, 20 + lineHeight);

    const QImage& image = box.image();
    // The extremes start inverted, so the first text pixel sets all four; maxX stays -1 if nothing
    // was drawn.
    int minX = 1000, minY = 1000, maxX = -1, maxY = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::black)) {
                // Anything that is not background must be the pure text colour, so smoothed
                // letters fail here.
                EXPECT_EQ(image.pixelColor(x, y), QColor(0, 255, 0));
                minX = std::min(minX, x), minY = std::min(minY, y);
                maxX = std::max(maxX, x), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "no text drawn";
    // The first letter may begin up to two pixels right of the position, but no ink may lie left
    // of it or above it.
    EXPECT_GE(minX, 30);
    EXPECT_LE(minX, 32);
    EXPECT_GE(minY, 20);
    EXPECT_LE(maxY, 20 + lineHeight);
    EXPECT_LE(maxX, 30 + box.TextWidth(QStringLiteral("Hz")));
}

TEST(PictureBox, TextSizesFollowTheLogicalUnits)
{
    PictureBox box;
    box.resize(100, 100);
    const double widthInPixels = box.TextWidth(QStringLiteral("Sec"));
    box.Scale(0, 0, 50, 200);
    // 50 units over 100 pixels make a unit two pixels wide, so a text 20 pixels wide measures 10
    // units.
    EXPECT_DOUBLE_EQ(box.TextWidth(QStringLiteral("Sec")), widthInPixels / 2);
    box.SetFontSize(16);
    EXPECT_GT(box.TextWidth(QStringLiteral("Sec")), widthInPixels / 2);
}

} // namespace
