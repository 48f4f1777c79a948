// The WAV input check, the framing of a checked recording, the feature-file
// writer and reader, and the dictionary's entry reader, on small fixtures.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "engine-shell/Console.h"
#include "engine-shell/DictionaryEntries.h"
#include "engine-shell/WavInput.h"
#include "engine/Analysis.h"
#include "engine/Dictionary.h"
#include "engine/Dtw.h"
#include "engine/FeatureFile.h"
#include "engine/Functions.h"
#include "engine/Records.h"
#include "tests/engine/TestFiles.h"

using namespace enginetest;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Values run from 1 to 30000 and then start again, so index 0 gives 1, index 29999 gives 30000 and
// index 30000 gives 1. No sample is zero, which lets the framing tests tell a sample from the
// zeros that fill a frame past the end of the recording.
std::vector<int16_t> Ramp(size_t count)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(1 + i % 30000);
    return samples;
}

// What one run of the check leaves behind. The record is filled only when the result is -1, the
// value for acceptance; after a refusal it is still all zeros.
struct CheckOutcome {
    int result;
    std::string errors;
    WavRecording recording;
    s_wSamples record; // the engine's record of an accepted recording
};

CheckOutcome Check(const std::string& path)
{
    // The zeroed start matters: the table test reads the recording's header after a refusal and
    // expects to find it as it was set here.
    CheckOutcome outcome {};
    // The capture is closed again before anything else runs, because GoogleTest allows one stderr
    // capture at a time and aborts on a second one.
    CaptureStderr();
    outcome.result = WavFile_CheckFormat(path.c_str(), outcome.recording);
    outcome.errors = GetCapturedStderr();
    if (outcome.result == -1)
        WavFile_TakeRecording(outcome.recording, &outcome.record);
    return outcome;
}

// Takes its own copy, so the caller's bytes stay whole. A size above the current one would add
// zero bytes instead of cutting.
Bytes Truncated(Bytes bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Builds a WAV by hand: the first 36 bytes of an empty canonical file (12 of RIFF header, 24 of
// format chunk), then the named chunk filled with zeros, then a data chunk of two samples, 7 and
// 8. RIFF pads a chunk of odd length with one byte and none is added here, so contentSize has to
// be even.
Bytes WithChunkBeforeData(const char* id, uint32_t contentSize)
{
    Bytes b = MakeWav({});
    b.resize(36); // up to the end of the format chunk
    PutText(b, id);
    PutU32(b, contentSize);
    for (uint32_t i = 0; i < contentSize; ++i)
        b.push_back(0);
    PutText(b, "data");
    PutU32(b, 4);
    PutU16(b, 7);
    PutU16(b, 8);
    return b;
}

// The four messages are compared whole, newlines included. They are needed beside the result code
// because 2 stands for three different refusals: no readable format header, an unsupported format
// tag, and no data chunk where one is expected. Wrong channels, bits or rate give 3.
const char kNotPcm[] = "Error: Input file is not a PCM file.\n";
const char kBadTag[] = "Error: Incorrect WAV file format.\n";
const char kBadFormat[] = "Error: Incorrect format!\nCorrect format is 'Mono 16 bits at 22050 Hz'.\n";
const char kNoData[] = "Error: Impossible to open the WAV file.\n";

// One row of the header table. The expected errors are the complete stderr text, so an accepted
// file must print nothing.
struct WavCase {
    const char* name;
    Bytes bytes;
    int result;
    const char* errors;
    uint32_t sampleCount; // when accepted
};

TEST(WavCheck, TableOfHeaders)
{
    // Applies one change to a default WavShape, so that each row differs from the canonical file
    // in just the field it names.
    auto shape = [](auto change) {
        WavShape s;
        change(s);
        return s;
    };
    // 300 samples are 600 bytes; the chunk declares 601 and one stray byte follows. The half
    // sample has to be dropped, leaving a count of 300.
    Bytes odd = MakeWav(Ramp(300), shape([](WavShape& s) { s.declaredDataSize = 601; }));
    odd.push_back(0x55);
    // These 49 bytes are longer than a canonical 44-byte WAV header, so the refusal must come from
    // what the file says and not from its running out.
    Bytes text;
    PutText(text, "avance 5\r\nrecule 10\r\ngauche 6\r\ndroite 9\r\nstop 0\r\n");
    // Byte 12 is where the id of the first chunk stands, after "RIFF", the size and "WAVE". Only
    // those four letters change; the rest is still a well-formed recording.
    Bytes listFirst = MakeWav(Ramp(4));
    std::memcpy(listFirst.data() + 12, "LIST", 4);

    // The cut files follow the 44-byte canonical layout: 10 falls inside "WAVE", 30 inside the
    // format fields (20 to 35), 38 inside the data id (36 to 39) and 42 inside the data size (40
    // to 43). A declared size larger than the file is accepted and the count falls back to the
    // samples present. With tag 7 the same 600 bytes count as 600 samples, not 300. A fact chunk
    // before the data is passed over, while a LIST chunk there is refused.
    const std::vector<WavCase> cases = {
        {"canonical", MakeWav(Ramp(300)), -1, "", 300},
        {"odd data size", odd, -1, "", 300},
        {"18-byte format chunk", MakeWav(Ramp(300), shape([](WavShape& s) { s.fmtSize = 18; })), -1, "", 300},
        {"fact chunk", MakeWav(Ramp(300), shape([](WavShape& s) { s.factChunk = true; })), -1, "", 300},
        {"list chunk", WithChunkBeforeData("LIST", 26), 2, kNoData, 0},
        {"stereo", MakeWav(Ramp(300), shape([](WavShape& s) { s.channels = 2; })), 3, kBadFormat, 0},
        {"8 bits", MakeWav(Ramp(300), shape([](WavShape& s) { s.bitsPerSample = 8; })), 3, kBadFormat, 0},
        {"44100 Hz", MakeWav(Ramp(300), shape([](WavShape& s) { s.sampleRate = 44100; })), 3, kBadFormat, 0},
        {"float tag", MakeWav(Ramp(300), shape([](WavShape& s) { s.formatTag = 3; })), 2, kBadTag, 0},
        {"mu-law tag keeps bytes", MakeWav(Ramp(300), shape([](WavShape& s) { s.formatTag = 7; })), -1, "", 600},
        {"text file", text, 2, kNotPcm, 0},
        {"first chunk not fmt", listFirst, 2, kNotPcm, 0},
        {"empty file", {}, 2, kNotPcm, 0},
        {"ends inside RIFF ids", Truncated(MakeWav(Ramp(10)), 10), 2, kNotPcm, 0},
        {"ends inside format fields", Truncated(MakeWav(Ramp(10)), 30), 2, kNotPcm, 0},
        {"ends before data id", Truncated(MakeWav(Ramp(10)), 38), 2, kNoData, 0},
        {"ends inside data size", Truncated(MakeWav(Ramp(10)), 42), 2, kNoData, 0},
        {"header only, no samples", MakeWav({}), -1, "", 0},
        {"streaming size 0x7ffff000", MakeWav(Ramp(1000), shape([](WavShape& s) { s.declaredDataSize = 0x7ffff000; })),
         -1, "", 1000},
        {"declares more than it holds", MakeWav(Ramp(200), shape([](WavShape& s) { s.declaredDataSize = 600; })), -1,
         "", 200},
    };
    ScratchDir dir;
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.wav");
        WriteFile(path, c.bytes);
        const CheckOutcome outcome = Check(path);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.errors, c.errors);
        if (c.result == -1) {
            EXPECT_EQ(outcome.record.sample_count, c.sampleCount);
            // In the engine's record the data size is a number of samples, not bytes: 300 samples,
            // 600 bytes in the file, give 300 here too.
            EXPECT_EQ(outcome.record.data_size, c.sampleCount);
            EXPECT_EQ(std::memcmp(outcome.record.data_id, "data", 4), 0);
            EXPECT_EQ(outcome.record.sample_rate, 22050u);
        } else {
            EXPECT_EQ(outcome.recording.header.riffId[0], 0) << "the recording is only written on acceptance";
            EXPECT_TRUE(outcome.recording.samples.empty());
        }
    }
}

