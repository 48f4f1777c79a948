// The capture device's command results, replies and saved files, on a device
// holding a known sound (no sound server needed).
#include "platform/capture/CaptureCommands.h"
#include "tests/capture/CaptureTestSupport.h"
#include "platform/capture/CaptureWav.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

using namespace capture;

namespace {

// 1500 ms of a ramp: 33075 samples, 66150 bytes.
std::vector<std::int16_t> KnownSound(std::size_t count = 33075)
{
    std::vector<std::int16_t> samples(count);
    // Sample 0 is -32768, sample 1 is -32731, and the ramp wraps at sample 1772, where 1772 * 37 =
    // 65564 leaves 28 and gives -32740. Neighbouring samples differ, so a lost, doubled or shifted
    // sample shows up when a saved file is compared with the ramp.
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>((i * 37) % 65536 - 32768);
    return samples;
}

std::string SaveCommand(const QString& path)
{
    // The quotes belong to the command's syntax: a save with a bare path is among the unrecognized
    // commands tested below.
    return "save capture \"" + path.toStdString() + "\"";
}

class CaptureLayerTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so each body can count on an open
    // device holding the ramp.
    void SetUp() override { ASSERT_TRUE(Commands().OpenWithRecordedSound(PcmOf(KnownSound()))); }
    // The command object is shared by the whole process, so a device left open would still be
    // there in the next test.
    void TearDown() override { Commands().Send("close all", nullptr, 0); }
    QTemporaryDir folder;
};

TEST_F(CaptureLayerTest, StatusRepliesOfAKnownRecording)
{
    struct Case {
        const char* command;
        const char* reply;
    };
    // The order of the cases matters, as they all talk to the same device and a time format stays
    // set until the next one. The same length query therefore gives 1500, then 66150, then 1500
    // again.
    for (const Case& c : {Case {"status capture mode", "stopped"},
                          Case {"status capture length", "1500"}, // milliseconds until told otherwise
                          Case {"set capture time format bytes", ""}, Case {"status capture length", "66150"},
                          Case {"status capture channels", "1"}, Case {"status capture bitspersample", "16"},
                          Case {"status capture bytespersec", "44100"}, Case {"set capture time format ms", ""},
                          Case {"status capture length", "1500"}}) {
        const CaptureReply reply = Send(c.command);
        EXPECT_EQ(reply.result, 0) << c.command;
        EXPECT_EQ(reply.text, c.reply) << c.command;
    }
}

// The length is cut down to whole milliseconds, not rounded: 22 samples are 0.998 ms and give 0,
// 23 are 1.04 ms and give 1, and 22049 are 999.95 ms and give 999.
TEST(CaptureLayerLength, MillisecondsAreWholeOnesOfTheSamplesHeld)
{
    struct Case {
        std::size_t samples;
        const char* milliseconds;
    };
    for (const Case& c : {Case {0, "0"}, Case {22, "0"}, Case {23, "1"}, Case {22049, "999"}, Case {22050, "1000"},
                          Case {220500, "10000"}}) {
        // Each pass opens over the device of the pass before, which was left counting in bytes. As
        // the next query expects milliseconds again, opening has to replace both the sound and the
        // time format.
        ASSERT_TRUE(Commands().OpenWithRecordedSound(PcmOf(KnownSound(c.samples))));
        EXPECT_EQ(Send("status capture length").text, c.milliseconds) << c.samples;
        Send("set capture time format bytes");
        EXPECT_EQ(Send("status capture length").text, std::to_string(2 * c.samples)) << c.samples;
    }
    // This test runs without the fixture and its TearDown, so it has to close the device itself.
    Commands().Send("close all", nullptr, 0);
}

TEST_F(CaptureLayerTest, RepliesAreCutToTheBuffer)
{
    char buffer[8];
    for (unsigned length : {1u, 2u, 4u, 7u, 8u}) {
        // The filler makes a missing terminator visible, since no zero byte is left over from the
        // pass before.
        std::memset(buffer, 'x', sizeof buffer);
        ASSERT_EQ(Commands().Send("status capture mode", buffer, length), 0);
        // One byte of the given length goes to the terminator: length 1 leaves an empty string, 7
        // leaves "stoppe", and 8 is the first to hold "stopped" whole.
        EXPECT_EQ(std::string(buffer), std::string("stopped").substr(0, length - 1)) << length;
    }
    // No buffer at all: the query still succeeds and writes nothing.
    EXPECT_EQ(Commands().Send("status capture mode", nullptr, 0), 0);
    EXPECT_EQ(Commands().Send("status capture mode", buffer, 0), 0);
}

