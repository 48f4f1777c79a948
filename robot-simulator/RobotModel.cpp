/*
 * Turns the port byte into a motion of the robot in two stages. The low four bits become one
 * command per wheel, and a pose is then stepped forward by those commands over a span of seconds.
 * Nothing is stored between calls: the caller keeps the pose and passes the last result back in,
 * starting from the middle of the floor. Wheel contact points are computed from a pose on demand.
 */
#include "robot-simulator/RobotModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace robot_simulator {

namespace {

WheelCommand WheelFromLines(bool forward, bool back)
{
    // Equal lines mean both off or both on, and either way the wheel stands; past this test
    // exactly one line is set, so `forward` alone decides.
    if (forward == back)
        return WheelCommand::Stand;
    return forward ? WheelCommand::Forward : WheelCommand::Back;
}

double SignedSpeed(WheelCommand command, const RobotGeometry& geometry)
{
    // Relies on the enumerator values -1, 0 and 1 acting as the sign of the speed.
    return static_cast<int>(command) * geometry.wheelSpeed;
}

double NormalisedHeading(double heading)
{
    // The remainder lies in [-pi, pi], so 3pi/2 becomes -pi/2; the next test moves the -pi end to
    // +pi, giving each direction one value.
    double h = std::remainder(heading, 2.0 * std::numbers::pi);
    if (h <= -std::numbers::pi)
        h += 2.0 * std::numbers::pi;
    return h;
}

double ClampToFloor(double value, double extent, double margin)
{
    // Also guarantees low <= high for std::clamp, whose behaviour is otherwise undefined. A 4 m
    // extent with a 0.2 m margin allows 0.2 to 3.8.
    if (extent <= 2.0 * margin)
        return extent / 2.0; // a floor too small for the body: hold it in the middle
    return std::clamp(value, margin, extent - margin);
}

} // namespace

WheelCommands WheelCommandsFromByte(uint8_t portValue)
{
    return {WheelFromLines(portValue & kLeftForwardMask, portValue & kLeftBackMask),
            WheelFromLines(portValue & kRightForwardMask, portValue & kRightBackMask)};
}

bool AnyWheelTurns(WheelCommands wheels)
{
    return wheels.left != WheelCommand::Stand || wheels.right != WheelCommand::Stand;
}

std::string MotionName(WheelCommands wheels)
{
    using enum WheelCommand;
    const WheelCommand l = wheels.left, r = wheels.right;
    if (l == Stand && r == Stand)
        return "stop";
    if (l == Forward && r == Forward)
        return "avance";
    if (l == Back && r == Back)
        return "recule";
    if (l == Back && r == Forward)
        return "gauche";
    if (l == Forward && r == Back)
        return "droite";
    // One wheel turns, the other stands: the robot pivots about the standing wheel.
    if (l == Stand)
        return r == Forward ? "virage à gauche en avant" : "virage à gauche en arrière";
    return l == Forward ? "virage à droite en avant" : "virage à droite en arrière";
}

Pose StartPose(const Floor& floor)
{
    return {floor.width / 2.0, floor.height / 2.0, std::numbers::pi / 2.0};
}

Pose AdvancePose(const Pose& pose, WheelCommands wheels, double seconds, const RobotGeometry& geometry,
                 const Floor& floor)
{
    const double left = SignedSpeed(wheels.left, geometry);
    const double right = SignedSpeed(wheels.right, geometry);
    const double speed = (left + right) / 2.0;
    const double turnRate = (right - left) / geometry.trackWidth;

    Pose next = pose;
    // Equal commands give exactly equal speeds, so comparing with zero is reliable here and keeps
    // the radius below from dividing by zero.
    if (turnRate == 0.0) {
        next.x += speed * std::cos(pose.heading) * seconds;
        next.y += speed * std::sin(pose.heading) * seconds;
    } else {
        // Exact arc: the centre moves on a circle of radius speed / turnRate.
        const double radius = speed / turnRate;
        // With the default geometry, left standing and right forward give speed 0.25 and turn rate
        // 1.67 rad/s, so radius 0.15: half the track, a pivot about the left wheel. Opposite
        // wheels give radius 0, a turn on the spot.
        const double heading = pose.heading + turnRate * seconds;
        next.x += radius * (std::sin(heading) - std::sin(pose.heading));
        next.y -= radius * (std::cos(heading) - std::cos(pose.heading));
        next.heading = heading;
    }
    next.heading = NormalisedHeading(next.heading);
    // Each axis is clamped separately after the move, so a robot driving obliquely into a wall
    // slides along it, and its heading is untouched.
    next.x = ClampToFloor(next.x, floor.width, geometry.bodyRadius);
    next.y = ClampToFloor(next.y, floor.height, geometry.bodyRadius);
    return next;
}

FloorPoint LeftWheelPoint(const Pose& pose, const RobotGeometry& geometry)
{
    const double half = geometry.trackWidth / 2.0;
    return {pose.x - half * std::sin(pose.heading), pose.y + half * std::cos(pose.heading)};
}

FloorPoint RightWheelPoint(const Pose& pose, const RobotGeometry& geometry)
{
    const double half = geometry.trackWidth / 2.0;
    return {pose.x + half * std::sin(pose.heading), pose.y - half * std::cos(pose.heading)};
}

} // namespace robot_simulator
