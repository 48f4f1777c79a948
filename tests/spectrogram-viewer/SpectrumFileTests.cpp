/*
 * Checks how a text file with one number per line becomes a SpectrumState, and what the state
 * holds when loading stops early. Small files are written to a temporary folder and opened with a
 * fixed picture width, then the outcome and the fields are compared. Loading goes over the stream
 * twice, first counting lines and then reading values into SpcData, before it settles the column
 * width and the tail. The fields checked after a failure follow from that order. The failure tests
 * begin with a file already loaded, so that kept values can be told from new ones.
 */
#include "spectrogram-viewer/SpectrumFile.h"
#include "desktop-common/TextConventions.h"
#include "tests/spectrogram-viewer/SpectrumFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

using namespace spectrogram_viewer;

namespace {

constexpr double kPictureWidthPixels = 512.0; // 7680 twips / 15

// Fixes the picture width, on which the expected PtsSize values in this file depend. The state is
// changed in place, also when the outcome is a failure.
SpectrumOpenOutcome Open(const std::string& path, SpectrumState& state)
{
    return OpenSpectrumFile(path, state, kPictureWidthPixels);
}

struct SizeCase {
    int lines;
    // lines / 256. Dividing by a power of two is exact for these counts, so the test can compare
    // floats for equality.
    float timeMax;
    // 512 / (2 * timeMax), rounded: 1000 lines give 512 / 7.8125 = 65.536 -> 66.
    int ptsSize;
    float pictureWidth;
};

class SpectrumSizes : public ::testing::TestWithParam<SizeCase> { };

TEST_P(SpectrumSizes, FrameCountColumnWidthAndPictureWidthFollowTheLineCount)
{
    const SizeCase& c = GetParam();
    TemporaryFolder folder;
    SpectrumState state;
    ASSERT_EQ(Open(folder.Write("f.spc", UniformSpectrumText(c.lines, "5")), state), SpectrumOpenOutcome::Loaded);
    EXPECT_EQ(state.NB_PTS, c.lines);
    EXPECT_EQ(state.WindowSize, 256);
    EXPECT_EQ(state.TimeMin, 0.0f);
    EXPECT_EQ(state.TimeMax, c.timeMax);
    EXPECT_EQ(state.FreqMin, 0.0f);
    EXPECT_EQ(state.FreqMax, 255.0f);
    EXPECT_EQ(state.PtsSize, c.ptsSize);
    EXPECT_EQ(SpectrumPictureWidth(state.PtsSize, state.TimeMax), c.pictureWidth);
    // The array holds one further window of 256 values behind the data.
    EXPECT_EQ(state.SpcData.size(), static_cast<size_t>(c.lines) + 256);
    EXPECT_TRUE(state.Complete);
}

INSTANTIATE_TEST_SUITE_P(LineCounts, SpectrumSizes,
                         ::testing::Values(SizeCase {257, 1.00390625f, 255, 510.9921875f},
                                           SizeCase {1000, 3.90625f, 66, 514.625f}, SizeCase {25600, 100.0f, 3, 599.0f},
                                           SizeCase {130816, 511.0f, 1, 1021.0f}, // 511 frames
                                           SizeCase {131072, 512.0f, 0, -1.0f}), // nothing of the data drawable
                         [](const ::testing::TestParamInfo<SizeCase>& testInfo) {
                             // The suffix becomes part of the test name, which must be unique
                             // within the suite, so two cases may not share a line count.
                             return std::to_string(testInfo.param.lines) + "Lines";
                         });

// The width must fit in 0 to 255. Too large a result, or a division by zero, gives no width at
// all, whereas a very small one rounds to 0 and still counts as a width.
TEST(ColumnWidthRule, HalfThePictureWidthPerFrameWithinOneByte)
{
    EXPECT_EQ(ColumnWidth(512, 257 / 256.0f), 255);
    EXPECT_EQ(ColumnWidth(512, 1.0f), std::nullopt); // 256 lines: 256 is above 255
    EXPECT_EQ(ColumnWidth(512, 1 / 256.0f), std::nullopt); // 1 line
    EXPECT_EQ(ColumnWidth(512, 0.0f), std::nullopt); // empty file: division by zero
    EXPECT_EQ(ColumnWidth(512, 512.0f), 0); // 0.5 rounds to the even 0
    EXPECT_EQ(ColumnWidth(512, 2.0f * 256), 0);
    EXPECT_EQ(ColumnWidth(512, 8388608.0f), 0); // far beyond: still 0, no failure
}

TEST(SpectrumReading, EachLineIsOneValueTakenByItsLeadingNumber)
{
    TemporaryFolder folder;
    // A decimal comma ends the number, so "3,5" reads as 3. Text without a leading number and
    // blank lines count as values of 0, &H marks a hexadecimal number, and D works as an exponent
    // letter like E.
    std::string text = "12.7\r\n3,5\r\nabc\r\n\r\n  42 Hz\r\n&H10\r\n-2.5E1\r\n1D2\r\n";
    // Lines of filler take the count past 256, since a shorter file would end as TooFewLines. The
    // first of them is also the ninth expected value.
    text += UniformSpectrumText(300, "1");
    SpectrumState state;
    ASSERT_EQ(Open(folder.Write("f.spc", text), state), SpectrumOpenOutcome::Loaded);
    ASSERT_EQ(state.NB_PTS, 308);
    const float expected[] = {12.7f, 3.0f, 0.0f, 0.0f, 42.0f, 16.0f, -25.0f, 100.0f, 1.0f};
    for (size_t k = 0; k < std::size(expected); ++k)
        EXPECT_EQ(state.SpcData[k], expected[k]) << "line " << k;
}

TEST(SpectrumReading, LineEndsOfEveryKindAndAnUnterminatedLastLineAreCounted)
{
    // 254 lines plus 2, 3, 4 and 9 make 258. Taking CR LF as two line ends would add blank lines
    // and shift the values checked below.
    TemporaryFolder folder;
    // CR LF, lone CR and lone LF all end a line; the last line has no end.
    std::string text = UniformSpectrumText(254, "1") + "2\r3\n4\r\n9";
    SpectrumState state;
    ASSERT_EQ(Open(folder.Write("f.spc", text), state), SpectrumOpenOutcome::Loaded);
    ASSERT_EQ(state.NB_PTS, 258);
    EXPECT_EQ(state.SpcData[254], 2.0f);
    EXPECT_EQ(state.SpcData[255], 3.0f);
    EXPECT_EQ(state.SpcData[256], 4.0f);
    EXPECT_EQ(state.SpcData[257], 9.0f);
}

TEST(SpectrumReading, TheTailRepeatsTheLastValueAndASecondOpenReplacesEverything)
{
    TemporaryFolder folder;
    SpectrumState state;
    // Line k holds k, so the last value is 999 and a tail copied from another position would show.
    ASSERT_EQ(Open(folder.Write("a.spc", SpectrumText(1000, [](int k) { return std::to_string(k); })), state),
              SpectrumOpenOutcome::Loaded);
    ASSERT_EQ(state.SpcData.size(), 1256u);
    for (size_t i = 1000; i < 1256; ++i)
        ASSERT_EQ(state.SpcData[i], 999.0f) << i;

    // 513 lines need 769 places, fewer than the 1256 of the first file, so the exact size check
    // shows that nothing of the longer array stays behind.
    const std::string second = folder.Write("b.spc", UniformSpectrumText(512, "3") + "7\r\n");
    ASSERT_EQ(Open(second, state), SpectrumOpenOutcome::Loaded);
    EXPECT_EQ(state.SpcFile, second);
    EXPECT_EQ(state.NB_PTS, 513);
    ASSERT_EQ(state.SpcData.size(), 769u);
    EXPECT_EQ(state.SpcData[0], 3.0f);
    for (size_t i = 513; i < 769; ++i)
        ASSERT_EQ(state.SpcData[i], 7.0f) << i;
    EXPECT_EQ(state.TimeMax, 513 / 256.0f);
    EXPECT_EQ(state.PtsSize, 128); // 512 / (2 x 2.00390625) = 127.75
}

// The failure table: each failure ends the command with what the steps
// before it assigned; everything after keeps the former file's state.
class SpectrumFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        former_path_ = folder_.Write("former.spc", UniformSpectrumText(25600, "8"));
        ASSERT_EQ(Open(former_path_, state_), SpectrumOpenOutcome::Loaded);
        // Open changes state_ in place, so the comparison needs a copy. The former file has
        // TimeMax 100 and PtsSize 3.
        former_ = state_;
    }
    TemporaryFolder folder_;
    std::string former_path_;
    SpectrumState state_;
    SpectrumState former_;
};

