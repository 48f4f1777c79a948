#include "robot-simulator/Widgets.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace robot_simulator {

namespace {

constexpr int kTrailLength = 4000; // points kept behind the robot
constexpr int kTrailTrim = 500; // dropped at once, so the whole floor is seldom repainted
constexpr double kTrailStep = 0.01; // m between two kept points
constexpr double kGridStep = 0.5; // m between grid lines
constexpr double kWheelLength = 0.14; // m, drawn size of a wheel
constexpr double kWheelWidth = 0.05;

QColor WheelColour(WheelCommand command)
{
    switch (command) {
    case WheelCommand::Forward:
        return QColor(40, 160, 60);
    case WheelCommand::Back:
        return QColor(200, 50, 40);
    case WheelCommand::Stand:
        break;
    }
    return QColor(70, 70, 70);
}

// Maps floor metres (y up) onto the widget (y down), floor centred, aspect kept.
struct FloorMapping {
    double scale;
    QPointF origin; // widget point of the floor's (0, 0) corner
    QPointF toWidget(double x, double y) const { return {origin.x() + x * scale, origin.y() - y * scale}; }
};

FloorMapping MapFloor(const Floor& floor, const QRectF& area)
{
    const double scale = std::min(area.width() / floor.width, area.height() / floor.height);
    const double left = area.left() + (area.width() - floor.width * scale) / 2.0;
    const double bottom = area.top() + (area.height() + floor.height * scale) / 2.0;
    return {scale, QPointF(left, bottom)};
}

void PaintFloor(QPainter& painter, const Floor& floor, const FloorMapping& map)
{
    const QRectF floorRect(map.toWidget(0, floor.height), map.toWidget(floor.width, 0));
    painter.fillRect(floorRect, QColor(236, 228, 210));
    painter.setPen(QPen(QColor(210, 198, 175), 1));
    for (double x = kGridStep; x < floor.width; x += kGridStep)
        painter.drawLine(map.toWidget(x, 0), map.toWidget(x, floor.height));
    for (double y = kGridStep; y < floor.height; y += kGridStep)
        painter.drawLine(map.toWidget(0, y), map.toWidget(floor.width, y));
    painter.setPen(QPen(QColor(90, 70, 50), 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(floorRect);
}

} // namespace

Lamp::Lamp(const QColor& litColour, QWidget* parent) : QWidget(parent), litColour_(litColour)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Lamp::setLit(bool lit)
{
    if (lit == lit_)
        return;
    lit_ = lit;
    update();
}

void Lamp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(3, 3, -3, -3);
    painter.setPen(QPen(QColor(40, 40, 40), 1.5));
    painter.setBrush(lit_ ? litColour_ : litColour_.darker(400));
    painter.drawEllipse(disc);
    if (lit_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 120));
        painter.drawEllipse(QRectF(disc.left() + disc.width() * 0.25, disc.top() + disc.height() * 0.2,
                                   disc.width() * 0.3, disc.height() * 0.25));
    }
}

FloorView::FloorView(const Floor& floor, const RobotGeometry& geometry, QWidget* parent)
    : QWidget(parent),
      floor_(floor),
      geometry_(geometry),
      pose_(StartPose(floor))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    trail_.append(QPointF(pose_.x, pose_.y));
}

void FloorView::showRobot(const Pose& pose, WheelCommands wheels)
{
    // Only the robot's old and new places need painting again, unless the
    // trail loses its oldest stretch.
    bool everywhere = false;
    const QRect before = robotArea(pose_);
    pose_ = pose;
    wheels_ = wheels;
    const QPointF here(pose.x, pose.y);
    if (trail_.isEmpty() || std::hypot(here.x() - trail_.last().x(), here.y() - trail_.last().y()) >= kTrailStep) {
        trail_.append(here);
        if (trail_.size() > kTrailLength + kTrailTrim) {
            trail_.remove(0, trail_.size() - kTrailLength);
            everywhere = true;
        }
    }
    if (everywhere)
        update();
    else
        update(before.united(robotArea(pose_)));
}

QRect FloorView::robotArea(const Pose& pose) const
{
    const FloorMapping map = MapFloor(floor_, floorArea());
    const QPointF centre = map.toWidget(pose.x, pose.y);
    const double reach = geometry_.bodyRadius * map.scale + 4.0; // the outline's pen and antialiasing
    return QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

QRectF FloorView::floorArea() const
{
    return QRectF(rect()).adjusted(8, 8, -8, -8);
}

void FloorView::clearTrail()
{
    trail_.clear();
    trail_.append(QPointF(pose_.x, pose_.y));
    update();
}

void FloorView::resizeEvent(QResizeEvent*)
{
    background_ = QPixmap(); // drawn again at the new size
}

void FloorView::paintEvent(QPaintEvent*)
{
    const FloorMapping map = MapFloor(floor_, floorArea());
    // The floor never changes between two frames of motion: draw it once per size.
    if (background_.size() != size() * devicePixelRatio()) {
        background_ = QPixmap(size() * devicePixelRatio());
        background_.setDevicePixelRatio(devicePixelRatio());
        background_.fill(palette().window().color());
        QPainter floorPainter(&background_);
        floorPainter.setRenderHint(QPainter::Antialiasing);
        PaintFloor(floorPainter, floor_, map);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_);
    painter.setRenderHint(QPainter::Antialiasing);

    // Trail.
    if (trail_.size() > 1) {
        QPolygonF line;
        line.reserve(trail_.size() + 1);
        for (const QPointF& point : trail_)
            line.append(map.toWidget(point.x(), point.y()));
        line.append(map.toWidget(pose_.x, pose_.y));
        painter.setPen(QPen(QColor(60, 110, 200, 140), 2));
        painter.drawPolyline(line);
    }

    // Robot: the widget's y runs down, so a counter-clockwise heading turns
    // the drawing clockwise.
    painter.save();
    painter.translate(map.toWidget(pose_.x, pose_.y));
    painter.rotate(-pose_.heading * 180.0 / std::numbers::pi);
    painter.scale(map.scale, map.scale); // from here on: metres, x forward, y to the right
    const double r = geometry_.bodyRadius;
    painter.setPen(QPen(QColor(30, 30, 30), 0.01));
    painter.setBrush(QColor(245, 200, 60));
    painter.drawEllipse(QPointF(0, 0), r, r);
    const double half = geometry_.trackWidth / 2.0;
    const auto drawWheel = [&](double side, WheelCommand command) {
        painter.setBrush(WheelColour(command));
        painter.drawRoundedRect(QRectF(-kWheelLength / 2, side - kWheelWidth / 2, kWheelLength, kWheelWidth), 0.01,
                                0.01);
    };
    drawWheel(-half, wheels_.left); // left is -y once the drawing's y runs down
    drawWheel(half, wheels_.right);
    QPainterPath nose;
    nose.moveTo(r * 0.9, 0);
    nose.lineTo(r * 0.35, -r * 0.3);
    nose.lineTo(r * 0.35, r * 0.3);
    nose.closeSubpath();
    painter.setBrush(QColor(40, 40, 40));
    painter.drawPath(nose);
    painter.restore();
}

} // namespace robot_simulator
