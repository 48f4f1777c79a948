#include "platform/gui/PictureBox.h"

#include "platform/gui/Twips.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kLinesPerBatch = 8192;
constexpr int kDotsPerMeterAt96Dpi = 3780; // fonts in points measure as on a 96-dpi screen

// Cuts the segment to the rectangle (Cohen-Sutherland: each cut sets the
// boundary coordinate exactly, so far-out ends keep their precision); false
// when nothing of it is inside. Coordinates far outside (a zoomed-in plot)
// never reach the rasteriser.
int OutCode(const QPointF& p, const QRectF& box)
{
    int code = 0;
    if (p.x() < box.left())
        code |= 1;
    else if (p.x() > box.right())
        code |= 2;
    if (p.y() < box.top())
        code |= 4;
    else if (p.y() > box.bottom())
        code |= 8;
    return code;
}

// Where the segment from `from` to `to` crosses the boundary value `edge`
// (along one coordinate), as a fraction of the way. The difference of two
// ends near the largest doubles would overflow to infinity (and the cut to
// NaN): both sides are halved first (exact for all but subnormal values, far
// below a pixel).
double CrossingFraction(double from, double to, double edge)
{
    const double t = (edge / 2 - from / 2) / (to / 2 - from / 2);
    return std::clamp(t, 0.0, 1.0);
}

bool ClipSegment(QPointF& a, QPointF& b, const QRectF& box)
{
    int codeA = OutCode(a, box), codeB = OutCode(b, box);
    for (;;) {
        if ((codeA | codeB) == 0)
            return true;
        if ((codeA & codeB) != 0)
            return false;
        const int code = codeA != 0 ? codeA : codeB;
        // std::lerp stays finite between finite ends, however far apart.
        QPointF cut;
        if (code & (4 | 8)) {
            const double edge = (code & 4) ? box.top() : box.bottom();
            cut = QPointF(std::lerp(a.x(), b.x(), CrossingFraction(a.y(), b.y(), edge)), edge);
        } else {
            const double edge = (code & 1) ? box.left() : box.right();
            cut = QPointF(edge, std::lerp(a.y(), b.y(), CrossingFraction(a.x(), b.x(), edge)));
        }
        if (code == codeA) {
            a = cut;
            codeA = OutCode(a, box);
        } else {
            b = cut;
            codeB = OutCode(b, box);
        }
    }
}

// The pixel under a mapped position; a position on the right or bottom edge
// itself belongs to the last pixel, so both ends of the range are visible.
int PixelIndex(double position, int size)
{
    if (position >= size && position <= size * (1.0 + 1e-9))
        return size - 1;
    return static_cast<int>(std::floor(position));
}

QFont CrispFont(QFont font)
{
    font.setStyleStrategy(QFont::NoAntialias); // text in plain foreground pixels
    return font;
}

bool IsFinite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

// The designed families go through their stand-ins, as every control's do: a
// fresh machine matches "MS Sans Serif" or "Small Fonts" to a monospace face.
PictureBox::PictureBox(QWidget* parent) : QWidget(parent), font_(DesignFont(QStringLiteral("MS Sans Serif"), 8.25))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    FitImageToWidget();
}

PictureBox::~PictureBox()
{
    EndPainting();
}

bool PictureBox::Scale(double left, double top, double width, double height)
{
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(width) || !std::isfinite(height) || width == 0.0
        || height == 0.0)
        return false;
    pixelUnits_ = false;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    return true;
}

void PictureBox::ScalePixels()
{
    pixelUnits_ = true;
    left_ = top_ = 0.0;
}

double PictureBox::ScaleLeft() const
{
    return pixelUnits_ ? 0.0 : left_;
}
double PictureBox::ScaleTop() const
{
    return pixelUnits_ ? 0.0 : top_;
}
double PictureBox::ScaleWidth() const
{
    return pixelUnits_ ? width() : width_;
}
double PictureBox::ScaleHeight() const
{
    return pixelUnits_ ? height() : height_;
}

QPointF PictureBox::ToPixel(double x, double y) const
{
    if (pixelUnits_)
        return QPointF(x, y);
    return QPointF((x - left_) * width() / width_, (y - top_) * height() / height_);
}

double PictureBox::UnitsPerPixelX() const
{
    return pixelUnits_ ? 1.0 : width_ / width();
}
double PictureBox::UnitsPerPixelY() const
{
    return pixelUnits_ ? 1.0 : height_ / height();
}

void PictureBox::PSet(double x, double y, QColor color)
{
    FitImageToWidget();
    SetPixel(ToPixel(x, y), color.isValid() ? color : foreColor_);
}

void PictureBox::SetPixel(const QPointF& p, const QColor& color)
{
    if (!IsFinite(p))
        return;
    if (p.x() < 0 || p.y() < 0 || p.x() > 2.0 * image_.width() || p.y() > 2.0 * image_.height())
        return;
    const int column = PixelIndex(p.x(), image_.width()), row = PixelIndex(p.y(), image_.height());
    if (column >= image_.width() || row >= image_.height())
        return;
    EndPainting();
    reinterpret_cast<QRgb*>(image_.scanLine(row))[column] = color.rgb();
    ScheduleRepaint();
}

