// The port byte's meaning for the wheels, and how the wheels move the robot.
#include "robot-simulator/RobotModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace robot_simulator;

namespace {

using enum WheelCommand;
// Checks the robot model in two stages: a port byte becomes a pair of wheel commands, and these
// move a pose across a walled floor. The mapping test compares commands, motion name and turning
// flag with a table. The kinematics tests pass bytes through the same mapping into AdvancePose,
// which returns a new pose, so they chain moves by feeding one result into the next. Expected
// positions are worked out from the wheel speed, track width, body radius and floor size held by
// the fixture.
constexpr double kPi = std::numbers::pi;

struct MappingCase {
    uint8_t byte;
    WheelCommand left;
    WheelCommand right;
    const char* motion;
};

TEST(WheelMapping, EachByteDrivesTheWheelsItsLinesSay)
{
    // Bits 0 and 1 drive the left wheel forward and back, bits 2 and 3 the right one. So 6 = 2 + 4
    // is left back and right forward, a turn to the left, and 7 = 1 + 2 + 4 cancels the left wheel
    // while the right still goes forward.
    const MappingCase cases[] = {
        // The bundled voice commands.
        {0, Stand, Stand, "stop"},
        {5, Forward, Forward, "avance"},
        {10, Back, Back, "recule"},
        {6, Back, Forward, "gauche"},
        {9, Forward, Back, "droite"},
        // One line at a time.
        {1, Forward, Stand, "virage à droite en avant"},
        {2, Back, Stand, "virage à droite en arrière"},
        {4, Stand, Forward, "virage à gauche en avant"},
        {8, Stand, Back, "virage à gauche en arrière"},
        // Both lines of one wheel: that wheel stands, the other still obeys.
        {3, Stand, Stand, "stop"},
        {12, Stand, Stand, "stop"},
        {15, Stand, Stand, "stop"},
        {7, Stand, Forward, "virage à gauche en avant"},
        {13, Forward, Stand, "virage à droite en avant"},
        // Bits 4 to 7 light lamps only.
        {0xF0, Stand, Stand, "stop"},
        {0xF5, Forward, Forward, "avance"},
        {0x5A, Back, Back, "recule"},
    };
    for (const MappingCase& c : cases) {
        // Without the cast, a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << "byte " << int(c.byte));
        const WheelCommands wheels = WheelCommandsFromByte(c.byte);
        EXPECT_EQ(wheels.left, c.left);
        EXPECT_EQ(wheels.right, c.right);
        EXPECT_EQ(MotionName(wheels), c.motion);
        EXPECT_EQ(AnyWheelTurns(wheels), c.left != Stand || c.right != Stand);
    }
}

class Kinematics : public testing::Test {
protected:
    RobotGeometry geometry; // 0.5 m/s wheels, 0.30 m track, 0.20 m body
    Floor floor; // 4 m x 3 m
    // Keeps no pose of its own, but reads the fixture's geometry and floor at the time of the
    // call, so a test may change them first.
    Pose Drive(uint8_t byte, const Pose& from, double seconds) const
    {
        return AdvancePose(from, WheelCommandsFromByte(byte), seconds, geometry, floor);
    }
    // The centre, (2, 1.5) on the default floor, leaves room for short moves without touching a
    // wall.
    Pose Middle(double heading) const { return {floor.width / 2, floor.height / 2, heading}; }
};

TEST_F(Kinematics, AvanceMovesAlongTheHeadingAndReculeAgainstIt)
{
    for (const double heading : {0.0, kPi / 2, kPi, -kPi / 3, 3 * kPi / 4}) {
        SCOPED_TRACE(testing::Message() << "heading " << heading);
        const Pose start = Middle(heading);
        const Pose ahead = Drive(5, start, 0.8); // 0.4 m
        EXPECT_NEAR(ahead.x - start.x, 0.4 * std::cos(heading), 1e-12);
        EXPECT_NEAR(ahead.y - start.y, 0.4 * std::sin(heading), 1e-12);
        EXPECT_DOUBLE_EQ(ahead.heading, heading);
        const Pose back = Drive(10, start, 0.8);
        EXPECT_NEAR(back.x - start.x, -0.4 * std::cos(heading), 1e-12);
        EXPECT_NEAR(back.y - start.y, -0.4 * std::sin(heading), 1e-12);
        EXPECT_DOUBLE_EQ(back.heading, heading);
    }
}

TEST_F(Kinematics, GaucheAndDroiteSpinOnTheSpotTheRightWay)
{
    // Facing up the floor, a quarter turn left then avance goes to the left (-x).
    const double quarterTurnSeconds = (kPi / 2) / (2 * geometry.wheelSpeed / geometry.trackWidth);
    const Pose start = Middle(kPi / 2);
    // With the wheels at 0.5 m/s in opposite directions on a 0.30 m track, the robot turns at 1.0
    // / 0.30 = 3.33 rad/s, so a quarter turn takes about 0.47 s.
    const Pose left = Drive(6, start, quarterTurnSeconds);
    EXPECT_NEAR(left.x, start.x, 1e-12);
    EXPECT_NEAR(left.y, start.y, 1e-12);
    EXPECT_NEAR(left.heading, kPi, 1e-12);
    // Half a second at 0.5 m/s covers 0.25 m, past the 0.2 m asked for.
    EXPECT_LT(Drive(5, left, 0.5).x, start.x - 0.2);

    const Pose right = Drive(9, start, quarterTurnSeconds);
    EXPECT_NEAR(right.x, start.x, 1e-12);
    EXPECT_NEAR(right.y, start.y, 1e-12);
    EXPECT_NEAR(right.heading, 0.0, 1e-12);
    EXPECT_GT(Drive(5, right, 0.5).x, start.x + 0.2);
}

TEST_F(Kinematics, StandingWheelsLeaveThePoseExactlyAsItWas)
{
    const Pose start {1.234, 0.567, -2.5};
    for (const uint8_t byte : std::initializer_list<uint8_t> {0x00, 0x03, 0x0C, 0x0F, 0xF0, 0xFF}) {
        SCOPED_TRACE(testing::Message() << "byte " << int(byte));
        const Pose after = Drive(byte, start, 10.0);
        // Compared exactly: standing wheels must not bring in even a rounding error, however long
        // the time.
        EXPECT_EQ(after.x, start.x);
        EXPECT_EQ(after.y, start.y);
        EXPECT_EQ(after.heading, start.heading);
    }
}

TEST_F(Kinematics, OneWheelPivotsAboutTheStandingWheel)
{
    struct Case {
        uint8_t byte;
        bool leftStands;
        double turnSign;
    };
    // A positive sign is a turn to the left. Byte 4 runs the right wheel forward around the
    // standing left one, hence +1; byte 1 does the reverse, hence -1.
    const Case cases[] = {{4, true, +1}, {8, true, -1}, {1, false, -1}, {2, false, +1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int(c.byte));
        const Pose start = Middle(0.3);
        const Pose after = Drive(c.byte, start, 0.5);
        // The wheel that stands is the centre of the arc, so its floor point must be the same
        // before and after.
        const FloorPoint before = c.leftStands ? LeftWheelPoint(start, geometry) : RightWheelPoint(start, geometry);
        const FloorPoint now = c.leftStands ? LeftWheelPoint(after, geometry) : RightWheelPoint(after, geometry);
        EXPECT_NEAR(now.x, before.x, 1e-12);
        EXPECT_NEAR(now.y, before.y, 1e-12);
        // The turn is 0.5 / 0.30 * 0.5 = 0.83 rad; from 0.3 it stays well inside one turn, so the
        // headings can be subtracted without wrapping.
        EXPECT_NEAR(after.heading - start.heading, c.turnSign * geometry.wheelSpeed / geometry.trackWidth * 0.5, 1e-12);
        // The arc is exact: many short steps land where one long step does.
        Pose stepped = start;
        for (int i = 0; i < 50; ++i)
            stepped = Drive(c.byte, stepped, 0.01);
        // A looser tolerance than above, since rounding adds up over 50 steps.
        EXPECT_NEAR(stepped.x, after.x, 1e-9);
        EXPECT_NEAR(stepped.y, after.y, 1e-9);
        EXPECT_NEAR(stepped.heading, after.heading, 1e-9);
    }
}

TEST_F(Kinematics, TheHeadingStaysWithinOneTurn)
{
    Pose pose = Middle(0.0);
    for (int i = 0; i < 1000; ++i) {
        // Both bytes turn left, by about 1.23 and 0.62 rad a step, so the heading passes the wrap
        // point many times.
        pose = Drive(i % 2 ? 6 : 4, pose, 0.37);
        // Open at -pi and closed at pi, so the direction pi has a single value.
        ASSERT_GT(pose.heading, -kPi);
        ASSERT_LE(pose.heading, kPi);
    }
}

TEST_F(Kinematics, TheRobotStopsAtTheWallsAndCanTurnAwayFromThem)
{
    const double r = geometry.bodyRadius;
    // 60 s would carry the robot 30 m, far past the wall; it must end exactly one body radius
    // short of it, at 3 - 0.2 = 2.8.
    const Pose atTop = Drive(5, Middle(kPi / 2), 60.0);
    EXPECT_DOUBLE_EQ(atTop.y, floor.height - r);
    EXPECT_DOUBLE_EQ(atTop.x, floor.width / 2);

    // Still pushing: it stays put.
    const Pose pushing = Drive(5, atTop, 1.0);
    EXPECT_DOUBLE_EQ(pushing.y, atTop.y);

    // Obliquely into the wall it slides along it.
    const Pose oblique = Drive(5, Pose {atTop.x, atTop.y, kPi / 4}, 0.5);
    EXPECT_DOUBLE_EQ(oblique.y, atTop.y);
    // At 45 degrees, 0.25 m of travel still gives about 0.18 m along the wall, although the part
    // towards it is blocked.
    EXPECT_GT(oblique.x, atTop.x + 0.1);

    // Backing away works.
    EXPECT_LT(Drive(10, atTop, 1.0).y, atTop.y - 0.4);

    // Into a corner, backwards.
    const Pose corner = Drive(10, Middle(kPi / 4), 60.0);
    // The two coordinates are limited independently, so the long diagonal run ends with both at
    // the body radius.
    EXPECT_DOUBLE_EQ(corner.x, r);
    EXPECT_DOUBLE_EQ(corner.y, r);

    // Spinning at the wall keeps it on the floor.
    const Pose spun = Drive(6, atTop, 3.0);
    EXPECT_DOUBLE_EQ(spun.y, atTop.y);
    // Three seconds make 10 rad, which is no whole number of turns, so the heading must differ.
    EXPECT_NE(spun.heading, atTop.heading);
}

TEST_F(Kinematics, AFloorSmallerThanTheBodyHoldsItInTheMiddle)
{
    // The body is 0.4 m across on a floor 0.3 m wide, so the usual limits cross: the lowest x
    // would be 0.2 and the highest 0.1. The middle, 0.15, is used instead, while y keeps its
    // normal range.
    floor = {0.3, 2.0};
    const Pose after = Drive(9, Pose {0.1, 1.0, 0.0}, 1.0);
    const Pose ahead = Drive(5, after, 1.0);
    EXPECT_DOUBLE_EQ(ahead.x, 0.15);
    EXPECT_GE(ahead.y, geometry.bodyRadius);
    EXPECT_LE(ahead.y, floor.height - geometry.bodyRadius);
}

} // namespace
