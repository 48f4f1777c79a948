// The sound layer over a fake PortAudio that records the calls and lets the
// test pull frames from the output as a device would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "tests/sound/FakePortAudio.h"
#include "engine-shell/PlayWav.h"
#include "platform/sound/SoundLayer.h"
#include "tests/sound/SoundTestSupport.h"

namespace {

// Drives the sound layer through start, open, play, stop and close, and checks both its answers
// and the calls that reach the fake library. SetUp clears the fake and names it in
// TOVIK_PORTAUDIO, which has to happen before SoundLayer_Init. Recordings are written as WAV files
// into a temporary folder, and the test itself pulls the blocks that a device would ask for.
// TearDown closes the layer even after a failed assertion, so a test does not inherit a running
// stream.
class SoundLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakePortAudio_Reset();
        setenv("TOVIK_PORTAUDIO", FAKE_PORTAUDIO_PATH, 1);
    }
    void TearDown() override
    {
        SoundLayer_Close();
        unsetenv("TOVIK_PORTAUDIO");
    }

    // A started layer and an open stream of the given recording.
    SoundStream* OpenRecording(const std::vector<std::int16_t>& samples, int channels = 1, int rate = 22050)
    {
        WriteWav(folder.File("word.wav"), samples, channels, rate);
        // An EXPECT, because the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(SoundLayer_Init(22050, 16, 0));
        return SoundLayer_StreamOpen(folder.File("word.wav").c_str(), 1, 0, 0);
    }

    // Pulls the whole output in blocks of blockFrames, as the device would,
    // until the output ends; returns every sample handed over.
    static std::vector<std::int16_t> PullUntilEnd(int channels, unsigned long blockFrames, int& lastAnswer)
    {
        std::vector<std::int16_t> played;
        std::vector<std::int16_t> block(blockFrames * static_cast<unsigned long>(channels));
        // The same block is used for each pull, so anything the callback fails to overwrite shows
        // up as samples of the block before. If no output runs, the answer is -1 and nothing is
        // collected.
        while ((lastAnswer = FakePortAudio_Pull(block.data(), blockFrames)) == paContinue)
            played.insert(played.end(), block.begin(), block.end());
        // The block that comes with paComplete still counts. The result is therefore made of whole
        // blocks: 1000 mono samples in blocks of 256 give at least 1024.
        if (lastAnswer == paComplete)
            played.insert(played.end(), block.begin(), block.end());
        return played;
    }

    TemporaryFolder folder;
};

// Rises by one from -50, so a lost, repeated or shifted sample changes the comparison. The values
// stay within 16 bits up to a count of 32818.
std::vector<std::int16_t> Ramp(int count)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    std::iota(samples.begin(), samples.end(), std::int16_t {-50});
    return samples;
}

TEST_F(SoundLayerTest, InitFailsWhenTheAudioLibraryCannotBeLoadedOrIsIncomplete)
{
    for (const char* path : {"/nonexistent/libportaudio.so", INCOMPLETE_PORTAUDIO_PATH}) {
        SCOPED_TRACE(path);
        // Replaces the path that SetUp stored; it has to be set before the layer starts.
        setenv("TOVIK_PORTAUDIO", path, 1);
        EXPECT_FALSE(SoundLayer_Init(22050, 16, 0));
        // A layer that did not start opens nothing and closes harmlessly.
        WriteWav(folder.File("word.wav"), Ramp(10), 1, 22050);
        EXPECT_EQ(SoundLayer_StreamOpen(folder.File("word.wav").c_str(), 1, 0, 0), nullptr);
        SoundLayer_Close();
    }
}

TEST_F(SoundLayerTest, InitLeavesTheDeviceWorkToTheFirstPlay)
{
    ASSERT_TRUE(SoundLayer_Init(22050, 16, 0));
    // Starting a layer that is already started succeeds as well.
    EXPECT_TRUE(SoundLayer_Init(22050, 16, 0));
    EXPECT_EQ(FakePortAudio_Calls().initialize, 0);
    SoundLayer_Close();
    // Without a play the audio library was never started, so never ended.
    EXPECT_EQ(FakePortAudio_Calls().initialize, 0);
    EXPECT_EQ(FakePortAudio_Calls().terminate, 0);

    // OpenRecording starts the layer anew after the close above.
    SoundStream* stream = OpenRecording(Ramp(100));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(FakePortAudio_Calls().initialize, 0);
    EXPECT_EQ(SoundLayer_StreamPlay(-1, stream), 0);
    // The second play must find the library running: the count below stays at 1, and the close
    // ends it once.
    EXPECT_EQ(SoundLayer_StreamPlay(-1, stream), 0);
    EXPECT_EQ(FakePortAudio_Calls().initialize, 1);
    SoundLayer_Close();
    EXPECT_EQ(FakePortAudio_Calls().terminate, 1);
}

