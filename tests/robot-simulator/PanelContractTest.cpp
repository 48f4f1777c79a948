// The simulator and the panel's port-access layer must agree on the file:
// the same directory for every environment, the same name for every address,
// and a byte the panel writes must reach the simulator's window.
#include "robot-simulator/Form1.h"
#include "platform/port/PortAccess.h"
#include "platform/port/PortBackend.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

using namespace robot_simulator;

namespace {

// The panel's simulated backend on its default folder writes where the
// simulator looks by default, however the environment spells the folder.
TEST(PanelContract, BothFindTheSameFileForEveryEnvironmentAndAddress)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray base = temp.path().toLocal8Bit();
    struct Environment {
        QByteArray xdgRuntimeDir, xdgStateHome, home, tmpDir; // empty: unset
    };
    const Environment environments[] = {
        {base, "", "", "/var/tmp"},
        {base + "/", "", "", ""}, // a trailing '/' names the same folder
        {"relative/dir", base + "/state", base, base},
        {"", "", base + "/home/", base},
        {"", "", "", base + "//"},
    };
    const char* const names[] = {"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME", "TMPDIR"};
    QByteArray saved[4];
    for (int i = 0; i < 4; ++i)
        saved[i] = qgetenv(names[i]);
    for (const Environment& environment : environments) {
        SCOPED_TRACE(environment.xdgRuntimeDir.toStdString() + " " + environment.xdgStateHome.toStdString() + " "
                     + environment.home.toStdString() + " " + environment.tmpDir.toStdString());
        const QByteArray values[] = {environment.xdgRuntimeDir, environment.xdgStateHome, environment.home,
                                     environment.tmpDir};
        for (int i = 0; i < 4; ++i) {
            if (values[i].isEmpty())
                qunsetenv(names[i]);
            else
                qputenv(names[i], values[i]);
        }
        for (const uint16_t address : {uint16_t {0x378}, uint16_t {0x3BC}, uint16_t {0}, uint16_t {0xFFFF}}) {
            SCOPED_TRACE(address);
            std::ostringstream log;
            port::PortAccess panelPort(log);
            ASSERT_TRUE(panelPort.Initialize(address, "sim")) << log.str();
            const uint8_t value = static_cast<uint8_t>(0x5A ^ (address & 0xFF));
            ASSERT_TRUE(panelPort.SetPortVal(address, value, 1));

            Form1::Settings settings; // the default folder, as the simulator starts without --dossier
            settings.portAddress = address;
            Form1 window(settings);
            EXPECT_EQ(window.portFilePath().toStdString(),
                      panelPort.Description().substr(std::string("simulated port file ").size()));
            EXPECT_EQ(window.portValue(), value);
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

TEST(PanelContract, APanelWriteReachesTheSimulatorWindow)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string directory = temp.filePath(QStringLiteral("marlo")).toStdString();

    port::PortAccess panelPort;
    ASSERT_TRUE(panelPort.Initialize(0x378, "sim:" + directory));

    Form1::Settings settings;
    settings.portDirectory = QString::fromStdString(directory);
    settings.portAddress = 0x378;
    settings.geometry.wheelSpeed = 0.1;
    Form1 window(settings);
    window.show();

    for (const uint32_t value : {5u, 0x1F6u /* low 8 bits: 0xF6 */, 0u}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(panelPort.SetPortVal(0x378, value, 1));
        const uint8_t expected = static_cast<uint8_t>(value & 0xFF);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.portValue() == expected; }, 5000));
    }
    panelPort.Shutdown();
}

} // namespace