// A file that cannot be opened has its own result, 1, apart from the 2 and 3 given for files that
// open but hold the wrong content.
TEST(WavCheck, MissingFile)
{
    ScratchDir dir;
    const CheckOutcome outcome = Check(dir.file("absent.wav"));
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.errors, "Error: Impossible to open the input file.\n");
    EXPECT_TRUE(outcome.recording.samples.empty());
}

TEST(WavCheck, GivesTheSamplesFromTheDataChunksStart)
{
    ScratchDir dir;
    // The data does not start at one fixed place. With an 18-byte format chunk it moves from byte
    // 44 to 46, and a reader that stayed at 44 would take the upper half of the data size, 0, for
    // the first sample instead of -1234.
    for (WavShape shape : {WavShape {}, WavShape {.fmtSize = 18}, WavShape {.factChunk = true}}) {
        WriteFile(dir.file("a.wav"), MakeWav({-1234, 77}, shape));
        const CheckOutcome outcome = Check(dir.file("a.wav"));
        ASSERT_EQ(outcome.result, -1);
        EXPECT_EQ(outcome.recording.samples, (std::vector<int16_t> {-1234, 77})) << shape.fmtSize;
    }
}

// Checks a WAV of these samples and cuts it into windowed frames.
class Framed {
public:
    // Runs the engine's steps in the order they depend on: the check fills the recording, the
    // taking sets the sample count, the allocation sizes the frames from that count, and only then
    // are the windows written. It stops at the first step that fails, so a test must ask ok()
    // before it reads a frame.
    explicit Framed(const Bytes& wav)
    {
        WriteFile(dir_.file("a.wav"), wav);
        CaptureStderr();
        result_ = WavFile_CheckFormat(dir_.file("a.wav").c_str(), recording_);
        // Ends the capture and drops the text; a Framed reports a refusal through ok() alone.
        GetCapturedStderr();
        if (result_ == -1) {
            WavFile_TakeRecording(recording_, &samples);
            allocated_ = WavFile_AllocateWindows(512, &samples);
            if (allocated_)
                WavFile_MakeWindows(recording_, 512, &samples);
        }
    }
    // Runs after a refused check or a failed allocation as well, so the release has to cope with a
    // record that is still all zeros.
    ~Framed() { WavFile_DeleteWindows(&samples); }
    bool ok() const { return result_ == -1 && allocated_; }

    // Public because the tests read the frames from it and hand it on to WavFile_MFCC. The buffers
    // belong to this object and go with it, so pointers into them must not be kept longer.
    s_wSamples samples {};

private:
    ScratchDir dir_;
    WavRecording recording_;
    int result_ = 0;
    bool allocated_ = false;
};

// The expected value of one windowed sample: divided by 65535 in double, rounded to single,
// multiplied by the window in double and rounded once more. It is compared for equality, so the
// rounding steps are part of the expectation. The window comes from the engine's own WindowPonder;
// this checks how it is applied, while ConstantSignalIsScaledBy65535AndWindowed pins two of its
// values.
float Windowed(int16_t sample, unsigned long j)
{
    const float x = static_cast<float>(static_cast<double>(sample) / 65535.0);
    return static_cast<float>(static_cast<double>(WindowPonder(j, 512)) * static_cast<double>(x));
}

// Every frame f holds samples f*256 .. f*256+511, zeros past the end.
void ExpectFramesOf(const s_wSamples& samples, const std::vector<int16_t>& signal)
{
    // With no frames the loop checks nothing, so callers test the frame count on their own. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    for (uint32_t f = 0; f < samples.frame_count; ++f) {
        for (unsigned long j = 0; j < 512; ++j) {
            // The hop is half a frame, so neighbouring frames share 256 samples: sample 300
            // appears in frame 0 at 300 and in frame 1 at 44.
            const size_t index = f * 256 + j;
            const int16_t expected = index < signal.size() ? signal[index] : 0;
            ASSERT_EQ(samples.frames[f].signal[j], Windowed(expected, j)) << "frame " << f << " sample " << j;
        }
    }
}

TEST(Framing, FramesStartEveryHopAndEndWithZeros)
{
    // The counts lie on and just past the places where framing changes: the hop (256, 257) and the
    // frame length (512, 513). With 257 samples, for example, sample 256 is the last real one and
    // everything after it must be zero.
    for (size_t count : {size_t {1}, size_t {100}, size_t {256}, size_t {257}, size_t {512}, size_t {513},
                         size_t {1024}, size_t {22050}}) {
        SCOPED_TRACE(count);
        const std::vector<int16_t> signal = Ramp(count);
        Framed framed(MakeWav(signal));
        ASSERT_TRUE(framed.ok());
        EXPECT_EQ(framed.samples.frame_count, WavFile_FrameCount(static_cast<uint32_t>(count), 512));
        ExpectFramesOf(framed.samples, signal);
    }
}