TEST_F(SoundLayerTest, StreamOpenGivesAStreamOnlyForAudioFiles)
{
    WriteWav(folder.File("word.wav"), Ramp(300), 1, 22050);
    WriteText(folder.File("dictionary.txt"), "avance.mfc\nrecule.mfc\n");
    WriteText(folder.File("empty.wav"), "");
    WriteText(folder.File("header-only.wav"), "RIFF\x24\0\0\0WAVEfmt ");
    // On Linux a folder can be opened for reading like a file and only the read fails, so neither
    // the name nor a successful open proves a recording.
    std::filesystem::create_directory(folder.Path() / "folder.wav");
    ASSERT_TRUE(SoundLayer_Init(22050, 16, 0));

    struct Case {
        std::string path;
        bool opens;
    };
    const Case cases[] = {
        {folder.File("word.wav"), true},
        {folder.File("dictionary.txt"), false},
        {folder.File("empty.wav"), false},
        {folder.File("header-only.wav"), false},
        {folder.File("folder.wav"), false},
        {folder.File("missing.wav"), false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SoundLayer_StreamOpen(c.path.c_str(), 1, 0, 0) != nullptr, c.opens);
    }
    // Kept out of the table because a std::string cannot be built from a null pointer.
    EXPECT_EQ(SoundLayer_StreamOpen(nullptr, 1, 0, 0), nullptr);
}

TEST_F(SoundLayerTest, PlayHandsTheRecordingToTheDeviceFrameByFrameThenEnds)
{
    struct Case {
        int channels;
        int rate;
        int samples;
        unsigned long blockFrames;
    };
    // Frame counts that end inside a block, on a block's end, and in the first block.
    const Case cases[] = {{1, 22050, 1000, 256}, {1, 22050, 1024, 256}, {1, 11025, 7, 512}, {2, 44100, 600, 64}};
    // In numbers: 1000 samples end 232 into the fourth block, 1024 fill exactly four, 7 fit into
    // the first, and 600 stereo samples are 300 frames, which end 44 into the fifth block of 64.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.samples << " samples");
        FakePortAudio_Reset();
        const std::vector<std::int16_t> recording = Ramp(c.samples);
        SoundStream* stream = OpenRecording(recording, c.channels, c.rate);
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(SoundLayer_StreamPlay(-1, stream), 0);
        EXPECT_TRUE(SoundLayer_StreamIsPlaying(stream));
        const FakePortAudioOutput output = FakePortAudio_LastOutput();
        EXPECT_EQ(output.channelCount, c.channels);
        EXPECT_EQ(output.sampleFormat, paInt16);
        // The output takes the rate of the recording, not the 22050 given to SoundLayer_Init; the
        // cases with 11025 and 44100 tell the two apart.
        EXPECT_EQ(output.sampleRate, c.rate);

        int lastAnswer = 0;
        std::vector<std::int16_t> played = PullUntilEnd(c.channels, c.blockFrames, lastAnswer);
        EXPECT_EQ(lastAnswer, paComplete);
        // The stream counts as ended once the callback has answered paComplete, without a stop.
        EXPECT_FALSE(SoundLayer_StreamIsPlaying(stream));
        // An ASSERT, because the iterators below would run past the end of a shorter result.
        ASSERT_GE(played.size(), recording.size());
        EXPECT_EQ(std::vector<std::int16_t>(played.begin(), played.begin() + c.samples), recording);
        // After the last frame the device gets silence, never stale samples.
        EXPECT_EQ(std::count(played.begin() + c.samples, played.end(), 0),
                  static_cast<long>(played.size()) - c.samples);
        // Ends the output of this case before the next one resets the fake, which would otherwise
        // forget a stream that the layer still holds.
        SoundLayer_Close();
    }
}

