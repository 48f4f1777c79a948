// A picture box with persistent drawing: everything is drawn on an image the
// size of the widget, which survives repaints, and shown from it.
// Drawing uses a logical coordinate system set by Scale(left, top, width,
// height): x = left is the left edge, x = left + width the right edge, and
// likewise for y; a negative height puts y = top at the bottom edge, so the
// picture is flipped. Until Scale is called the units are pixels.
// A logical unit at (x, y) lands on the pixel whose top-left corner is the
// mapped point, rounded down.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;

class PictureBox : public QWidget {
public:
    explicit PictureBox(QWidget* parent = nullptr);
    ~PictureBox() override;

    // Logical coordinate system. Returns false, changing nothing, when the
    // width or height is 0 or not a finite number (no mapping would exist).
    bool Scale(double left, double top, double width, double height);
    // Back to pixel units that follow the widget's size.
    void ScalePixels();
    double ScaleLeft() const;
    double ScaleTop() const;
    double ScaleWidth() const;
    double ScaleHeight() const;
    // Logical point to pixel position (fractional, before rounding down).
    QPointF ToPixel(double x, double y) const;

    // One pixel at (x, y); no colour given: the foreground colour.
    void PSet(double x, double y, QColor color = QColor());
    // A segment, both ends included; parts outside the picture are cut off.
    void Line(double x1, double y1, double x2, double y2, QColor color = QColor());
    // The colour of the pixel under the logical point (invalid outside).
    QColor Point(double x, double y) const;

    // Text is printed in the foreground colour, transparently, with its
    // top-left corner at (CurrentX, CurrentY); then CurrentX goes back to the
    // left edge and CurrentY one text line down.
    double CurrentX = 0.0;
    double CurrentY = 0.0;
    void Print(const QString& text);
    double TextWidth(const QString& text) const; // logical units
    double TextHeight(const QString& text) const; // logical units
    void SetFontName(const QString& family);
    void SetFontSize(double points);
    void SetFontBold(bool bold);
    const QFont& DrawFont() const { return font_; }

    // Clears the picture to the background colour; CurrentX/CurrentY go to
    // the top-left corner. The coordinate system stays.
    void Cls();
    // Setting the background colour also clears the picture.
    void SetBackColor(const QColor& color);
    void SetForeColor(const QColor& color);
    QColor BackColor() const { return backColor_; }
    QColor ForeColor() const { return foreColor_; }

    // The persistent picture, with everything drawn so far.
    const QImage& image() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPainter& Painter() const;
    void SetPixel(const QPointF& pixel, const QColor& color);
    void FlushLines() const;
    void EndPainting() const;
    void FitImageToWidget() const;
    void ScheduleRepaint();
    double UnitsPerPixelX() const;
    double UnitsPerPixelY() const;

    mutable QImage image_;
    mutable std::unique_ptr<QPainter> painter_;
    mutable std::vector<QLineF> pendingLines_;
    mutable QColor pendingColor_;
    QFont font_;
    QColor backColor_ = Qt::white;
    QColor foreColor_ = Qt::black;
    bool pixelUnits_ = true;
    double left_ = 0.0, top_ = 0.0, width_ = 1.0, height_ = 1.0;
    bool repaintPending_ = false;
};