// Every 16-bit value a sample can take, scaled by the division the rule
// names, wherever in a frame it falls.
TEST(Framing, EverySampleValueIsDividedBy65535)
{
    std::vector<int16_t> signal;
    // The counter is wider than a sample on purpose: an int16_t could never exceed 32767, so the
    // loop would not end.
    for (int32_t v = -32768; v <= 32767; ++v)
        signal.push_back(static_cast<int16_t>(v));
    // The second pass rotates the signal by 100 places, so each value meets another window factor.
    // -32768 moves from index 0 to index 65436, the value at index 100 comes to the front, and the
    // length stays 65536.
    for (size_t shift : {size_t {0}, size_t {100}}) {
        std::vector<int16_t> shifted(signal.begin() + static_cast<long>(shift), signal.end());
        shifted.insert(shifted.end(), signal.begin(), signal.begin() + static_cast<long>(shift));
        Framed framed(MakeWav(shifted));
        ASSERT_TRUE(framed.ok());
        ExpectFramesOf(framed.samples, shifted);
    }
}

TEST(Framing, ConstantSignalIsScaledBy65535AndWindowed)
{
    const std::vector<int16_t> signal(1024, 1000);
    Framed framed(MakeWav(signal));
    ASSERT_TRUE(framed.ok());
    // Frame 1 covers samples 256 to 767 of the 1024, so it has no zero fill. The window is 0.08 at
    // its first point and exactly 1 at point 256, where the scaled sample, about 0.01526, must
    // come through unchanged.
    const float x = static_cast<float>(1000 / 65535.0);
    EXPECT_EQ(framed.samples.frames[1].signal[0], static_cast<float>(0.08f * static_cast<double>(x)));
    EXPECT_EQ(framed.samples.frames[1].signal[256], x);
}

TEST(Framing, FullScaleSamples)
{
    // The divisor is 65535 and not 32768, so full scale reaches about one half and not one: -32768
    // / 65535 = -0.50000763 and 32767 / 65535 = 0.49999237. Point 256 is read because the window
    // is 1 there.
    Framed framed(MakeWav(std::vector<int16_t>(512, -32768)));
    ASSERT_TRUE(framed.ok());
    EXPECT_FLOAT_EQ(framed.samples.frames[0].signal[256], -0.50000763f);
    Framed top(MakeWav(std::vector<int16_t>(512, 32767)));
    ASSERT_TRUE(top.ok());
    EXPECT_FLOAT_EQ(top.samples.frames[0].signal[256], 0.49999237f);
}

TEST(Framing, EmptyRecordingHasNoFrames)
{
    Framed framed(MakeWav({}));
    // A recording with a header and no samples is accepted, and an allocation of zero frames
    // counts as a success, not as a failure.
    ASSERT_TRUE(framed.ok());
    EXPECT_EQ(framed.samples.frame_count, 0u);
    WavFile_MFCC(512, &framed.samples); // nothing to do, nothing touched
}

TEST(Framing, StreamingSizeAnalysesOnlyTheSamplesThere)
{
    const std::vector<int16_t> signal = Ramp(3000);
    // The declared 0x7ffff000 bytes would be 1073739776 samples and some four million frames. The
    // frame count has to follow the 3000 samples that were read.
    Framed framed(MakeWav(signal, WavShape {.declaredDataSize = 0x7ffff000}));
    ASSERT_TRUE(framed.ok());
    EXPECT_EQ(framed.samples.frame_count, WavFile_FrameCount(3000, 512));
    ExpectFramesOf(framed.samples, signal);
}

TEST(Framing, SamplesMissingFromTheRecordingReadAsZero)
{
    // More samples counted than the recording holds (a data chunk that
    // declares more, a tag-7 recording counted in bytes): the frames past
    // its end are silence.
    ScratchDir dir;
    const std::vector<int16_t> signal = Ramp(1200);
    WriteFile(dir.file("a.wav"), MakeWav(signal));
    WavRecording recording;
    CaptureStderr();
    ASSERT_EQ(WavFile_CheckFormat(dir.file("a.wav").c_str(), recording), -1);
    GetCapturedStderr();
    s_wSamples samples {};
    WavFile_TakeRecording(recording, &samples);
    // Raised by hand between taking the recording and allocating: the allocation sizes the frames
    // from this count, while the recording still holds 1200 samples.
    samples.sample_count = 2000;
    ASSERT_TRUE(WavFile_AllocateWindows(512, &samples));
    WavFile_MakeWindows(recording, 512, &samples);
    // Frame 6 starts at 1536 and reaches 2048, the first frame to cover sample 1999. Frame 4
    // starts at 1024 and has 176 real samples before its zeros; frames 5 and 6 start past sample
    // 1200 and are all zeros.
    EXPECT_EQ(samples.frame_count, 7u);
    ExpectFramesOf(samples, signal);
    WavFile_DeleteWindows(&samples);
}

// The frames' buffers come in one block, the filters' weights in another:
// an allocation can stop before either, and what was made must still go.
TEST(Framing, ReleaseAfterAPartialAllocation)
{
    // The weights are taken away in both passes. The frames' block is taken away only in the
    // second, which stands for the earlier stop.
    for (const bool framesMade : {false, true}) {
        s_wSamples samples {};
        samples.sample_count = 2000;
        ASSERT_TRUE(WavFile_AllocateWindows(512, &samples));
        // Pretend the allocation stopped before the weights, or before the frames.
        std::free(samples.filters[0].weights);
        // The first filter's pointer is the start of the block that all 13 share, so one free
        // releases them all, and every pointer has to be cleared or the release would meet a
        // dangling one.
        for (unsigned i = 0; i < 13; ++i)
            samples.filters[i].weights = nullptr;
        if (!framesMade) {
            std::free(samples.frames[0].signal);
            // The log energies and cepstra lie in the same block as the signals, so their row
            // pointers are cleared along with the frames' own. The arrays that hold these pointers
            // are still allocated, and the release must free them.
            for (uint32_t f = 0; f < samples.frame_count; ++f) {
                samples.frames[f] = {nullptr, nullptr, nullptr};
                samples.log_energies[f] = nullptr;
                samples.cepstra[f] = nullptr;
            }
        }
        WavFile_DeleteWindows(&samples); // ASan: nothing freed twice, nothing missed
        EXPECT_EQ(samples.frames, nullptr);
        EXPECT_EQ(samples.filters, nullptr);
    }
}