void PictureBox::Line(double x1, double y1, double x2, double y2, QColor color)
{
    FitImageToWidget();
    QPointF a = ToPixel(x1, y1), b = ToPixel(x2, y2);
    if (!IsFinite(a) || !IsFinite(b))
        return;
    const QRectF inside(-2.0, -2.0, image_.width() + 4.0, image_.height() + 4.0);
    if (!ClipSegment(a, b, inside))
        return;
    // Both ends go to the pixels under them, as a point would, so lines and
    // points of the same coordinates meet; the rasteriser joins whole pixels.
    a = QPointF(PixelIndex(a.x(), image_.width()), PixelIndex(a.y(), image_.height()));
    b = QPointF(PixelIndex(b.x(), image_.width()), PixelIndex(b.y(), image_.height()));
    const QColor ink = color.isValid() ? color : foreColor_;
    if (a == b) { // a dot: the one pixel under it
        SetPixel(a, ink);
        return;
    }
    if (ink != pendingColor_ || pendingLines_.size() >= kLinesPerBatch)
        FlushLines();
    pendingColor_ = ink;
    pendingLines_.emplace_back(a, b);
    ScheduleRepaint();
}

QColor PictureBox::Point(double x, double y) const
{
    const QImage& picture = image();
    const QPointF p = ToPixel(x, y);
    if (!IsFinite(p))
        return QColor();
    if (p.x() < 0 || p.y() < 0 || p.x() > 2.0 * picture.width() || p.y() > 2.0 * picture.height())
        return QColor();
    const int column = PixelIndex(p.x(), picture.width()), row = PixelIndex(p.y(), picture.height());
    if (column >= picture.width() || row >= picture.height())
        return QColor();
    return QColor(picture.pixel(column, row));
}

void PictureBox::Print(const QString& text)
{
    FitImageToWidget();
    FlushLines();
    QPainter& painter = Painter();
    painter.setFont(CrispFont(font_));
    painter.setPen(foreColor_);
    const QPointF topLeft = ToPixel(CurrentX, CurrentY);
    if (IsFinite(topLeft)) {
        const QFontMetricsF metrics(CrispFont(font_), &image_);
        painter.drawText(QPointF(std::floor(topLeft.x()), std::floor(topLeft.y()) + metrics.ascent()), text);
    }
    CurrentX = ScaleLeft();
    CurrentY += TextHeight(text);
    ScheduleRepaint();
}

double PictureBox::TextWidth(const QString& text) const
{
    return QFontMetricsF(CrispFont(font_), &image_).horizontalAdvance(text) * UnitsPerPixelX();
}

double PictureBox::TextHeight(const QString&) const
{
    return QFontMetricsF(CrispFont(font_), &image_).height() * UnitsPerPixelY();
}

void PictureBox::SetFontName(const QString& family)
{
    font_ = DesignFont(family, font_.pointSizeF(), font_.bold());
}
void PictureBox::SetFontSize(double points)
{
    if (points > 0 && std::isfinite(points))
        font_.setPointSizeF(points);
}
void PictureBox::SetFontBold(bool bold)
{
    font_.setBold(bold);
}

void PictureBox::Cls()
{
    pendingLines_.clear();
    EndPainting();
    FitImageToWidget();
    image_.fill(backColor_);
    CurrentX = ScaleLeft();
    CurrentY = ScaleTop();
    ScheduleRepaint();
}

void PictureBox::SetBackColor(const QColor& color)
{
    backColor_ = color;
    Cls();
}

void PictureBox::SetForeColor(const QColor& color)
{
    foreColor_ = color;
}

const QImage& PictureBox::image() const
{
    EndPainting();
    FitImageToWidget();
    return image_;
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    repaintPending_ = false;
    const QImage& picture = image();
    QPainter onScreen(this);
    onScreen.drawImage(event->rect(), picture, event->rect());
}

void PictureBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitImageToWidget();
}

QPainter& PictureBox::Painter() const
{
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setRenderHint(QPainter::TextAntialiasing, false);
    }
    return *painter_;
}

void PictureBox::FlushLines() const
{
    if (pendingLines_.empty())
        return;
    QPainter& painter = Painter();
    QPen pen(pendingColor_, 0); // cosmetic: one pixel wide at any scale
    painter.setPen(pen);
    painter.drawLines(pendingLines_.data(), static_cast<int>(pendingLines_.size()));
    pendingLines_.clear();
}

void PictureBox::EndPainting() const
{
    FlushLines();
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

// The picture follows the widget's size; what was drawn stays at its place.
void PictureBox::FitImageToWidget() const
{
    const QSize wanted(std::max(1, width()), std::max(1, height()));
    if (image_.size() == wanted)
        return;
    EndPainting();
    QImage resized(wanted, QImage::Format_RGB32);
    resized.setDotsPerMeterX(kDotsPerMeterAt96Dpi);
    resized.setDotsPerMeterY(kDotsPerMeterAt96Dpi);
    resized.fill(backColor_);
    if (!image_.isNull()) {
        QPainter copy(&resized);
        copy.drawImage(0, 0, image_);
    }
    image_ = resized;
}

void PictureBox::ScheduleRepaint()
{
    if (repaintPending_ || !isVisible())
        return;
    repaintPending_ = true;
    update();
}
