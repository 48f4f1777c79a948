/*
 * Turns a byte of data lines into lamps, status text and a robot moving over its floor. The byte
 * comes from the port file, reread on the watcher's signals, or from an MQTT topic; both sources
 * end in applyPortValue, which derives the wheel commands and starts or stops the motion timer.
 * While that timer runs, pose_ lags behind real time, and advanceToNow brings it up to date before
 * the wheels, the pose or the timer change. The widgets must exist before the first reading,
 * because readings write straight into them.
 */
#include "robot-simulator/Form1.h"

#include "robot-simulator/PortFile.h"
#include "contracts/SimulatedPortPath.h"
#include "robot-simulator/PortWatcher.h"
#include "robot-simulator/Widgets.h"
#ifdef ROBOT_SIMULATOR_WITH_MQTT
#include "robot-simulator/MqttSubscriber.h"
#endif

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace robot_simulator {

namespace {

// About 60 steps a second while a wheel turns; none while the robot stands.
constexpr int kMotionIntervalMilliseconds = 16;
// A step never covers more than this, so a stalled event loop cannot make
// the robot jump across the floor.
constexpr double kLongestStepSeconds = 0.1;

// Stand leaves the switch for the final return, so a value outside the three commands would also
// read as "arrêt".
QString WheelText(WheelCommand command)
{
    switch (command) {
    case WheelCommand::Forward:
        return QStringLiteral("avant");
    case WheelCommand::Back:
        return QStringLiteral("arrière");
    case WheelCommand::Stand:
        break;
    }
    return QStringLiteral("arrêt");
}

QColor LampColour(int bit)
{
    // The wheel lines in green, the lamp-only lines in amber.
    return bit < 4 ? QColor(60, 220, 80) : QColor(255, 176, 30);
}

} // namespace

Form1::Form1(const Settings& settings, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      portFileName_(QString::fromStdString(contracts::SimulatedPortFileName(settings.portAddress))),
      pose_(StartPose(settings.floor))
{
    // mid(5) drops the first five characters of the port file's name, and the rest is shown in
    // capitals. followTopic replaces this title once it has a usable connection.
    setWindowTitle(QStringLiteral("Simulateur de robot - port %1").arg(portFileName_.mid(5).toUpper()));
    buildControls();

    motionTimer_.setInterval(kMotionIntervalMilliseconds);
    motionTimer_.setTimerType(Qt::PreciseTimer);
    connect(&motionTimer_, &QTimer::timeout, this, &Form1::MotionTimer_Timeout);

    if (isFollowingTopic()) {
        followTopic();
    } else {
        // The watcher makes its first attempt inside its own constructor, so the signals of that
        // attempt are emitted before the connections below exist. The direct readPort call makes
        // up for them.
        watcher_ = new PortWatcher(settings.portDirectory, portFileName_, this);
        connect(watcher_, &PortWatcher::portFileTouched, this, &Form1::PortWatcher_Touched);
        // A lost or regained watch also goes through readPort, which rebuilds the status text and
        // drops the lines to 0 when the folder is not watched.
        connect(watcher_, &PortWatcher::watchStateChanged, this, &Form1::PortWatcher_Touched);
        readPort();
    }
    // applyPortValue redraws the robot only when the wheel commands change, so a first byte that
    // leaves them as they were would otherwise leave these labels blank.
    showRobot();
    resize(sizeHint().expandedTo(QSize(820, 640)));
}

void Form1::buildControls()
{
    floorView_ = new FloorView(settings_.floor, settings_.geometry, this);
    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblStatus_->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(buildLampRow());
    top->addWidget(buildWheelInfo(), 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(floorView_, 1);
    layout->addWidget(lblStatus_);
}

// Column is 7 - bit: D7 lands in column 0 and D0 in column 7, with the value label in column 8
// across both rows.
QWidget* Form1::buildLampRow()
{
    auto* frame = new QGroupBox(QStringLiteral("Lignes de données"), this);
    auto* grid = new QGridLayout(frame);
    // Most significant line on the left, as on the panel.
    for (int bit = 7; bit >= 0; --bit) {
        const int column = 7 - bit;
        auto* lamp = new Lamp(LampColour(bit), frame);
        lamp->setObjectName(QStringLiteral("Lamp%1").arg(bit));
        lamp->setToolTip(bit < 4 ? QStringLiteral("D%1 : roue").arg(bit) : QStringLiteral("D%1 : lampe").arg(bit));
        // Indexed by bit, not by column, so that showPort can match each lamp to its mask
        // directly.
        lamps_[static_cast<size_t>(bit)] = lamp;
        auto* caption = new QLabel(QStringLiteral("D%1").arg(bit), frame);
        caption->setAlignment(Qt::AlignCenter);
        grid->addWidget(lamp, 0, column, Qt::AlignCenter);
        grid->addWidget(caption, 1, column, Qt::AlignCenter);
    }
    lblValue_ = new QLabel(frame);
    lblValue_->setObjectName(QStringLiteral("lblValue"));
    // Room for three digits, the widest a byte can be, so the row does not shift as the value
    // changes.
    lblValue_->setMinimumWidth(lblValue_->fontMetrics().horizontalAdvance(QStringLiteral("Valeur : 255")));
    grid->addWidget(lblValue_, 0, 8, 2, 1, Qt::AlignVCenter);
    grid->setColumnMinimumWidth(8, 90);
    return frame;
}

QWidget* Form1::buildWheelInfo()
{
    auto* frame = new QGroupBox(QStringLiteral("Robot"), this);
    auto* grid = new QGridLayout(frame);
    lblLeftWheel_ = new QLabel(frame);
    lblLeftWheel_->setObjectName(QStringLiteral("lblLeftWheel"));
    lblRightWheel_ = new QLabel(frame);
    lblRightWheel_->setObjectName(QStringLiteral("lblRightWheel"));
    lblMotion_ = new QLabel(frame);
    lblMotion_->setObjectName(QStringLiteral("lblMotion"));
    cmdRecenter_ = new QPushButton(QStringLiteral("Recentrer"), frame);
    cmdRecenter_->setObjectName(QStringLiteral("cmdRecenter"));
    cmdRecenter_->setToolTip(QStringLiteral("Remet le robot au milieu du sol, tourné vers le haut"));
    connect(cmdRecenter_, &QPushButton::clicked, this, &Form1::cmdRecenter_Click);
    // Wide enough for the longest texts, so the window keeps its layout as they change.
    const QFontMetrics metrics = lblMotion_->fontMetrics();
    lblMotion_->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("Mouvement : virage à gauche en arrière")));
    lblLeftWheel_->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("Roue gauche : arrière")));
    lblRightWheel_->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("Roue droite : arrière")));
    grid->setHorizontalSpacing(metrics.horizontalAdvance(QStringLiteral("MMM"))); // "arrière" apart from "Mouvement"
    grid->addWidget(lblLeftWheel_, 0, 0);
    grid->addWidget(lblRightWheel_, 1, 0);
    grid->addWidget(lblMotion_, 0, 1);
    grid->addWidget(cmdRecenter_, 1, 1);
    return frame;
}