// The logarithm of zero energy is minus infinity in every filter. Coefficient 0 keeps that
// infinity, while the higher ones add infinities of both signs, which gives NaN. Nothing is
// clamped in the analysis; the feature-file writer is where NaN and infinity become -32768.
TEST(Analysis, SilentFrameGivesMinusInfinityAndNan)
{
    Framed framed(MakeWav(std::vector<int16_t>(512, 0)));
    ASSERT_TRUE(framed.ok());
    framed.samples.sample_rate = 22050;
    WavFile_MFCC(512, &framed.samples);
    for (unsigned j = 0; j < 13; ++j)
        EXPECT_TRUE(std::isinf(framed.samples.log_energies[0][j]) && framed.samples.log_energies[0][j] < 0);
    EXPECT_TRUE(std::isinf(framed.samples.cepstra[0][0]));
    for (unsigned i = 1; i < 13; ++i)
        EXPECT_TRUE(std::isnan(framed.samples.cepstra[0][i])) << i;
}

// A constant signal has its energy at frequency zero, spread only a little by the window, so the
// lowest filter must lead. The margin of 1 on the logarithmic scale keeps a near tie from passing.
TEST(Analysis, ConstantSignalEnergyLiesInTheFirstFilter)
{
    Framed framed(MakeWav(std::vector<int16_t>(512, 8000)));
    ASSERT_TRUE(framed.ok());
    WavFile_MFCC(512, &framed.samples);
    const float* energies = framed.samples.log_energies[0];
    for (unsigned j = 1; j < 13; ++j)
        EXPECT_GT(energies[0], energies[j] + 1.0f) << j;
}

// --- feature files --------------------------------------------------------

struct ReadOutcome {
    bool ok;
    // The readers report on stdout, unlike the WAV check, whose messages are captured from stderr.
    std::string output;
};

// Reads a feature file with the stream reader, or with the descriptor
// reader the dictionary uses: both must give the same outcome.
ReadOutcome ReadVector(const std::string& path, s_wVector* vector, bool throughDescriptor = false)
{
    // Either way the file is opened and closed here, since the readers leave that to their caller.
    // On success the vector owns its rows and the test must give them back with DTW_DeleteVector.
    if (throughDescriptor) {
        const int fd = open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        CaptureStdout();
        const bool ok = DTW_ReadVectorFile(fd, vector);
        const std::string output = GetCapturedStdout();
        close(fd);
        return {ok, output};
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    CaptureStdout();
    const bool ok = DTW_CreateVector(file, vector);
    const std::string output = GetCapturedStdout();
    std::fclose(file);
    return {ok, output};
}

TEST(FeatureFile, WritesTwelveCoefficientsPerFrame)
{
    s_wSamples samples {};
    samples.sample_count = 1024; // three frames
    ASSERT_TRUE(WavFile_AllocateWindows(512, &samples));
    // The values are sixteenths from -20/16 to 18/16, which the 1/8192 steps of the file hold
    // exactly: each sixteenth is 512 steps. The cast to int comes before the subtraction because
    // the index is unsigned and would wrap below 20.
    for (uint32_t f = 0; f < 3; ++f)
        for (unsigned i = 0; i < 13; ++i)
            samples.cepstra[f][i] = static_cast<float>(static_cast<int>(f * 13 + i) - 20) / 16.0f;
    samples.cepstra[2][12] = NAN;
    ScratchDir dir;
    ASSERT_TRUE(WavFile_Create_MFCC_File(&samples, dir.file("a.mfc").c_str()));
    const Bytes bytes = ReadFile(dir.file("a.mfc"));
    // 12 bytes of header and 3 frames of 12 two-byte values: 12 + 72 = 84.
    ASSERT_EQ(bytes.size(), 84u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), MakeFeatureFile(3, 12, {}));
    auto value = [&](size_t index) {
        // Values are stored low byte first, starting right after the 12-byte header.
        return static_cast<int16_t>(bytes[12 + 2 * index] | (bytes[13 + 2 * index] << 8));
    };
    EXPECT_EQ(value(0), (1 - 20) * 512); // frame 0, coefficient 1
    EXPECT_EQ(value(11), (12 - 20) * 512); // frame 0, coefficient 12
    EXPECT_EQ(value(12), (14 - 20) * 512); // frame 1, coefficient 1 (0 is not stored)
    EXPECT_EQ(value(35), -32768); // NaN
    WavFile_DeleteWindows(&samples);
}

TEST(FeatureFile, CannotBeCreated)
{
    s_wSamples samples {};
    CaptureStdout();
    EXPECT_FALSE(WavFile_Create_MFCC_File(&samples, "/nonexistent-dir/a.mfc"));
    EXPECT_EQ(GetCapturedStdout(), "Error: Impossible to create the output MFCC File.\n");
}

TEST(FeatureFile, WrittenAndReadBack)
{
    s_wSamples samples {};
    samples.sample_count = 512;
    ASSERT_TRUE(WavFile_AllocateWindows(512, &samples));
    // Coefficient 0 is 9.0, which the file could not hold, but it is never stored and so must not
    // matter. The others try truncation and range: 0.00006 is 0.49 steps and becomes 0, -8191.5
    // steps become -8191, 32767.5 are cut to 32767 and still fit, while 4.0 would need 32768 and
    // does not.
    const float coefficients[13] = {
        9.0f,        0.5f,         -0.5f, 0.00006f, -8191.5f / 8192.0f, 4.0f, 32767.5f / 8192.0f, INFINITY, -INFINITY,
        1.0f / 3.0f, -1.0f / 3.0f, 0.0f,  -3.99f};
    std::memcpy(samples.cepstra[0], coefficients, sizeof coefficients);
    ScratchDir dir;
    ASSERT_TRUE(WavFile_Create_MFCC_File(&samples, dir.file("a.mfc").c_str()));
    WavFile_DeleteWindows(&samples);

    s_wVector vector {};
    const ReadOutcome outcome = ReadVector(dir.file("a.mfc"), &vector);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.output, "");
    ASSERT_EQ(vector.frame_count, 1u);
    ASSERT_EQ(vector.dimension, 12u);
    for (unsigned k = 1; k < 13; ++k) {
        const float c = coefficients[k];
        const double cut = std::trunc(static_cast<double>(c) * 8192.0);
        // The cut is toward zero and comes before the range test. Whatever is not finite or does
        // not fit is stored as -32768 and reads back as -4.0; 1/3 is 2730.67 steps and reads back
        // as 2730 / 8192.
        const float expected =
            (std::isfinite(c) && cut >= -32768 && cut <= 32767) ? static_cast<float>(cut / 8192.0) : -4.0f;
        EXPECT_EQ(vector.rows[0][k - 1], expected) << k;
    }
    DTW_DeleteVector(&vector);
    DTW_DeleteVector(&vector); // a second release does nothing
}