TEST_F(CaptureLayerTest, FormatSettingsTakeOnlyTheCaptureFormat)
{
    struct Case {
        const char* command;
        int result;
    };
    // Setting a value the format already has succeeds, and another value is refused as bad rather
    // than as unrecognized. A caller can thus tell a wrong format from a mistyped command.
    for (const Case& c :
         {Case {"set capture samplespersec 22050", CAPTURE_OK}, Case {"set capture bitspersample 16", CAPTURE_OK},
          Case {"set capture channels 1", CAPTURE_OK}, Case {"set capture samplespersec 44100", CAPTURE_ERR_BAD_VALUE},
          Case {"set capture samplespersec 0", CAPTURE_ERR_BAD_VALUE},
          Case {"set capture bitspersample 8", CAPTURE_ERR_BAD_VALUE},
          Case {"set capture channels 2", CAPTURE_ERR_BAD_VALUE}}) {
        EXPECT_EQ(Send(c.command).result, c.result) << c.command;
    }
    // Still 22050 samples of two bytes, so none of the refused values was taken over.
    EXPECT_EQ(Send("status capture bytespersec").text, "44100");
}

TEST_F(CaptureLayerTest, UnknownCommandsFailAndEmptyTheBuffer)
{
    // Several of these are near misses of valid commands: "record" and "play capture" lack their
    // ending, and the save has its path without quotes. They must fail as unrecognized even though
    // a device is open.
    for (const char* command : {"status capture position", "open new type waveaudio alias other", "record",
                                "play capture", "delete capture", "save capture /tmp/x.wav", ""}) {
        const CaptureReply reply = Send(command);
        EXPECT_EQ(reply.result, CAPTURE_ERR_UNRECOGNIZED) << command;
        EXPECT_EQ(reply.text, "") << command;
    }
    char buffer[4] = "abc";
    // Even without a command the buffer is emptied, so a caller that ignores the result does not
    // read the old "abc" as a reply.
    EXPECT_NE(Commands().Send(nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    // The device is untouched by them.
    EXPECT_EQ(Send("status capture mode").text, "stopped");
}

TEST_F(CaptureLayerTest, OnAClosedDeviceEveryCommandFailsWithAnEmptyBuffer)
{
    ASSERT_EQ(Send("close capture").result, 0);
    // Each of these is a well-formed command, so the result has to be "not open" and not
    // "unrecognized". The list includes "close capture", which fails here because the device is
    // already closed, unlike "close all".
    for (const char* command :
         {"status capture mode", "status capture length", "status capture channels", "status capture bitspersample",
          "status capture bytespersec", "seek capture to start", "set capture samplespersec 22050",
          "set capture bitspersample 16", "set capture channels 1", "set capture time format ms",
          "set capture time format bytes", "record capture", "stop capture", "play capture from 0", "close capture"}) {
        const CaptureReply reply = Send(command);
        EXPECT_EQ(reply.result, CAPTURE_ERR_NOT_OPEN) << command;
        EXPECT_EQ(reply.text, "") << command;
    }
    const QString path = folder.filePath(QStringLiteral("closed.wav"));
    // Save is tried apart from the list because it needs a path, and because it must also not
    // create the file before it finds the device closed.
    EXPECT_EQ(Send(SaveCommand(path)).result, CAPTURE_ERR_NOT_OPEN);
    EXPECT_FALSE(QFile::exists(path));
    // "close all" has nothing to close and succeeds.
    EXPECT_EQ(Send("close all").result, 0);
}

TEST_F(CaptureLayerTest, CloseAllDiscardsTheSound)
{
    ASSERT_EQ(Send("close all").result, 0);
    // The error, and not a length of 0, shows that the device itself is gone and not just emptied.
    EXPECT_EQ(Send("status capture length").result, CAPTURE_ERR_NOT_OPEN);
}

TEST_F(CaptureLayerTest, SaveWritesEverySampleBehindTheCanonicalHeader)
{
    const QString path = folder.filePath(QStringLiteral("output.wav"));
    ASSERT_EQ(Send(SaveCommand(path)).result, 0);
    const WavFileContent saved = ReadWholeFile(path);
    EXPECT_EQ(CanonicalWavProblem(saved.bytes), "");
    EXPECT_EQ(saved.samples, KnownSound());
    // Saving leaves the device as it was.
    EXPECT_EQ(Send("status capture mode").text, "stopped");
}

TEST_F(CaptureLayerTest, SaveReplacesAnExistingFile)
{
    const QString path = folder.filePath(QStringLiteral("output.wav"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old file is longer than the 66194 bytes to be written. If the save wrote over it
        // without cutting it off, the rest of the old bytes would remain and the size check would
        // fail.
        old.write(QByteArray(200000, 'o'));
    }
    ASSERT_EQ(Send(SaveCommand(path)).result, 0);
    const WavFileContent saved = ReadWholeFile(path);
    EXPECT_EQ(saved.bytes.size(), 44 + 66150);
    EXPECT_EQ(saved.samples, KnownSound());
}

TEST_F(CaptureLayerTest, SaveToANameWithBlanksAndAccents)
{
    // The command carries this name as UTF-8, while the file is looked up through the QString. The
    // two meet only if the layer decodes the command as UTF-8 and takes the blank as part of the
    // quoted path.
    const QString path = folder.filePath(QStringLiteral("mot enregistré.wav"));
    ASSERT_EQ(Send(SaveCommand(path)).result, 0);
    EXPECT_EQ(ReadWholeFile(path).samples, KnownSound());
}

TEST_F(CaptureLayerTest, SaveWhereNoFileCanBeWrittenFailsAndWritesNothing)
{
    const QString aFile = folder.filePath(QStringLiteral("plain-file"));
    {
        QFile plain(aFile);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("a-folder")));
    std::vector<QString> targets = {
        folder.filePath(QStringLiteral("missing-folder/output.wav")), // folder does not exist
        aFile + QStringLiteral("/output.wav"), // "folder" is a file
        folder.filePath(QStringLiteral("a-folder")), // target is a folder
        QStringLiteral("/proc/marlo-output.wav"), // no files can be made here
    };
    // For root the save into such a folder would succeed, so the case is added for other users
    // only. This is also why the count of folder entries further down is 3 or 2.
    if (geteuid() != 0) { // root writes into read-only folders
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("read-only")));
        // Reading and entering the folder stay allowed, but no entry can be created in it.
        QFile::setPermissions(folder.filePath(QStringLiteral("read-only")),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        targets.push_back(folder.filePath(QStringLiteral("read-only/output.wav")));
    }
    for (const QString& target : targets) {
        const CaptureReply reply = Send(SaveCommand(target));
        EXPECT_EQ(reply.result, CAPTURE_ERR_CANNOT_SAVE) << target.toStdString();
        EXPECT_EQ(reply.text, "");
        QFileInfo info(target);
        // One target is a folder that exists beforehand, so existing as a folder is accepted; what
        // must not appear is a file.
        EXPECT_TRUE(!info.exists() || info.isDir()) << target.toStdString();
    }
    // Nothing beside the folder's own entries was left behind (no temporary files).
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), geteuid() != 0 ? 3 : 2);
    // The device and its sound are unharmed.
    const QString good = folder.filePath(QStringLiteral("good.wav"));
    // The same device is used after all the refused saves, so a failed save must neither close it
    // nor use up its sound.
    ASSERT_EQ(Send(SaveCommand(good)).result, 0);
    EXPECT_EQ(ReadWholeFile(good).samples, KnownSound());
}

