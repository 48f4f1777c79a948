// The capture buttons, the status line and the capture report, on a capture
// device that holds a known sound (no sound input needed).
#include "tests/panel/PanelFixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace panel;

namespace {

// A sound of the capture's format: 22050 Hz, 16 bits, mono.
QByteArray SoundOfMilliseconds(int ms)
{
    // One millisecond is 44.1 bytes, so 1500 ms gives 66150 bytes and 500 ms gives 22050. The
    // division comes last to keep the fraction, and it rounds down: 10 ms gives 441 bytes, which
    // ends in half a sample.
    QByteArray sound(22050 * 2 * ms / 1000, '\0');
    // Steps by whole samples and sets the low byte only. The high byte stays zero, so the samples
    // run from 0 to 96: a quiet sound, but not pure silence.
    for (qsizetype i = 0; i < sound.size(); i += 2)
        sound[i] = static_cast<char>(i % 97);
    return sound;
}

struct ButtonStates {
    bool record, stop, play, save;
    bool operator==(const ButtonStates&) const = default;
};

// All four fields are bool, so a swapped pair here would still compile: keep the order of the
// struct. Qt also reports a button as disabled when a parent widget is.
ButtonStates States(const Form1& form)
{
    return {form.cmdRecord->isEnabled(), form.cmdStop->isEnabled(), form.cmdPlay->isEnabled(),
            form.cmdSave->isEnabled()};
}

class CaptureHandlersTest : public PanelTest {
protected:
    // With the box unticked, Stop runs no recognition cycle, so the tests below see the effect of
    // the capture handlers alone.
    std::unique_ptr<Form1> RecognitionOff()
    {
        auto form = LoadedForm();
        form->CheckMarlo->setChecked(false);
        return form;
    }
};

TEST_F(CaptureHandlersTest, ButtonsGoFromIdleToRecordingToRecorded)
{
    auto form = RecognitionOff();
    constexpr ButtonStates idle {true, false, false, false};
    constexpr ButtonStates recording {true, true, false, false};
    constexpr ButtonStates recorded {true, true, true, true};
    EXPECT_EQ(States(*form), idle);
    form->cmdRecord_Click();
    EXPECT_EQ(States(*form), recording);
    form->cmdStop_Click();
    EXPECT_EQ(States(*form), recorded);
    form->cmdStop_Click(); // Stop twice: still recorded
    EXPECT_EQ(States(*form), recorded);
    form->cmdPlay_Click(); // Play and Save as change no button
    EXPECT_EQ(States(*form), recorded);
    // Starting again from the recorded state must turn Play and Save as off until the next Stop.
    form->cmdRecord_Click(); // Record from any state
    EXPECT_EQ(States(*form), recording);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CaptureHandlersTest, StatusLineIsASingleBlankWithoutADeviceThenTheMode)
{
    auto form = RecognitionOff();
    // The handler is called by hand, so the test need not wait for a timer to fire.
    form->Timer_Timer();
    EXPECT_EQ(form->Label1->text(), " ");
    ASSERT_TRUE(form->Capture().OpenWithRecordedSound(SoundOfMilliseconds(100)));
    form->Timer_Timer();
    EXPECT_EQ(form->Label1->text(), " stopped");
    // Closing must clear the mode again, or the line would go on showing the last one.
    form->Capture().Send("close capture", nullptr, 0);
    form->Timer_Timer();
    EXPECT_EQ(form->Label1->text(), " ");
}

TEST_F(CaptureHandlersTest, ReportShowsTheFiguresOfTheRecordingAndReplacesTheBox)
{
    auto form = RecognitionOff();
    // Text put in the box beforehand shows that the report replaces it instead of following it.
    form->AppendInfo("Enregistrement du fichier audio");
    ASSERT_TRUE(form->Capture().OpenWithRecordedSound(SoundOfMilliseconds(1500)));
    form->cmdStats_Click();
    form->cmdStats_Click(); // twice: the report is shown once
    const QString expected = "Milliseconds =  1500\r\n"
                             "Bytes =  66150\r\n"
                             "Channels = 1 (mono)\r\n"
                             "Bits per sample =  16\r\n"
                             "Bytes per second =  44100\r\n"
                             "\r\n";
    EXPECT_EQ(form->InfoText(), expected);
    // The panel's own text keeps CR LF, while Qt's plain text edit hands lines back with a bare
    // LF, hence the conversion.
    EXPECT_EQ(form->TxtInfos->toPlainText(), QString(expected).replace("\r\n", "\n"));
}

TEST_F(CaptureHandlersTest, ReportBeforeAnyRecordingShowsWhatIsMissing)
{
    auto form = RecognitionOff();
    form->cmdStats_Click();
    EXPECT_FALSE(form->HasEnded());
    // Without a recording the report has four figures: the Channels line is left out, not marked
    // as missing.
    EXPECT_EQ(form->InfoText(),
              "Milliseconds = (aucun enregistrement)\r\n"
              "Bytes = (aucun enregistrement)\r\n"
              "Bits per sample = (aucun enregistrement)\r\n"
              "Bytes per second = (aucun enregistrement)\r\n"
              "\r\n");
}

TEST_F(CaptureHandlersTest, SaveAsWritesTheRecordingAndReplacesAnOldFileWithoutAsking)
{
    auto form = RecognitionOff();
    ASSERT_TRUE(form->Capture().OpenWithRecordedSound(SoundOfMilliseconds(500)));
    const std::string target = folder / "mot enregistré.wav";
    // The temporary stream closes at the end of this statement, so the old file is complete on
    // disk before the save.
    std::ofstream(target) << "old content";
    QString offeredFilter;
    // Stands in for the dialog: a returned path is the user's choice, nullopt is Cancel. It holds
    // references to locals of this test, so it must not be called after the test ends.
    CommonDialog::SetTestResponder([&](const CommonDialog& dialog, bool save) -> std::optional<QString> {
        EXPECT_TRUE(save);
        offeredFilter = dialog.Filter;
        return QString::fromStdString(target);
    });
    form->cmdSave_Click();
    EXPECT_EQ(offeredFilter, "WAV file (*.wav*)|*.wav");
    const auto bytes = FileBytes(target);
    ASSERT_TRUE(bytes);
    // 500 ms is 22050 bytes of samples after 44 of header; the exact size also shows that nothing
    // of the old content is left.
    ASSERT_EQ(bytes->size(), 44u + 22050u); // the canonical header and every sample
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "RIFF");
    EXPECT_TRUE(messages.empty());
}