// Steps of 997 through the 16-bit range, from -32768 and -31771 on. As 997 is odd, 65536 values in
// a row are all different, so a value read from the wrong row or column shows.
std::vector<int16_t> Values(size_t count)
{
    std::vector<int16_t> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<int16_t>(static_cast<int>(i * 997 % 65536) - 32768);
    return values;
}

// One feature file and what both readers must make of it. The frame count and dimension are
// compared only when the file is accepted; refused rows leave them 0.
struct ReaderCase {
    const char* name;
    Bytes bytes;
    bool ok;
    const char* output;
    uint32_t frames, dimension;
};

TEST(FeatureFile, ReaderTable)
{
    // The first message is for a header that is refused: wrong magic, fewer than 12 bytes, or
    // frames that have no values. The second is for a sound header that promises more values than
    // the file holds.
    const char kFormat[] = "Error: Incorrect MFCC file format.\n";
    const char kShort[] = "Error: During create DTW vectors.\n";
    Bytes trailing = MakeFeatureFile(2, 12, Values(24));
    trailing.push_back(1);
    trailing.push_back(2);
    trailing.push_back(3);
    // 35 values and one byte are 71 of the 72 bytes promised, so a reader that rounds the size up
    // to whole values would wrongly accept it.
    Bytes halfValue = MakeFeatureFile(3, 12, Values(35));
    halfValue.push_back(9);
    Bytes wrongMagic = MakeFeatureFile(1, 12, Values(12));
    wrongMagic[3] = 'D';
    // The huge headers test the size arithmetic. 0xFFFFFFFF frames of 12 values overflow a 32-bit
    // product, and the largest header promises nearly 2^64 values, whose size in bytes overflows
    // 64 bits as well; a wrapped size could look small enough to accept. Zero frames are a valid
    // file, but frames of zero values are not. The 3000 frames take 72012 bytes, which makes the
    // descriptor reader read more than once.
    const std::vector<ReaderCase> cases = {
        {"three frames", MakeFeatureFile(3, 12, Values(36)), true, "", 3, 12},
        {"bytes after the values", trailing, true, "", 2, 12},
        {"dimension 13", MakeFeatureFile(2, 13, Values(26)), true, "", 2, 13},
        {"no frames", MakeFeatureFile(0, 12, {}), true, "", 0, 12},
        {"one value short", MakeFeatureFile(3, 12, Values(35)), false, kShort, 0, 0},
        {"half a value short", halfValue, false, kShort, 0, 0},
        {"4 billion frames promised", MakeFeatureFile(0xFFFFFFFFu, 12, Values(100)), false, kShort, 0, 0},
        {"4 billion values per frame", MakeFeatureFile(2, 0xFFFFFFFFu, Values(100)), false, kShort, 0, 0},
        {"2^63 values promised", MakeFeatureFile(0x80000000u, 0xFFFFFFFFu, Values(100)), false, kShort, 0, 0},
        {"largest header", MakeFeatureFile(0xFFFFFFFFu, 0xFFFFFFFFu, Values(100)), false, kShort, 0, 0},
        {"frames without values", MakeFeatureFile(0xFFFFFFFFu, 0, {}), false, kFormat, 0, 0},
        {"wrong magic", wrongMagic, false, kFormat, 0, 0},
        {"empty file", {}, false, kFormat, 0, 0},
        {"three bytes", {'M', 'F', 'C'}, false, kFormat, 0, 0},
        {"magic only", {'M', 'F', 'C', 'C'}, false, kFormat, 0, 0},
        {"eleven bytes", Truncated(MakeFeatureFile(1, 12, {}), 11), false, kFormat, 0, 0},
        // Longer than one read of the descriptor reader (64 KiB).
        {"3000 frames", MakeFeatureFile(3000, 12, Values(36000)), true, "", 3000, 12},
        {"3000 frames, one value short", MakeFeatureFile(3000, 12, Values(35999)), false, kShort, 0, 0},
        {"exactly 64 KiB", MakeFeatureFile(2, 16378, Values(32756)), true, "", 2, 16378},
    };
    ScratchDir dir;
    for (const ReaderCase& c : cases) {
        for (const bool throughDescriptor : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughDescriptor ? ", descriptor reader" : ", stream reader"));
            WriteFile(dir.file("a.mfc"), c.bytes);
            s_wVector vector {};
            const ReadOutcome outcome = ReadVector(dir.file("a.mfc"), &vector, throughDescriptor);
            EXPECT_EQ(outcome.ok, c.ok);
            EXPECT_EQ(outcome.output, c.output);
            if (c.ok) {
                EXPECT_EQ(vector.frame_count, c.frames);
                EXPECT_EQ(vector.dimension, c.dimension);
                const std::vector<int16_t> values = Values(size_t {c.frames} * c.dimension);
                for (uint32_t f = 0; f < c.frames; ++f)
                    for (uint32_t i = 0; i < c.dimension; ++i)
                        ASSERT_EQ(vector.rows[f][i], values[f * c.dimension + i] / 8192.0f);
            }
            // Released after refusals too, so a failed read must leave the vector in a state that
            // can be released.
            DTW_DeleteVector(&vector);
        }
    }
}

// The writer rewrites a file in place: a longer file of before is cut to
// the new content.
TEST(FeatureFile, RewritingALongerFileLeavesOnlyTheNewBytes)
{
    s_wSamples samples {};
    samples.sample_count = 512;
    ASSERT_TRUE(WavFile_AllocateWindows(512, &samples));
    for (unsigned k = 0; k < 13; ++k)
        samples.cepstra[0][k] = 0.25f;
    ScratchDir dir;
    // The old file has 12 + 40 * 24 = 972 bytes and the new one 36. Without the cut, 936 old bytes
    // would stay behind, and the reader would not notice, as it accepts bytes after the values.
    // Each 0.25 is stored as 2048.
    WriteFile(dir.file("a.mfc"), MakeFeatureFile(40, 12, Values(480)));
    ASSERT_TRUE(WavFile_Create_MFCC_File(&samples, dir.file("a.mfc").c_str()));
    WavFile_DeleteWindows(&samples);
    EXPECT_EQ(ReadFile(dir.file("a.mfc")), MakeFeatureFile(1, 12, std::vector<int16_t>(12, 2048)));
}

