// No sound server at all (PULSE_SERVER names a socket nobody listens on):
// the panel's commands fail, silently, and nothing hangs or crashes.
#include "platform/capture/CaptureCommands.h"
#include "platform/capture/CaptureInput.h"
#include "tests/capture/CaptureTestSupport.h"
#include "platform/capture/PulseDefaultSource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace capture;

namespace {

// The two layers report a missing input differently: the server query returns no name at all,
// while the choice is still returned but holds a null device, which callers have to check.
TEST(CaptureWithoutServer, NoInputIsFound)
{
    EXPECT_EQ(PulseDefaultSourceName(2000), std::nullopt);
    EXPECT_TRUE(ChooseCaptureInput().device.isNull());
}

TEST(CaptureWithoutServer, ThePanelsCommandsFailWithEmptyReplies)
{
    QTemporaryDir folder;
    const std::string savePath = folder.filePath(QStringLiteral("output.wav")).toStdString();
    // Twice: Record, the timer's query, Stop, Play, Save as, the report, shut-down.
    for (int round = 0; round < 2; ++round) {
        // Closing everything succeeds with no device open, so the panel can begin each recording
        // with it.
        EXPECT_EQ(Send("close all").result, 0);
        // The failed open leaves no device behind. That is why the commands below must fail too,
        // and why the second round gets this same error and not "already open".
        EXPECT_EQ(Send("open new type waveaudio alias capture").result, CAPTURE_ERR_NO_INPUT);
        // The literals are wrapped in std::string because the braces need a single element type
        // and the save command is put together at run time.
        for (const std::string& command :
             {std::string("seek capture to start"), std::string("set capture samplespersec 22050"),
              std::string("set capture bitspersample 16"), std::string("set capture channels 1"),
              std::string("record capture"), std::string("status capture mode"), std::string("stop capture"),
              std::string("play capture from 0"), "save capture \"" + savePath + "\"",
              std::string("set capture time format ms"), std::string("status capture length"),
              std::string("set capture time format bytes"), std::string("status capture channels"),
              std::string("status capture bitspersample"), std::string("status capture bytespersec"),
              std::string("close capture")}) {
            // Send fills its buffer with 'x' beforehand, so an empty text means that the layer
            // emptied the buffer and did not merely leave it alone.
            const CaptureReply reply = Send(command);
            EXPECT_NE(reply.result, 0) << command;
            EXPECT_EQ(reply.text, "") << command;
        }
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(savePath)));
}

} // namespace
