// The simulator's two drawn controls: a lamp for one data line and the floor
// seen from above with the robot on it.
#pragma once

#include "robot-simulator/RobotModel.h"

#include <QPixmap>
#include <QPointF>
#include <QVector>
#include <QWidget>

namespace robot_simulator {

class Lamp : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool lit READ isLit)
public:
    Lamp(const QColor& litColour, QWidget* parent = nullptr);
    bool isLit() const { return lit_; }
    void setLit(bool lit);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor litColour_;
    bool lit_ = false;
};

class FloorView : public QWidget {
    Q_OBJECT
public:
    FloorView(const Floor& floor, const RobotGeometry& geometry, QWidget* parent = nullptr);
    void showRobot(const Pose& pose, WheelCommands wheels);
    void clearTrail();
    QSize sizeHint() const override { return {640, 480}; }
    QSize minimumSizeHint() const override { return {240, 180}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QRect robotArea(const Pose& pose) const; // widget pixels the robot covers
    QRectF floorArea() const;

    Floor floor_;
    RobotGeometry geometry_;
    Pose pose_;
    WheelCommands wheels_;
    QVector<QPointF> trail_; // floor points in metres, oldest first
    QPixmap background_; // the floor and its grid at the widget's size
};

} // namespace robot_simulator