// One released vector's block serves the next: vectors of other shapes read
// after it hold their own values, and two live vectors never share rows.
TEST(FeatureFile, VectorsReadOneAfterAnotherKeepTheirValues)
{
    ScratchDir dir;
    const struct {
        // The order makes a reused block grow, shrink, change its row length, hold nothing and
        // grow again past its largest size so far.
        uint32_t frames, dimension;
    } shapes[] = {{3, 12}, {50, 12}, {2, 13}, {0, 12}, {70, 12}, {1, 1}};
    // Stays alive through all the reads below and is checked only at the end, when any block
    // wrongly shared with it would have been overwritten.
    s_wVector held {};
    WriteFile(dir.file("held.mfc"), MakeFeatureFile(4, 12, Values(48)));
    ASSERT_TRUE(ReadVector(dir.file("held.mfc"), &held, true).ok);
    for (const auto& s : shapes) {
        SCOPED_TRACE(std::to_string(s.frames) + "x" + std::to_string(s.dimension));
        std::vector<int16_t> values = Values(size_t {s.frames} * s.dimension + 7);
        // Dropping the first seven values makes each file start at -25789 where the held one
        // starts at -32768, so rows left over from another vector cannot pass for the right ones.
        values.erase(values.begin(), values.begin() + 7);
        WriteFile(dir.file("a.mfc"), MakeFeatureFile(s.frames, s.dimension, values));
        s_wVector vector {};
        ASSERT_TRUE(ReadVector(dir.file("a.mfc"), &vector, true).ok);
        for (uint32_t f = 0; f < s.frames; ++f)
            for (uint32_t i = 0; i < s.dimension; ++i)
                ASSERT_EQ(vector.rows[f][i], values[f * s.dimension + i] / 8192.0f);
        DTW_DeleteVector(&vector);
        EXPECT_EQ(vector.rows, nullptr);
    }
    const std::vector<int16_t> first = Values(48);
    for (uint32_t f = 0; f < 4; ++f)
        for (uint32_t i = 0; i < 12; ++i)
            ASSERT_EQ(held.rows[f][i], first[f * 12 + i] / 8192.0f);
    DTW_DeleteVector(&held);
}

TEST(FeatureFile, RefusedMagicLeavesTheVectorUntouched)
{
    ScratchDir dir;
    // Twelve bytes, a full header's length, so it is the magic that refuses the file and not its
    // size.
    WriteFile(dir.file("a.txt"), Bytes {'R', 'I', 'F', 'F', 1, 2, 3, 4, 5, 6, 7, 8});
    // 77 and 5 are marks that a reader would overwrite if it stored the header before checking the
    // magic. The rows are null, so the release at the end has nothing to free.
    s_wVector vector {nullptr, 77, 5};
    const ReadOutcome outcome = ReadVector(dir.file("a.txt"), &vector);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(vector.frame_count, 77u);
    EXPECT_EQ(vector.dimension, 5u);
    DTW_DeleteVector(&vector);
}

// --- temporary-files directory ------------------------------------------------

