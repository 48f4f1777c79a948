// The simulator's window: the eight data lines of the simulated port as
// lamps, and the robot on its floor moving as the lines say.
#pragma once

#include "robot-simulator/RobotModel.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;

namespace robot_simulator {

class FloorView;
class Lamp;
class PortWatcher;

class Form1 : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString portDirectory; // empty: the default folder (contracts/SimulatedPortPath.h)
        // Non-empty: the robot follows this MQTT topic instead of the port
        // file (mqtt://HOST[:PORT]/TOPIC, credentials and CA file from the
        // environment as for the panel).
        QString mqttUrl;
        uint16_t portAddress = 0x378;
        Floor floor;
        RobotGeometry geometry;
    };

    explicit Form1(const Settings& settings, QWidget* parent = nullptr);

    uint8_t portValue() const { return portValue_; }
    WheelCommands wheels() const { return wheels_; }
    Pose pose() const; // up to date at the moment of the call
    bool isMotionRunning() const { return motionTimer_.isActive(); }
    QString statusText() const;
    QString portFilePath() const; // in the folder watched, or last tried; empty when following a topic
    bool isFollowingTopic() const { return !settings_.mqttUrl.isEmpty(); }

private:
    void buildControls();
    QWidget* buildLampRow();
    QWidget* buildWheelInfo();

    void PortWatcher_Touched();
    void MqttSubscriber_Byte(uint8_t value);
    void MqttSubscriber_StateChanged();
    void MotionTimer_Timeout();
    void cmdRecenter_Click();

    void followTopic();
    void readPort();
    void applyPortValue(uint8_t value);
    void advanceToNow();
    void showPort();
    void showRobot();

    Settings settings_;
    QString portFileName_;
    PortWatcher* watcher_ = nullptr; // null when following a topic
    QObject* subscriber_ = nullptr; // the MqttSubscriber, when following a topic

    uint8_t portValue_ = 0;
    WheelCommands wheels_;
    Pose pose_;
    QTimer motionTimer_;
    QElapsedTimer sinceLastStep_;

    std::array<Lamp*, 8> lamps_ {};
    QLabel* lblValue_ = nullptr;
    QLabel* lblLeftWheel_ = nullptr;
    QLabel* lblRightWheel_ = nullptr;
    QLabel* lblMotion_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QPushButton* cmdRecenter_ = nullptr;
    FloorView* floorView_ = nullptr;
};

} // namespace robot_simulator