// Works out the present position without storing it: the time since the last step is applied to a
// copy, and pose_ and the clock stay untouched. 8 ms after a step, the result is pose_ advanced by
// 0.008 s. With the timer stopped, pose_ is already current. The cap must match the one in
// advanceToNow, or a caller would see a position the next step does not reach.
Pose Form1::pose() const
{
    if (!motionTimer_.isActive())
        return pose_;
    const double elapsed = std::min(static_cast<double>(sinceLastStep_.nsecsElapsed()) / 1e9, kLongestStepSeconds);
    return AdvancePose(pose_, wheels_, elapsed, settings_.geometry, settings_.floor);
}

QString Form1::statusText() const
{
    return lblStatus_->text();
}

void Form1::PortWatcher_Touched()
{
    readPort();
}

// The step is measured by the clock, not taken as one timer interval, so a tick that comes 30 ms
// after the last step moves the robot by 30 ms.
void Form1::MotionTimer_Timeout()
{
    advanceToNow();
    showRobot();
}

void Form1::cmdRecenter_Click()
{
    // Restarts the clock as well as moving the robot. Without it, the time run before the click
    // would be applied to the new start pose at the next tick.
    advanceToNow();
    pose_ = StartPose(settings_.floor);
    floorView_->showRobot(pose_, wheels_);
    floorView_->clearTrail();
}