TEST(CaptureWav, EmptyAndOddSoundsGiveConsistentFiles)
{
    QTemporaryDir folder;
    struct Case {
        QByteArray pcm;
        qsizetype dataBytes;
    };
    // Both ways of saving write to the same path in turn, so every save after the first also
    // replaces an existing file.
    for (const WavKeeping keeping : {WavKeeping::Flushed, WavKeeping::Transient})
        for (const Case& c : {Case {QByteArray(), 0}, Case {QByteArray("\x01\x02\x03", 3), 2}}) {
            SCOPED_TRACE(keeping == WavKeeping::Flushed ? "flushed" : "transient");
            const QString path = folder.filePath(QStringLiteral("sound.wav"));
            ASSERT_TRUE(SaveCanonicalWav(path, c.pcm, keeping));
            const QByteArray bytes = ReadWholeFile(path).bytes;
            EXPECT_EQ(CanonicalWavProblem(bytes), "");
            // The three-byte sound ends inside a sample. Only its first two bytes are kept, which
            // gives a file of 46 bytes whose size fields agree with it; the empty sound gives the
            // bare header of 44.
            EXPECT_EQ(bytes.size(), 44 + c.dataBytes);
            EXPECT_EQ(bytes.mid(44), c.pcm.first(c.dataBytes));
        }
}

TEST(CaptureWav, ATransientSaveReplacesALinkInsteadOfWritingThroughItAndLeavesNoTemporaryFile)
{
    QTemporaryDir folder;
    const QString victim = folder.filePath(QStringLiteral("victim"));
    const QString path = folder.filePath(QStringLiteral("output.wav"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    // On Unix this makes a symbolic link at the output path that points to the victim. Opening the
    // path for writing would follow it and overwrite the victim's content.
    ASSERT_TRUE(QFile::link(victim, path));
    const QByteArray pcm("\x01\x02\x03\x04", 4);

    ASSERT_TRUE(SaveCanonicalWav(path, pcm, WavKeeping::Transient));
    // The link itself has to give way to a regular file. The check on the victim's four bytes
    // below would fail if the save had gone through the link.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(ReadWholeFile(path).bytes.mid(44), pcm);
    EXPECT_EQ(ReadWholeFile(victim).bytes, QByteArray("keep"));

    // A target the file cannot replace (a folder): refused, nothing left behind.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("a-folder")));
    EXPECT_FALSE(SaveCanonicalWav(folder.filePath(QStringLiteral("a-folder")), pcm, WavKeeping::Transient));
    // QDir lists entries sorted by name unless told otherwise, so the lists can be compared as
    // they stand. A temporary file from either the successful or the refused save would appear as
    // an extra entry.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({QStringLiteral("a-folder"), QStringLiteral("output.wav"), QStringLiteral("victim")}));
}

} // namespace