TEST_F(CaptureHandlersTest, SaveAsCancelledOrIntoAMissingFolderWritesNothingAndSaysNothing)
{
    auto form = RecognitionOff();
    // A recording is there to save, so the silence below comes from the cancel and the bad path,
    // not from an empty capture.
    ASSERT_TRUE(form->Capture().OpenWithRecordedSound(SoundOfMilliseconds(200)));
    CommonDialog::SetTestResponder([](const CommonDialog&, bool) { return std::nullopt; });
    form->cmdSave_Click();
    const std::string missing = folder / "no such folder/word.wav";
    CommonDialog::SetTestResponder([&](const CommonDialog&, bool) { return QString::fromStdString(missing); });
    form->cmdSave_Click();
    EXPECT_FALSE(FileBytes(missing));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(form->HasEnded());
}

TEST_F(CaptureHandlersTest, StopWithRecognitionModeOffRunsNoCycle)
{
    auto form = RecognitionOff();
    ASSERT_TRUE(form->Capture().OpenWithRecordedSound(SoundOfMilliseconds(200)));
    form->cmdStop_Click();
    EXPECT_TRUE(form->InfoText().isEmpty());
    // A cycle would have saved the recording at this path. The check needs the path to be free
    // when the test starts.
    EXPECT_FALSE(FileBytes(form->RecordingPath().toStdString()));
}

} // namespace