// watcher_ is null when following a topic, hence the empty path. The folder is asked of the
// watcher each time because it may change from one attempt to the next.
QString Form1::portFilePath() const
{
    return watcher_ ? QDir(watcher_->directory()).filePath(portFileName_) : QString();
}

// The lines follow the topic; they stay as they are while the link is down,
// as a robot keeps its last command.
void Form1::followTopic()
{
#ifdef ROBOT_SIMULATOR_WITH_MQTT
    const port::MqttConnectionSetup setup = port::MqttConnectionFromEnvironment(settings_.mqttUrl.toStdString());
    // On this return subscriber_ stays null and nothing is connected, so
    // MqttSubscriber_StateChanged, which dereferences it, is not reached.
    if (!setup.connection) {
        lblStatus_->setText(QStringLiteral("Topic impossible à suivre : %1").arg(QString::fromStdString(setup.error)));
        return;
    }
    setWindowTitle(
        QStringLiteral("Simulateur de robot - %1").arg(QString::fromStdString(setup.connection->endpoint.topic)));
    auto* subscriber = new MqttSubscriber(*setup.connection, this);
    subscriber_ = subscriber;
    connect(subscriber, &MqttSubscriber::byteReceived, this, &Form1::MqttSubscriber_Byte);
    connect(subscriber, &MqttSubscriber::stateChanged, this, &Form1::MqttSubscriber_StateChanged);
    // The subscriber may already have been refused inside its constructor, before the connections
    // above were made; this call shows whatever state it has reached.
    MqttSubscriber_StateChanged();
#else
    lblStatus_->setText(QStringLiteral("Topic impossible à suivre : ce programme a été construit sans libmosquitto "
                                       "(option VOICEROBOT_PORT_MQTT)"));
#endif
}

void Form1::MqttSubscriber_Byte(uint8_t value)
{
    applyPortValue(value);
}

void Form1::MqttSubscriber_StateChanged()
{
#ifdef ROBOT_SIMULATOR_WITH_MQTT
    // The member is a plain QObject pointer so that the header needs no MQTT type. The cast holds
    // because followTopic stores nothing but an MqttSubscriber there.
    const auto* subscriber = static_cast<const MqttSubscriber*>(subscriber_);
    QString status;
    switch (subscriber->state()) {
    case MqttSubscriber::State::Following:
        status = QStringLiteral("Topic suivi : %1").arg(subscriber->url());
        break;
    case MqttSubscriber::State::Waiting:
        status = QStringLiteral("En attente du broker pour %1 : %2").arg(subscriber->url(), subscriber->stateText());
        break;
    case MqttSubscriber::State::Refused:
        status = QStringLiteral("Connexion refusée pour %1 : %2").arg(subscriber->url(), subscriber->stateText());
        break;
    }
    // While following, a text is present after a payload was ignored: the subscriber keeps its
    // state and changes the text alone.
    if (subscriber->state() == MqttSubscriber::State::Following && !subscriber->stateText().isEmpty())
        status += QStringLiteral(" (%1)").arg(subscriber->stateText());
    lblStatus_->setText(status);
#endif
}

