// The robot's model, kept free of any window: the port byte decides what each
// wheel does, the wheels decide how the robot's pose changes over time.
#pragma once

#include <cstdint>
#include <string>

namespace robot_simulator {

// What one wheel is told to do: turn forward, turn back, or stand.
enum class WheelCommand { Back = -1, Stand = 0, Forward = 1 };

struct WheelCommands {
    WheelCommand left = WheelCommand::Stand;
    WheelCommand right = WheelCommand::Stand;
    bool operator==(const WheelCommands&) const = default;
};

// The data lines that drive the wheels; bits 4 to 7 drive lamps only.
inline constexpr uint8_t kLeftForwardMask = 0x01;
inline constexpr uint8_t kLeftBackMask = 0x02;
inline constexpr uint8_t kRightForwardMask = 0x04;
inline constexpr uint8_t kRightBackMask = 0x08;

// One wheel per pair of lines; both lines of a pair set cancel out.
WheelCommands WheelCommandsFromByte(uint8_t portValue);

bool AnyWheelTurns(WheelCommands wheels);

// A French word for the motion the wheels make ("avance", "recule", ...).
std::string MotionName(WheelCommands wheels);

// Position on the floor in metres (x to the right, y away from the viewer,
// as on a map) and heading in radians, counter-clockwise from the x axis,
// kept in (-pi, pi].
struct Pose {
    double x = 0.0;
    double y = 0.0;
    double heading = 0.0;
};

struct RobotGeometry {
    double wheelSpeed = 0.5; // m/s of a turning wheel's rim on the floor
    double trackWidth = 0.30; // m between the two wheels' contact points
    double bodyRadius = 0.20; // m; the body never comes closer to a wall
};

// The floor is the rectangle [0, width] x [0, height].
struct Floor {
    double width = 4.0;
    double height = 3.0;
};

// The middle of the floor, facing up (heading pi/2).
Pose StartPose(const Floor& floor);

// The pose after `seconds` of the given wheel commands. The robot follows the
// exact arc of a differential drive; at a wall it stops: its centre is held at
// least bodyRadius from every wall (the part of the motion into the wall is
// dropped, turning always works).
Pose AdvancePose(const Pose& pose, WheelCommands wheels, double seconds, const RobotGeometry& geometry,
                 const Floor& floor);

// Where a wheel touches the floor (for drawing and for checking pivots).
struct FloorPoint {
    double x = 0.0;
    double y = 0.0;
};
FloorPoint LeftWheelPoint(const Pose& pose, const RobotGeometry& geometry);
FloorPoint RightWheelPoint(const Pose& pose, const RobotGeometry& geometry);

} // namespace robot_simulator