// Sets TMPDIR (or unsets it, for null) for one scope.
class TmpdirSetting {
public:
    explicit TmpdirSetting(const char* value)
    {
        // The text is copied at once, because the pointer from getenv may no longer hold once the
        // variable is changed.
        const char* saved = std::getenv("TMPDIR");
        // Kept apart from the text so that a variable that was set but empty is restored as empty
        // and not unset; the copy alone is "" in both cases.
        hadOne_ = saved != nullptr;
        saved_ = hadOne_ ? saved : "";
        if (value != nullptr)
            setenv("TMPDIR", value, 1);
        else
            unsetenv("TMPDIR");
    }
    ~TmpdirSetting()
    {
        if (hadOne_)
            setenv("TMPDIR", saved_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool hadOne_;
    std::string saved_;
};

TEST(TempDirectory, AbsoluteTmpdirElseTmp)
{
    // The result ends in exactly one slash, so a file name can follow it directly. An empty
    // variable counts as unset, and a null directory means that the setting is refused, not
    // replaced by /tmp.
    const struct {
        const char* tmpdir;
        const char* directory;
    } cases[] = {
        {"/var/tmp/robot", "/var/tmp/robot/"},
        {"/var/tmp/robot/", "/var/tmp/robot/"},
        {"/", "/"},
        {"relative/dir", nullptr}, // names no one place
        {"", "/tmp/"},
        {nullptr, "/tmp/"},
    };
    for (const auto& c : cases) {
        const TmpdirSetting setting(c.tmpdir);
        const char* directory = Console_TempDirectory();
        if (c.directory == nullptr)
            EXPECT_EQ(directory, nullptr) << c.tmpdir;
        else
            EXPECT_STREQ(directory, c.directory) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

TEST(TempDirectory, PrivateFolderIsFreshOwnAndRemoved)
{
    ScratchDir base;
    // Declared after the scratch folder, so it is undone first and TMPDIR never names a folder
    // that is already gone.
    const TmpdirSetting setting(base.path().c_str());
    const std::string first = Console_MakePrivateFolder();
    const std::string second = Console_MakePrivateFolder();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    // Searching backwards from position 0 can match only at the very start, so this is a test of
    // the prefix.
    EXPECT_EQ(first.rfind(base.path().string() + "/tovik-", 0), 0u);
    EXPECT_EQ(first.back(), '/');
    struct stat status { };
    ASSERT_EQ(stat(first.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask keeps the set-id and sticky bits as well as the permissions: the folder must be
    // open to its owner and carry nothing more.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, geteuid());

    WriteText(first + "tmp.mfc", "features");
    // The removal takes the one file it is told of and then the folder. The second call shows that
    // a missing file does not keep the folder from being removed.
    Console_RemovePrivateFolder(first, "tmp.mfc");
    Console_RemovePrivateFolder(second, "tmp.mfc"); // the file was never made
    EXPECT_TRUE(std::filesystem::is_empty(base.path()));
}

TEST(TempDirectory, UnusableTmpdirMakesNoFolder)
{
    ScratchDir base;
    // Two ways to fail: a relative path is refused before anything is tried, and an absolute one
    // fails when the system cannot make the folder in it. The cause goes to stderr, the same
    // general message goes to stdout, and the empty name tells the caller.
    const struct {
        std::string tmpdir;
        std::string err;
    } cases[] = {
        {"relative", "TMPDIR is not an absolute path: relative\n"},
        {base.file("missing"), base.file("missing") + ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const TmpdirSetting setting(c.tmpdir.c_str());
        CaptureStdout();
        CaptureStderr();
        const std::string folder = Console_MakePrivateFolder();
        const std::string out = GetCapturedStdout();
        EXPECT_EQ(GetCapturedStderr(), c.err);
        EXPECT_EQ(folder, "");
        EXPECT_EQ(out, "Error: Impossible to create the temporary folder.\n");
    }
}

// --- dictionary entries -----------------------------------------------------

std::vector<std::string> Entries(const std::string& text, bool* tooLong = nullptr)
{
    ScratchDir dir;
    WriteText(dir.file("dict.txt"), text);
    FILE* file = std::fopen(dir.file("dict.txt").c_str(), "r");
    std::vector<std::string> entries;
    // The reader gets 256 bytes, room for 255 characters and the terminator. The extra byte is a
    // guard, checked after each call, that shows a write past the end.
    char entry[257];
    entry[256] = '#';
    for (;;) {
        const EntryRead read = Dictionary_ReadEntry(file, entry);
        EXPECT_EQ(entry[256], '#');
        if (read == EntryRead::End)
            break;
        if (read == EntryRead::TooLong && tooLong != nullptr)
            *tooLong = true;
        // An entry that is too long is added as well, with the part that was kept, so it still
        // takes a place in the list.
        entries.emplace_back(entry);
    }
    std::fclose(file);
    return entries;
}

TEST(DictionaryEntries, AnyWhitespaceSeparates)
{
    using List = std::vector<std::string>;
    EXPECT_EQ(Entries("a.mfc\nb.mfc\n"), (List {"a.mfc", "b.mfc"}));
    EXPECT_EQ(Entries("a.mfc b.mfc\tc.mfc"), (List {"a.mfc", "b.mfc", "c.mfc"}));
    EXPECT_EQ(Entries("\r\n  a.mfc\r\n\r\nb.mfc\r\n  "), (List {"a.mfc", "b.mfc"}));
    EXPECT_EQ(Entries(""), List {});
    EXPECT_EQ(Entries(" \n\t\r\n"), List {});
}

TEST(DictionaryEntries, LongestEntryFitsAndLongerIsRefused)
{
    bool tooLong = false;
    const std::string longest(255, 'a');
    EXPECT_EQ(Entries(longest + "\n"), std::vector<std::string> {longest});
    // The 45 characters beyond the first 255 belong to the refused entry. They must be skipped and
    // not come back as an entry of their own, so the next one is "next.mfc".
    const std::vector<std::string> entries = Entries(std::string(300, 'b') + " next.mfc", &tooLong);
    EXPECT_TRUE(tooLong);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], "next.mfc");
}

// A stream that gives `text` and then fails with EIO (or, when endless,
// repeats its last character for ever).
struct ScriptedStream {
    std::string text;
    bool endless = false;
    // The next character to give. In an endless stream it runs on past the end of the text.
    size_t at = 0;

    // Follows the rules of a stdio read callback: the number of bytes given, or -1 for an error.
    // It never answers a real request with 0, which stdio would take for the end of the file. For
    // the text "a.mfc b.mfc\nc" the first call gives all 13 characters and the next one fails.
    static ssize_t Read(void* cookie, char* buffer, size_t size)
    {
        auto* self = static_cast<ScriptedStream*>(cookie);
        size_t given = 0;
        while (given < size && (self->at < self->text.size() || self->endless)) {
            // Past the end, an endless stream repeats its last character, so its text must not be
            // empty.
            buffer[given++] = self->text[self->at < self->text.size() ? self->at : self->text.size() - 1];
            ++self->at;
        }
        if (given == 0) {
            errno = EIO;
            return -1;
        }
        return static_cast<ssize_t>(given);
    }

    // The stream keeps a pointer to this object, which must therefore outlive it and stay where it
    // is. Only reading is provided; closing the stream leaves the object to its owner.
    FILE* Open()
    {
        cookie_io_functions_t functions {};
        functions.read = &ScriptedStream::Read;
        return fopencookie(this, "r", functions);
    }
};

TEST(DictionaryEntries, AReadErrorIsNoEnd)
{
    ScriptedStream script {"a.mfc b.mfc\nc"};
    FILE* file = script.Open();
    char entry[256];
    EXPECT_EQ(Dictionary_ReadEntry(file, entry), EntryRead::Entry);
    EXPECT_STREQ(entry, "a.mfc");
    EXPECT_EQ(Dictionary_ReadEntry(file, entry), EntryRead::Entry);
    EXPECT_STREQ(entry, "b.mfc");
    EXPECT_EQ(Dictionary_ReadEntry(file, entry), EntryRead::Failed); // "c", then the error
    // The cause has to survive the call, so that the caller can report it.
    EXPECT_EQ(errno, EIO);
    std::fclose(file);
}

TEST(DictionaryEntries, SkipOfAnEndlessEntryEnds)
{
    // No size to bound the skip by: the over-long entry is refused at once.
    ScriptedStream script {"z", true};
    FILE* file = script.Open();
    char entry[256];
    EXPECT_EQ(Dictionary_ReadEntry(file, entry), EntryRead::TooLong);
    EXPECT_EQ(std::strlen(entry), kMaxEntryLength);
    std::fclose(file);
}

} // namespace

// --- the matching itself, in process ------------------------------------------

// One-frame feature files whose first coefficient is v/8192 (the rest 0): the
// distance of two such files is |a - b| / 8192 exactly.
class Matching : public testing::Test {
protected:
    // The matcher resolves the dictionary's relative names, and writes output.txt, in the current
    // folder, so each test runs inside its scratch folder. The recording tmp.mfc is all zeros,
    // which makes an entry's distance simply |first| / 8192.
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        WriteFeature("tmp.mfc", 0);
    }
    // Runs before the members are destroyed, so the process has left the scratch folder by the
    // time it is removed.
    void TearDown() override { std::filesystem::current_path(previous_); }

    void WriteFeature(const std::string& name, int16_t first)
    {
        std::vector<int16_t> values(12, 0);
        values[0] = first;
        // Names may contain a folder, such as "far/avance.mfc", which has to exist before the file
        // is written.
        std::filesystem::create_directories(std::filesystem::path(dir_.file(name)).parent_path());
        WriteFile(dir_.file(name), MakeFeatureFile(1, 12, values));
    }

    struct Outcome {
        int code;
        std::string out;
        std::string err;
    };

    // Writes the dictionary and runs one match, with both output streams captured separately. The
    // code is -1 when an entry was recognized.
    Outcome Match(const std::string& dictionary)
    {
        WriteText(dir_.file("dict.txt"), dictionary);
        CaptureStdout();
        CaptureStderr();
        const int code = Dictionary_Match(dir_.file("tmp.mfc").c_str(), dir_.file("dict.txt").c_str());
        std::fflush(stdout);
        Outcome outcome {code, GetCapturedStdout(), GetCapturedStderr()};
        return outcome;
    }

    ScratchDir dir_;
    std::filesystem::path previous_;
};

// Printed before anything is opened, so it heads the output of failed runs too. The spelling is
// part of the compared text.
const char kHeader[] = "Compare PCM file with each files in the dictionnary.\n\n";

TEST_F(Matching, SmallestDistanceWinsAndAnEqualOneDoesNot)
{
    WriteFeature("far/avance.mfc", 6554); // 0.80005
    WriteFeature("near/gauche.mfc", 2458); // 0.30005
    // The same distance as the entry before it. The earlier entry must stay the best, so a later
    // one wins only when it is strictly smaller.
    WriteFeature("tie/stop.mfc", 2458);
    const Outcome outcome = Match("far/avance.mfc\nnear/gauche.mfc\ntie/stop.mfc\n");
    EXPECT_EQ(outcome.code, -1);
    EXPECT_EQ(outcome.out,
              std::string(kHeader)
                  + "Fichier far/avance.mfc: Resultat DTW: 0.80005\n"
                    "Fichier near/gauche.mfc: Resultat DTW: 0.30005\n"
                    "Fichier tie/stop.mfc: Resultat DTW: 0.30005\n"
                    "File recognized: 'gauche' - DTW value: 0.30005\n");
    // The result is the bare word: no folder, no extension and no newline.
    EXPECT_EQ(ReadText(dir_.file("output.txt")), "gauche");
}

TEST_F(Matching, ThresholdIsInclusive)
{
    // The limit is 0.5. 4096 / 8192 is exactly that and is accepted, 4097 / 8192 is about 0.50012
    // and is not, and -4096 shows that the sign of the difference does not count. The second case
    // also has to clear the word left by the first.
    const struct {
        int16_t first;
        int code;
        const char* result;
    } cases[] = {
        {4096, -1, "half"}, // exactly 0.5
        {4097, 1, ""}, // just above
        {-4096, -1, "half"},
    };
    for (const auto& c : cases) {
        WriteFeature("half.mfc", c.first);
        const Outcome outcome = Match("half.mfc");
        EXPECT_EQ(outcome.code, c.code) << c.first;
        EXPECT_EQ(ReadText(dir_.file("output.txt")), c.result) << c.first;
    }
}

TEST_F(Matching, NothingCloseEnoughLeavesAnEmptyResult)
{
    WriteFeature("a.mfc", 4915); // 0.6
    WriteFeature("b.mfc", 5734); // 0.7
    // An earlier result must not outlive a run that recognizes nothing, or it would be read as the
    // answer to this one.
    WriteText(dir_.file("output.txt"), "old");
    const Outcome outcome = Match("a.mfc b.mfc");
    EXPECT_EQ(outcome.code, 1);
    // "No file recognized!\n" is 20 characters long, so this compares the very end of the output.
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - 20), "No file recognized!\n");
    EXPECT_EQ(ReadText(dir_.file("output.txt")), "");
}

TEST_F(Matching, UnreachableAndNanDistancesNeverWin)
{
    // An entry without frames against the one-frame recording: 100000 / 1.
    WriteFile(dir_.file("empty.mfc"), MakeFeatureFile(0, 12, {}));
    const Outcome outcome = Match("empty.mfc");
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.out.find("Fichier empty.mfc: Resultat DTW: 100000.00000\n"), std::string::npos);
    EXPECT_NE(outcome.out.find("No file recognized!\n"), std::string::npos);