// Needs watcher_, so it belongs to the port file mode only. The reading, the status line and the
// lines are renewed together on each call.
void Form1::readPort()
{
    // A folder that is not watched was refused or is gone: nothing is read.
    const PortReading reading = watcher_->isWatching()
        ? ReadPortFile(QFile::encodeName(watcher_->directory()).toStdString(),
                       QFile::encodeName(portFileName_).toStdString())
        : PortReading {};
    const QString portFilePath = this->portFilePath();
    QString status;
    // Tested first because the default reading used for an unwatched folder has the state Absent,
    // and would otherwise be announced as a port not created yet.
    if (!watcher_->isWatching())
        status = QStringLiteral("Surveillance impossible du dossier du port : %1 (nouvel essai chaque seconde)")
                     .arg(watcher_->lastError());
    else if (reading.state == PortReading::State::Present)
        status = QStringLiteral("Port suivi : %1").arg(portFilePath);
    else if (reading.state == PortReading::State::Absent)
        status = QStringLiteral("En attente du port : %1 n'existe pas encore (Marlo le crée)").arg(portFilePath);
    else
        status =
            QStringLiteral("Lecture impossible de %1 : %2").arg(portFilePath, QString::fromStdString(reading.error));
    lblStatus_->setText(status);
    // Without a readable port no line is driven.
    applyPortValue(reading.value);
}

// Common end of both sources. The motion timer runs exactly while a wheel turns after a change
// here, and pose and advanceToNow rely on that to know whether time counts. A byte that gives the
// same wheel commands leaves clock and timer alone and just refreshes the lamps and the value.
void Form1::applyPortValue(uint8_t value)
{
    const WheelCommands wheels = WheelCommandsFromByte(value);
    if (wheels != wheels_) {
        advanceToNow(); // the old commands held until this moment
        wheels_ = wheels;
        if (AnyWheelTurns(wheels_)) {
            // After a standstill the clock still holds the time of an old step; started afresh, it
            // keeps the pause from being counted as motion.
            sinceLastStep_.start();
            motionTimer_.start();
        } else {
            // Stopping has to come after advanceToNow, which does nothing once the timer is
            // inactive and would lose the last stretch of motion.
            motionTimer_.stop();
        }
        showRobot();
    }
    portValue_ = value;
    showPort();
}

// Moves pose_ by the time since the last step, under the wheel commands still in force, then
// counts from now. Time beyond the cap is dropped, not carried over: after a stall of 250 ms the
// robot advances by 0.1 s and the other 150 ms are gone.
void Form1::advanceToNow()
{
    if (!motionTimer_.isActive())
        return;
    const double elapsed = std::min(static_cast<double>(sinceLastStep_.nsecsElapsed()) / 1e9, kLongestStepSeconds);
    sinceLastStep_.start();
    pose_ = AdvancePose(pose_, wheels_, elapsed, settings_.geometry, settings_.floor);
}

// Each lamp tests its own bit: for 5, binary 101, D0 and D2 are lit and the label reads "Valeur :
// 5".
void Form1::showPort()
{
    for (int bit = 0; bit < 8; ++bit)
        lamps_[static_cast<size_t>(bit)]->setLit(portValue_ & (1u << bit));
    lblValue_->setText(QStringLiteral("Valeur : %1").arg(portValue_));
}

// Draws pose_ as stored and does not advance it, so the tick and the change of commands call
// advanceToNow beforehand.
void Form1::showRobot()
{
    lblLeftWheel_->setText(QStringLiteral("Roue gauche : %1").arg(WheelText(wheels_.left)));
    lblRightWheel_->setText(QStringLiteral("Roue droite : %1").arg(WheelText(wheels_.right)));
    lblMotion_->setText(QStringLiteral("Mouvement : %1").arg(QString::fromStdString(MotionName(wheels_))));
    floorView_->showRobot(pose_, wheels_);
}

} // namespace robot_simulator
