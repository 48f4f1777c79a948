// The simulator and the panel's port-access layer must agree on the file:
// the same directory for every environment, the same name for every address,
// and a byte the panel writes must reach the simulator's window.
#include "Form1.h"
#include "PortAccess.h"
#include "PortBackend.h"
#include "PortFile.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(PanelContract, BothFindTheSameFileForEveryEnvironmentAndAddress)
{
    using Environment = std::map<std::string, std::string>;
    const Environment environments[] = {
        {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "/var/tmp"}},
        {{"TMPDIR", "/var/tmp"}},
        {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", ""}},
        {{"XDG_RUNTIME_DIR", "relative/dir"}, {"TMPDIR", "/scratch"}},
        {},
    };
    for (const Environment& environment : environments) {
        const auto lookup = [&](const char* name) -> const char* {
            const auto found = environment.find(name);
            return found == environment.end() ? nullptr : found->second.c_str();
        };
        const std::string panel = port::DefaultSimulatedDirectory(lookup, 1000);
        SCOPED_TRACE(panel);
        EXPECT_EQ(PortDirectoryFor(lookup("XDG_RUNTIME_DIR"), lookup("TMPDIR"), 1000), panel);
    }
    for (const uint16_t address : {uint16_t{0x378}, uint16_t{0x3BC}, uint16_t{0}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(PortFileName(address), port::SimulatedPortFileName(address));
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

}  // namespace

int main(int argc, char** argv)
{
    // CTest sets this too; test discovery runs the program without it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