    // Both without frames: 0 / 0.
    WriteFile(dir_.file("tmp.mfc"), MakeFeatureFile(0, 12, {}));
    const Outcome nan = Match("empty.mfc");
    EXPECT_EQ(nan.code, 1);
    // Only the end of the number is looked for, because the C library may print a NaN with a minus
    // sign. Every ordered comparison with NaN is false, so it can neither become the best distance
    // nor pass the limit.
    EXPECT_NE(nan.out.find("nan\n"), std::string::npos);
    EXPECT_NE(nan.out.find("No file recognized!\n"), std::string::npos);
}

TEST_F(Matching, FailuresLeaveTheResultFileAlone)
{
    WriteFeature("good.mfc", 0);
    WriteText(dir_.file("output.txt"), "earlier");
    WriteText(dir_.file("text.mfc"), "hello");

    // The first entry matches perfectly, yet the missing second one ends the run: the third is not
    // compared and no result is written.
    Outcome missing = Match("good.mfc missing.mfc good.mfc");
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out,
              std::string(kHeader)
                  + "Fichier good.mfc: Resultat DTW: 0.00000\n"
                    "Error: Impossible to open MFCC file.\n");
    EXPECT_EQ(missing.err, "missing.mfc: No such file or directory\n");

    // This file opens but is too short for a header. The failure ends the run before the good
    // entry is reached.
    Outcome broken = Match("text.mfc good.mfc");
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.out, std::string(kHeader) + "Error: Incorrect MFCC file format.\n");

    Outcome noDictionary {};
    CaptureStdout();
    // Called directly because Match always supplies a dictionary. Without one the code is 6, apart
    // from the 1 used for a failed entry or no match.
    noDictionary.code = Dictionary_Match(dir_.file("tmp.mfc").c_str(), nullptr);
    noDictionary.out = GetCapturedStdout();
    EXPECT_EQ(noDictionary.code, 6);
    EXPECT_EQ(noDictionary.out, std::string(kHeader) + "Error: Impossible to open dictionnary file!\n");

    // Checked after all three failures: the result file may be touched only once a run has gone
    // through the whole dictionary.
    EXPECT_EQ(ReadText(dir_.file("output.txt")), "earlier");
}
