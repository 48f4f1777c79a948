// A program folder and a simulated port of its own for each test, the
// message boxes and file dialogs answered by the test, and helpers to look
// at the port the way a robot simulator does.
#pragma once

#include "platform/gui/CommonDialog.h"
#include "panel/Form1.h"
#include "platform/gui/MessageBox.h"
#include "tests/port/PortFixtures.h"
#include "contracts/SimulatedPortPath.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace panel;

struct ShownMessage {
    QString text;
    QString title;
    MessageIcon icon;
};

class PanelTest : public ::testing::Test {
protected:
    TempDir folder; // the program's folder, holding config.ini
    TempDir portDir; // the simulated port's files
    ScopedEnv portSelection {"MARLO_PORT", "sim:" + portDir.path()};
    std::vector<ShownMessage> messages;
    int endOfProgram = 0;

    void SetUp() override
    {
        SetMessageBoxObserver([this](const QString& text, const QString& title, MessageIcon icon) {
            messages.push_back({text, title, icon});
        });
    }
    void TearDown() override
    {
        SetMessageBoxObserver({});
        CommonDialog::SetTestResponder({});
    }

    std::unique_ptr<Form1> MakeForm()
    {
        auto form = std::make_unique<Form1>(QString::fromStdString(folder.path()));
        form->SetEndProgram([this] { ++endOfProgram; });
        return form;
    }
    std::unique_ptr<Form1> LoadedForm()
    {
        auto form = MakeForm();
        form->Form_Load();
        return form;
    }
    // Shown and active, so that the focus moves as under a user's hands.
    std::unique_ptr<Form1> ShownForm()
    {
        auto form = LoadedForm();
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }

    std::string ConfigPath() const { return folder / "config.ini"; }
    void WriteConfig(const std::string& bytes) const { std::ofstream(ConfigPath(), std::ios::binary) << bytes; }
    std::string ConfigBytes() const
    {
        const auto bytes = FileBytes(ConfigPath());
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
    }

    std::string PortFile(uint16_t address = 0x378) const { return portDir / contracts::SimulatedPortFileName(address); }
    // The port's byte as its file holds it; nullopt when the file is not
    // exactly one byte.
    std::optional<int> PortByte(uint16_t address = 0x378) const
    {
        const auto bytes = FileBytes(PortFile(address));
        if (!bytes || bytes->size() != 1)
            return std::nullopt;
        return (*bytes)[0];
    }
    void SetPortFromOutside(unsigned char value, uint16_t address = 0x378) const
    {
        ASSERT_TRUE(WriteByteFromOtherProcess(PortFile(address), value));
    }
};

// The eight boxes read as a byte, LPT0 the lowest bit.
inline int BoxesValue(const Form1& form)
{
    int value = 0;
    for (int bit = 0; bit < 8; ++bit)
        value |= form.LPT[bit]->isChecked() ? 1 << bit : 0;
    return value;
}
