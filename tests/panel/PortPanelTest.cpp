// The parallel-port panel on the simulated port: bit boxes, the value box,
// the reset button and the refresh of every timer tick.
#include "tests/panel/PanelFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace panel;

namespace {

// Types `text` into the value box as a user would, replacing what it holds.
void TypeIntoValueBox(Form1& form, const QString& text)
{
    form.TextPortData->setFocus();
    form.TextPortData->selectAll();
    QTest::keyClicks(form.TextPortData, text);
}

// Moves the focus on to another control of the window.
void LeaveValueBox(Form1& form)
{
    form.TextPathMarlo->setFocus();
}

} // namespace

TEST_F(PanelTest, BitBoxesSetAndClearOnlyTheirBit)
{
    auto form = LoadedForm();
    ASSERT_EQ(PortByte(), 0);
    form->LPT[7]->click();
    EXPECT_EQ(PortByte(), 128);
    form->LPT[0]->click();
    EXPECT_EQ(PortByte(), 129);
    form->LPT[7]->click(); // clearing LPT7 clears bit 7 alone
    EXPECT_EQ(PortByte(), 1);

    // A box works on the port as it is now, not as the boxes last showed it.
    SetPortFromOutside(0xF0);
    form->LPT[1]->click();
    EXPECT_EQ(PortByte(), 0xF2);
    form->Timer_Timer();
    EXPECT_EQ(BoxesValue(*form), 0xF2);
    form->LPT[4]->click();
    EXPECT_EQ(PortByte(), 0xE2);
}

TEST_F(PanelTest, ValueBoxWritesWhatItHoldsWhenItLosesTheFocus)
{
    auto form = ShownForm();
    struct Case {
        const char* typed;
        std::optional<int> written; // nullopt: the port keeps its byte
    } cases[] = {
        {"255", 255}, {"256", 0},   {"-1", 255}, {"abc", 0}, {"12abc", 12},          {"2.5", 2},
        {"3.5", 4},   {"&H41", 65}, {"300", 44}, {" ", 0},   {"1e10", std::nullopt}, {"1e999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SetPortFromOutside(0x5A);
        form->Timer_Timer();
        TypeIntoValueBox(*form, c.typed);
        EXPECT_EQ(PortByte(), 0x5A) << "nothing is written while typing";
        LeaveValueBox(*form);
        EXPECT_EQ(PortByte(), c.written.value_or(0x5A));
        EXPECT_FALSE(form->HasEnded());
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(PanelTest, TypingInTheValueBoxSurvivesTheRefreshUntilTheFocusLeaves)
{
    auto form = ShownForm();
    SetPortFromOutside(7);
    form->Timer_Timer();
    EXPECT_EQ(form->TextPortData->text(), " 7");

    // Focus alone does not hold the refresh back.
    form->TextPortData->setFocus();
    SetPortFromOutside(9);
    form->Timer_Timer();
    EXPECT_EQ(form->TextPortData->text(), " 9");

    TypeIntoValueBox(*form, "20");
    SetPortFromOutside(11); // the port changes meanwhile; the boxes follow it
    for (int tick = 0; tick < 5; ++tick)
        form->Timer_Timer();
    QTest::qWait(20); // the real timer ticks as well
    EXPECT_EQ(form->TextPortData->text(), "20");
    EXPECT_EQ(BoxesValue(*form), 11);
    QTest::keyClicks(form->TextPortData, "0");
    EXPECT_EQ(form->TextPortData->text(), "200");

    LeaveValueBox(*form);
    EXPECT_EQ(PortByte(), 200);
    form->Timer_Timer();
    EXPECT_EQ(form->TextPortData->text(), " 200");
    EXPECT_EQ(BoxesValue(*form), 200);
}

TEST_F(PanelTest, ResetClearsEveryLine)
{
    auto form = LoadedForm();
    SetPortFromOutside(0xFF);
    form->Timer_Timer();
    EXPECT_EQ(BoxesValue(*form), 0xFF);
    form->cmdResetLPT->click();
    EXPECT_EQ(PortByte(), 0);
    form->Timer_Timer();
    EXPECT_EQ(BoxesValue(*form), 0);
    EXPECT_EQ(form->TextPortData->text(), " 0");
}

TEST_F(PanelTest, RefreshShowsWhatAnotherProcessWroteAndNeverWritesThePort)
{
    auto form = ShownForm();
    const std::string file = PortFile();
    for (unsigned char byte : std::initializer_list<unsigned char> {0xA5, 0x00, 0x80, 0x01, 0xFF, 0x3C}) {
        SCOPED_TRACE(int(byte));
        SetPortFromOutside(byte);
        WriteWatch watch(file);
        form->Timer_Timer();
        EXPECT_EQ(BoxesValue(*form), byte);
        EXPECT_EQ(form->TextPortData->text(), QString::fromStdString(" " + std::to_string(byte)));
        QTest::qWait(5); // and the timer's own ticks
        EXPECT_FALSE(watch.SawWrite());
        EXPECT_EQ(PortByte(), byte);
    }
}

TEST_F(PanelTest, WithoutPortAccessTheBoxesShowZeroAndNothingIsWritten)
{
    WriteConfig("a\r\nb\r\nc\r\nd\r\n10000\r\n"); // start-up ends before port access
    auto form = LoadedForm();
    ASSERT_FALSE(form->Port().IsReady());
    form->LPT[3]->setChecked(true);
    form->TextPortData->setText("junk");
    form->Timer_Timer();
    EXPECT_EQ(BoxesValue(*form), 0);
    EXPECT_EQ(form->TextPortData->text(), " 0");
    form->LPT[5]->click();
    form->cmdResetLPT->click();
    EXPECT_TRUE(std::filesystem::is_empty(portDir.path()));
}

TEST_F(PanelTest, AddressFFFFDrivesPort0xFFFF)
{
    WriteConfig("a\r\nb\r\nc\r\nd\r\nFFFF\r\n");
    auto form = LoadedForm();
    ASSERT_EQ(form->PORT_ADDRESS, -1);
    form->LPT[6]->click();
    EXPECT_EQ(PortByte(0xFFFF), 64);
    SetPortFromOutside(0x81, 0xFFFF);
    form->Timer_Timer();
    EXPECT_EQ(BoxesValue(*form), 0x81);
}