TEST_F(SoundLayerTest, OnlyTheSamplesInTheFileArePlayedWhateverTheHeaderPromises)
{
    // A streaming writer's header: a data size far beyond the file's end.
    const std::vector<std::int16_t> recording = Ramp(100);
    WriteWav(folder.File("piped.wav"), recording, 1, 22050, 0x7ffff000);
    ASSERT_TRUE(SoundLayer_Init(22050, 16, 0));
    SoundStream* stream = SoundLayer_StreamOpen(folder.File("piped.wav").c_str(), 1, 0, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(SoundLayer_StreamPlay(-1, stream), 0);
    // Filled with ones so that samples the callback leaves untouched are not mistaken for silence.
    std::vector<std::int16_t> block(4096, 1);
    // One pull covers all 100 samples, so the answer must be paComplete at once; a layer that
    // believed the header would go on with paContinue.
    EXPECT_EQ(FakePortAudio_Pull(block.data(), 4096), paComplete);
    EXPECT_EQ(std::vector<std::int16_t>(block.begin(), block.begin() + 100), recording);
    EXPECT_EQ(std::count(block.begin() + 100, block.end(), 0), 4096 - 100);
}

TEST_F(SoundLayerTest, StopCutsThePlaybackAndAStoppedStreamPlaysAgainFromItsStart)
{
    const std::vector<std::int16_t> recording = Ramp(2000);
    SoundStream* stream = OpenRecording(recording);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(SoundLayer_StreamPlay(-1, stream), 0);
    std::vector<std::int16_t> block(256);
    // 256 of 2000 samples are gone, so the stop below falls in the middle of the playback.
    ASSERT_EQ(FakePortAudio_Pull(block.data(), 256), paContinue);

    EXPECT_TRUE(SoundLayer_StreamStop(stream));
    EXPECT_FALSE(SoundLayer_StreamIsPlaying(stream));
    EXPECT_EQ(FakePortAudio_Calls().abortStream, 1);
    EXPECT_EQ(FakePortAudio_Calls().closeStream, 1);
    // The fake answers -1 because no output is active any more.
    EXPECT_EQ(FakePortAudio_Pull(block.data(), 256), -1);
    EXPECT_TRUE(SoundLayer_StreamStop(stream)); // stopping a stopped stream is harmless
    EXPECT_EQ(FakePortAudio_Calls().closeStream, 1);

    ASSERT_EQ(SoundLayer_StreamPlay(-1, stream), 0);
    // A stream that resumed where it was cut would begin with 206 (-50 + 256) instead of -50.
    ASSERT_EQ(FakePortAudio_Pull(block.data(), 256), paContinue);
    EXPECT_EQ(std::vector<std::int16_t>(block.begin(), block.end()),
              std::vector<std::int16_t>(recording.begin(), recording.begin() + 256));
    // Playing a stream that plays starts it over on a fresh output.
    ASSERT_EQ(SoundLayer_StreamPlay(-1, stream), 0);
    // One close from the stop above and one from this replay. The fake refuses a second open
    // stream, so the old output must be closed before the new one is opened.
    EXPECT_EQ(FakePortAudio_Calls().closeStream, 2);
    ASSERT_EQ(FakePortAudio_Pull(block.data(), 256), paContinue);
    EXPECT_EQ(block.front(), recording.front());
}

TEST_F(SoundLayerTest, CloseStopsWhatStillPlaysAndReleasesTheAudioLibrary)
{
    SoundStream* stream = OpenRecording(Ramp(2000));
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(SoundLayer_StreamPlay(-1, stream), 0);
    SoundLayer_Close();
    // A copy of the counts at this moment; the check after the second close has to ask again.
    const FakePortAudioCalls calls = FakePortAudio_Calls();
    EXPECT_EQ(calls.abortStream, 1);
    EXPECT_EQ(calls.closeStream, 1);
    EXPECT_EQ(calls.terminate, 1);
    SoundLayer_Close(); // a second close does nothing more
    EXPECT_EQ(FakePortAudio_Calls().terminate, 1);
    // The layer starts again after a close.
    EXPECT_TRUE(SoundLayer_Init(22050, 16, 0));
}

TEST_F(SoundLayerTest, CloseAfterOpenWithoutPlayTouchesNoDevice)
{
    ASSERT_NE(OpenRecording(Ramp(100)), nullptr);
    // Two streams are open at once here, and closing the layer is all that ends them.
    ASSERT_NE(SoundLayer_StreamOpen(folder.File("word.wav").c_str(), 1, 0, 0), nullptr);
    SoundLayer_Close();
    const FakePortAudioCalls calls = FakePortAudio_Calls();
    // The counts cannot be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(calls.initialize + calls.openStream + calls.closeStream + calls.terminate, 0);
}

TEST_F(SoundLayerTest, NothingPlaysSilentlyWhereTheOutputCannotBeHad)
{
    struct Case {
        const char* situation;
        PaError initializeResult;
        bool noOutputDevice;
        PaError openResult;
    };
    const Case cases[] = {
        {"audio library does not start", paNotInitialized, false, paNoError},
        {"no output device", paNoError, true, paNoError},
        {"device refuses the format", paNoError, false, paInvalidSampleRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        FakePortAudio_Reset();
        // The presets must follow the reset, which would wipe them.
        FakePortAudio_SetInitializeResult(c.initializeResult);
        FakePortAudio_SetNoOutputDevice(c.noOutputDevice);
        FakePortAudio_SetOpenResult(c.openResult);
        SoundStream* stream = OpenRecording(Ramp(100));
        ASSERT_NE(stream, nullptr);
        // Capturing starts after the recording is open, so it covers just the plays, the query and
        // the stop.
        OutputCapture capture;
        EXPECT_EQ(SoundLayer_StreamPlay(-1, stream), -1);
        EXPECT_EQ(SoundLayer_StreamPlay(-1, stream), -1);
        EXPECT_FALSE(SoundLayer_StreamIsPlaying(stream));
        // Stopping a stream whose play failed still reports success, unlike stopping a null
        // stream.
        EXPECT_TRUE(SoundLayer_StreamStop(stream));
        EXPECT_EQ(capture.Finish(), "");
        // A library that failed to start is not asked again on every play.
        EXPECT_EQ(FakePortAudio_Calls().initialize, 1);
        SoundLayer_Close();
        // A library that failed to start must not be ended; one that started is ended even though
        // no output was ever opened.
        EXPECT_EQ(FakePortAudio_Calls().terminate, c.initializeResult == paNoError ? 1 : 0);
    }
}

TEST_F(SoundLayerTest, AnEmptyRecordingOpensButPlaysNothing)
{
    // A WAV file without samples is still a recording, so it opens, unlike the file of zero bytes
    // in the test of StreamOpen; the failure comes only with the play.
    SoundStream* stream = OpenRecording({});
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(SoundLayer_StreamPlay(-1, stream), -1);
    EXPECT_FALSE(SoundLayer_StreamIsPlaying(stream));
    EXPECT_TRUE(SoundLayer_StreamStop(stream));
}

TEST_F(SoundLayerTest, CallsWithoutAStreamFail)
{
    ASSERT_TRUE(SoundLayer_Init(22050, 16, 0));
    EXPECT_EQ(SoundLayer_StreamPlay(-1, nullptr), -1);
    EXPECT_FALSE(SoundLayer_StreamStop(nullptr));
    EXPECT_FALSE(SoundLayer_StreamIsPlaying(nullptr));
}

TEST_F(SoundLayerTest, PlayWavPlaysUntilTheUserAnswersThenStops)
{
    // An answer waiting on standard input, and standard input at its end.
    for (const std::string answer : {"\n", ""}) {
        SCOPED_TRACE(answer.empty() ? "end of input" : "Enter");
        FakePortAudio_Reset();
        WriteWav(folder.File("word.wav"), Ramp(2000), 1, 22050);
        ASSERT_TRUE(SoundLayer_Init(22050, 16, 0));
        // Must be in place before PlayWav_Read, which waits on standard input for the answer.
        StandardInputFrom input(answer);
        EXPECT_TRUE(PlayWav_Read(folder.File("word.wav").c_str()));
        const FakePortAudioCalls calls = FakePortAudio_Calls();
        EXPECT_EQ(calls.startStream, 1);
        // Nobody pulls from the fake here, so the 2000 samples cannot run out by themselves: the
        // abort can only come from the answer or the end of input.
        EXPECT_EQ(calls.abortStream, 1);
        EXPECT_EQ(calls.closeStream, 1);
        SoundLayer_Close();
    }
}

TEST_F(SoundLayerTest, PlayWavFailsOnAFileThatIsNotAudioAndPlaysNothing)
{
    WriteText(folder.File("notes.txt"), "not a recording\n");
    ASSERT_TRUE(SoundLayer_Init(22050, 16, 0));
    // One answer is laid ready for both calls below; it must still be there after them.
    StandardInputFrom input("\n");
    EXPECT_FALSE(PlayWav_Read(folder.File("notes.txt").c_str()));
    EXPECT_FALSE(PlayWav_Read(folder.File("missing.wav").c_str()));
    EXPECT_EQ(FakePortAudio_Calls().startStream, 0);
    // The answer was not consumed: nothing waited for it.
    EXPECT_EQ(std::getchar(), '\n');
}

} // namespace