TEST_F(SpectrumFailures, AMissingFileLeavesTheNewPathAndNothingLoaded)
{
    const std::string missing = folder_.PathOf("missing.spc");
    EXPECT_EQ(Open(missing, state_), SpectrumOpenOutcome::CannotOpen);
    EXPECT_EQ(state_.SpcFile, missing);
    EXPECT_EQ(state_.WindowSize, 256);
    // The count drops to 0 although TimeMax and PtsSize still describe the former file, so those
    // two say nothing about what is loaded unless Complete is true.
    EXPECT_EQ(state_.NB_PTS, 0);
    EXPECT_FALSE(state_.Complete);
    EXPECT_EQ(state_.TimeMax, former_.TimeMax);
    EXPECT_EQ(state_.PtsSize, former_.PtsSize);
}

TEST_F(SpectrumFailures, AFolderCannotBeOpenedAsASpectrum)
{
    EXPECT_EQ(Open(folder_.path().string(), state_), SpectrumOpenOutcome::CannotOpen);
    EXPECT_EQ(state_.NB_PTS, 0);
}

// A FIFO would block the open, a device never ends, a file without line ends
// would fill the memory: each fails as a file that cannot be opened, at once.
TEST_F(SpectrumFailures, SpecialFilesAndOverlongLinesFailAsAFileThatCannotBeOpened)
{
    const std::string fifo = folder_.PathOf("fifo.spc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The 300 good lines before the overlong one must not show up in NB_PTS: the count is assigned
    // only once the whole counting pass has succeeded.
    const std::string overlong = folder_.Write(
        "overlong.spc", UniformSpectrumText(300, "1") + std::string(kMaxTextLineLength + 1, '5') + "\r\n2\r\n");
    struct Case {
        std::string path;
        SpectrumOpenOutcome outcome;
    };
    const Case cases[] = {
        {fifo, SpectrumOpenOutcome::CannotOpen},
        {"/dev/zero", SpectrumOpenOutcome::CannotOpen},
        {"/dev/urandom", SpectrumOpenOutcome::CannotOpen},
        {overlong, SpectrumOpenOutcome::LineTooLong},
    };
    // The cases share one state_ without reloading the former file. TimeMax and PtsSize can still
    // be compared with former_ because none of these failures reaches the step that assigns them.
    for (const Case& c : cases) {
        EXPECT_EQ(Open(c.path, state_), c.outcome) << c.path;
        EXPECT_EQ(state_.SpcFile, c.path);
        EXPECT_EQ(state_.WindowSize, 256);
        EXPECT_EQ(state_.NB_PTS, 0) << c.path;
        EXPECT_FALSE(state_.Complete);
        EXPECT_EQ(state_.TimeMax, former_.TimeMax);
        EXPECT_EQ(state_.PtsSize, former_.PtsSize);
    }
}

TEST_F(SpectrumFailures, AnEmptyFileGivesZerosAndNoFrameButKeepsTheColumnWidth)
{
    EXPECT_EQ(Open(folder_.Write("empty.spc", ""), state_), SpectrumOpenOutcome::EmptyFile);
    EXPECT_EQ(state_.NB_PTS, 0);
    // Only the extra window remains, 0 + 256 places, all zero.
    EXPECT_EQ(state_.SpcData, std::vector<float>(256, 0.0f));
    EXPECT_EQ(state_.TimeMax, 0.0f);
    EXPECT_EQ(state_.FreqMax, 255.0f);
    EXPECT_EQ(state_.PtsSize, former_.PtsSize);
    EXPECT_FALSE(state_.Complete);
}

TEST_F(SpectrumFailures, OneToTwoHundredFiftySixLinesHoldTheNewFileWithoutTail)
{
    // Each count gives a width above 255: even 256 lines make 512 / (2 * 1.0) = 256. TimeMax is
    // assigned before that check and so belongs to the new file, while PtsSize stays at the former
    // 3.
    for (int lines : {1, 100, 256}) {
        SCOPED_TRACE(lines);
        EXPECT_EQ(Open(folder_.Write("short.spc", UniformSpectrumText(lines, "4")), state_),
                  SpectrumOpenOutcome::TooFewLines);
        EXPECT_EQ(state_.NB_PTS, lines);
        ASSERT_EQ(state_.SpcData.size(), static_cast<size_t>(lines) + 256);
        EXPECT_EQ(state_.SpcData[static_cast<size_t>(lines) - 1], 4.0f);
        // In the first round this place held 8 from the former file, so a zero here also shows
        // that the array is cleared and not merely resized.
        EXPECT_EQ(state_.SpcData[static_cast<size_t>(lines)], 0.0f); // the tail was never built
        EXPECT_EQ(state_.TimeMax, static_cast<float>(lines) / 256.0f);
        EXPECT_EQ(state_.FreqMax, 255.0f);
        EXPECT_EQ(state_.PtsSize, former_.PtsSize);
        EXPECT_FALSE(state_.Complete);
    }
}

TEST_F(SpectrumFailures, LfOnlyLinesAreSeparateLinesOnThisSystem)
{
    // Files made on Linux end their lines with LF alone; "12" LF "34" is two values.
    EXPECT_EQ(Open(folder_.Write("lf.spc", "12\n34\n"), state_), SpectrumOpenOutcome::TooFewLines);
    EXPECT_EQ(state_.NB_PTS, 2);
    EXPECT_EQ(state_.SpcData[0], 12.0f);
    EXPECT_EQ(state_.SpcData[1], 34.0f);
}

TEST_F(SpectrumFailures, ANumberTooLargeStopsTheReadingPassWithTheValuesBeforeIt)
{
    for (const char* huge : {"1E400", "-1D309", "1e39"}) { // beyond 64-bit, beyond 64-bit, beyond 32-bit
        SCOPED_TRACE(huge);
        // 2 + 1 + 297 lines make 300, and 256 more places give the 556 below. Counting finishes
        // before any number is converted, so both sizes are those of the whole file.
        std::string text = "1\r\n2\r\n" + std::string(huge) + "\r\n" + UniformSpectrumText(297, "6");
        EXPECT_EQ(Open(folder_.Write("huge.spc", text), state_), SpectrumOpenOutcome::NumberTooLarge);
        EXPECT_EQ(state_.NB_PTS, 300);
        ASSERT_EQ(state_.SpcData.size(), 556u);
        EXPECT_EQ(state_.SpcData[0], 1.0f);
        EXPECT_EQ(state_.SpcData[1], 2.0f);
        EXPECT_EQ(state_.SpcData[2], 0.0f);
        // The 6 on this line is never read, because the pass stops at the number before it.
        EXPECT_EQ(state_.SpcData[3], 0.0f);
        // TimeMax and FreqMax are assigned after the reading pass, so this failure keeps them,
        // unlike a file with too few lines.
        EXPECT_EQ(state_.TimeMax, former_.TimeMax);
        EXPECT_EQ(state_.FreqMax, former_.FreqMax);
        EXPECT_EQ(state_.PtsSize, former_.PtsSize);
        EXPECT_FALSE(state_.Complete);
    }
}

// A file that changes between the counting and the reading pass: going back
// to the start shows `second` instead of `first`.
class ChangingFile : public std::stringbuf {
public:
    ChangingFile(std::string first, std::string second) : std::stringbuf(std::move(first)), second_(std::move(second))
    {
    }

protected:
    // Both seek functions are overridden because a stream's seekg calls seekpos for a position and
    // seekoff for an offset with a direction. tellg goes through seekoff too, so asking for the
    // position would also swap the content.
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override
    {
        // Must come before the base call: str() replaces the buffer and resets its read position,
        // and the seek then has to act on the new content.
        str(second_);
        return std::stringbuf::seekoff(offset, direction, which);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        str(second_);
        return std::stringbuf::seekpos(position, which);
    }

private:
    std::string second_;
};

TEST(SpectrumReading, AFileChangingBetweenThePassesStaysInsideTheArray)
{
    struct Case {
        int counted;
        int read;
    };
    // With 5000 lines in the second pass only the first 300 fit the array sized by the count. With
    // 280, places 0 to 279 are filled and place 280 keeps its initial zero.
    for (const Case& c : {Case {300, 5000}, Case {300, 280}}) {
        SCOPED_TRACE(c.read);
        ChangingFile file(UniformSpectrumText(c.counted, "1"), UniformSpectrumText(c.read, "2"));
        std::istream in(&file);
        SpectrumState state;
        // ReadSpectrum is called directly here, without OpenSpectrumFile, so the test sets the
        // window size itself.
        state.WindowSize = kSpectrumWindowSize;
        ASSERT_EQ(ReadSpectrum(in, state, kPictureWidthPixels), SpectrumOpenOutcome::Loaded);
        EXPECT_EQ(state.NB_PTS, c.counted);
        ASSERT_EQ(state.SpcData.size(), static_cast<size_t>(c.counted) + 256);
        const int kept = std::min(c.counted, c.read);
        EXPECT_EQ(state.SpcData[static_cast<size_t>(kept) - 1], 2.0f);
        if (kept < c.counted) {
            EXPECT_EQ(state.SpcData[static_cast<size_t>(kept)], 0.0f); // lines that vanished
        }
    }
}

TEST(SpectrumReading, TheLargestThirtyTwoBitFloatIsStillAValue)
{
    TemporaryFolder folder;
    SpectrumState state;
    // Only overflow counts as a failure: 1e39 stops the reading with NumberTooLarge, but 1e-50
    // underflows to 0 and loading goes on.
    const std::string text = "3.4028234E38\r\n1e-50\r\n" + UniformSpectrumText(300, "1");
    ASSERT_EQ(Open(folder.Write("f.spc", text), state), SpectrumOpenOutcome::Loaded);
    EXPECT_EQ(state.SpcData[0], 3.4028234e38f);
    EXPECT_EQ(state.SpcData[1], 0.0f); // below the smallest float: 0
}

} // namespace
