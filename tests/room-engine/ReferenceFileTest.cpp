// The reference file: the word's bands written and read back bit for bit,
// the files of the first version still read, and every kind of foreign or
// damaged file refused with its own reason.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "room-engine/ReferenceFile.h"
#include "tests/engine/TestFiles.h"

using namespace oreille;
using enginetest::Bytes;
using enginetest::ReadFile;
using enginetest::ScratchDir;
using enginetest::WriteFile;

namespace {

// Three frames held, the word the middle two; values of every kind.
WordBands Sample()
{
    // The counts here fix the file's layout for the tests below: 3 frames of 24 bands give 72
    // energies, 3 levels and 24 noise values. The byte offsets patched in the refusal test hold
    // only while these counts stay the same.
    WordBands b;
    b.frameCount = 3;
    b.bandCount = DefaultFrontEnd().bandCount;
    b.wordBegin = 1;
    b.wordEnd = 3;
    // Adding a third leaves values with no short binary form, so a trip through a narrower type
    // would change them and fail the exact comparison. All are finite and positive, as the reader
    // demands of energies.
    for (std::size_t i = 0; i < std::size_t {b.frameCount} * b.bandCount; ++i)
        b.energies.push_back(1e-3 * static_cast<double>(i + 1) + 1.0 / 3.0);
    b.frameDb = {-200.0, -31.25, -12.0625};
    for (std::size_t i = 0; i < b.bandCount; ++i)
        b.noise.push_back(1e-7 * static_cast<double>(i));
    return b;
}

// Reads with the front end's default settings unless told otherwise, so a file made with other
// settings meets a mismatch. The caller gets the result code, and `out` is whatever the reader
// left in it.
ReferenceRead ReadBack(const std::string& path, Reference& out, const FrontEndSettings& expected = DefaultFrontEnd())
{
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    const ReferenceRead read = ReadReferenceFile(file, expected, out);
    std::fclose(file);
    return read;
}

// Overwrites eight bytes in place, lowest byte first whatever the machine's own order. Copying the
// raw bits lets NaN and infinity through unchanged; `offset + 8` must lie within the buffer.
void PutDouble(Bytes& b, std::size_t offset, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        b[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The four-byte counterpart, for the floats that version 1 files hold.
void PutFloat(Bytes& b, std::size_t offset, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
}

const std::string kGolden = GOLDEN_DIR;

TEST(ReferenceFile, RoundTripWithItsHeader)
{
    ScratchDir dir;
    const WordBands written = Sample();
    ASSERT_TRUE(WriteReferenceFile(dir.file("w.ref"), written, DefaultFrontEnd()));
    const Bytes bytes = ReadFile(dir.file("w.ref"));
    // After the header come 24 noise values, 3 levels and 72 energies: 99 doubles, or 792 bytes,
    // with no padding or trailer.
    ASSERT_EQ(bytes.size(), kReferenceHeaderSize + (24 + 3 + 3 * 24) * 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "ORLREF");
    // Header numbers are put together from single bytes, low byte first, so the check pins the
    // byte order of the file and not that of the machine.
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), 2);
    EXPECT_EQ(bytes[12] | (bytes[13] << 8) | (bytes[14] << 16), 22050); // the sample rate it was made for
    EXPECT_EQ(bytes[52], 3); // frames held
    EXPECT_EQ(bytes[56], 1); // the word's first frame
    EXPECT_EQ(bytes[60], 3); // one past its last
    Reference read;
    ASSERT_EQ(ReadBack(dir.file("w.ref"), read), ReferenceRead::Read);
    EXPECT_EQ(read.version, 2);
    EXPECT_EQ(read.settings, DefaultFrontEnd());
    EXPECT_EQ(read.bands.frameCount, written.frameCount);
    EXPECT_EQ(read.bands.bandCount, written.bandCount);
    EXPECT_EQ(read.bands.wordBegin, written.wordBegin);
    EXPECT_EQ(read.bands.wordEnd, written.wordEnd);
    // Vector equality on doubles allows no tolerance: one changed bit in a value fails the test.
    EXPECT_EQ(read.bands.energies, written.energies);
    EXPECT_EQ(read.bands.frameDb, written.frameDb);
    EXPECT_EQ(read.bands.noise, written.noise);
}

// A word's own reference gives the rows of its recording, bit for bit.
TEST(ReferenceFile, BandsOfARecordingGiveItsRows)
{
    ScratchDir dir;
    std::vector<int16_t> samples(8000);
    // A loud, scrambled stretch from sample 2001 to 5999 stands between faint sines. Cut to
    // integers, the faint part stays within -2 to 2, so the word has a quiet but not wholly silent
    // surrounding.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(i > 2000 && i < 6000 ? 8000.0 * std::sin(0.05 * static_cast<double>(i * i % 977))
                                                      : 3.0 * std::sin(0.3 * static_cast<double>(i)));
    const WordBands bands = AnalyseBands(samples);
    ASSERT_TRUE(WriteReferenceFile(dir.file("w.ref"), bands, DefaultFrontEnd()));
    Reference read;
    ASSERT_EQ(ReadBack(dir.file("w.ref"), read), ReferenceRead::Read);
    // Two routes to the same rows: from the bands that went through the file, and straight from
    // the samples.
    const Features rows = RowsFromBands(read.bands);
    const Features direct = AnalyseSamples(samples);
    // Without this, two empty results would compare equal and the test would prove nothing.
    ASSERT_GT(direct.frameCount, 0u);
    // Must come before the byte comparison, which takes its length from one side and reads that
    // much of both.
    ASSERT_EQ(rows.values.size(), direct.values.size());
    EXPECT_EQ(std::memcmp(rows.values.data(), direct.values.data(), rows.values.size() * 4), 0);
}

// Version 1 held the rows themselves: still read, as they were written.
TEST(ReferenceFile, FirstVersionFilesStillRead)
{
    Reference read;
    // The expected settings passed here are the current defaults, yet the file is accepted and
    // reports the first version's settings.
    ASSERT_EQ(ReadBack(kGolden + "/avance.ref", read), ReferenceRead::Read);
    EXPECT_EQ(read.version, 1);
    EXPECT_EQ(read.settings, FirstVersionSettings());
    EXPECT_EQ(read.rows.dimension, FeatureDimension(FirstVersionSettings()));
    EXPECT_EQ(read.rows.values.size(), std::size_t {read.rows.frameCount} * read.rows.dimension);
    // Version 1 shares the header size, but only four-byte row values follow it: no noise, levels
    // or energies.
    EXPECT_EQ(ReadFile(kGolden + "/avance.ref").size(), kReferenceHeaderSize + read.rows.values.size() * 4);
}

// Each damaged file is a copy of a good one with one thing wrong, so the reason returned can be
// traced to that change.
TEST(ReferenceFile, RefusalsEachWithItsReason)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteReferenceFile(dir.file("good.ref"), Sample(), DefaultFrontEnd()));
    const Bytes good = ReadFile(dir.file("good.ref"));
    FrontEndSettings otherHop = DefaultFrontEnd();
    otherHop.hop = 256;
    ASSERT_TRUE(WriteReferenceFile(dir.file("other.ref"), Sample(), otherHop));
    // Another floor is a setting of the rows, not of the bands: still read.
    FrontEndSettings otherFloor = DefaultFrontEnd();
    otherFloor.floorBelowPeakDb = 20.0f;
    ASSERT_TRUE(WriteReferenceFile(dir.file("floor.ref"), Sample(), otherFloor));
    const Bytes first = ReadFile(kGolden + "/avance.ref");

    struct Case {
        const char* what;
        Bytes bytes;
        ReferenceRead expected;
    };
    Bytes tovik = enginetest::MakeFeatureFile(1, 12, std::vector<int16_t>(12, 100));
    Bytes unknown(good);
    unknown[0] = 'X';
    Bytes version(good);
    version[8] = 3;
    Bytes headerSize(good);
    headerSize[10] = 80;
    // Only the last byte goes, which leaves the final energy incomplete.
    Bytes truncated(good.begin(), good.end() - 1);
    // Forty bytes still hold the magic, version and header size, so the file is recognised as a
    // reference and refused as damaged, not as foreign.
    Bytes headerOnly(good.begin(), good.begin() + 40);
    // Offsets follow the order in the file: levels start 192 bytes after the noise, energies 24
    // bytes after the levels.
    const std::size_t noiseAt = kReferenceHeaderSize, levelsAt = noiseAt + 24 * 8, energiesAt = levelsAt + 3 * 8;
    Bytes nanNoise(good);
    PutDouble(nanNoise, noiseAt + 8, std::numeric_limits<double>::quiet_NaN());
    Bytes infiniteLevel(good);
    PutDouble(infiniteLevel, levelsAt, -std::numeric_limits<double>::infinity());
    Bytes negativeEnergy(good);
    // Even a tiny negative value in the third energy is refused; there is no tolerance below zero.
    PutDouble(negativeEnergy, energiesAt + 16, -1e-9);
    Bytes hugeEnergy(good);
    PutDouble(hugeEnergy, energiesAt + 16, 2 * kMaxBandEnergy);
    Bytes huge(good);
    // This is the top byte of the little-endian count at 52, so 3 frames become 0x7f000003, over
    // two thousand million.
    huge[55] = 0x7f; // frames held far beyond any word
    Bytes wordPastTheEnd(good);
    // The end is exclusive: 3 is valid with three frames held, 4 is the first value that is not.
    wordPastTheEnd[60] = 4;
    Bytes wordBackwards(good);
    // Neither number exceeds the three frames held, so only their order is wrong.
    wordBackwards[56] = 3;
    wordBackwards[60] = 2;
    Bytes firstOtherFloor(first);
    // A version 2 file may differ in its floor because its rows are worked out after reading; here
    // they are already finished.
    PutFloat(firstOtherFloor, 36, 35.0f); // version 1 rows are only those of its own settings
    Bytes firstCut(first.begin(), first.end() - 3);
    Bytes firstDimension(first);
    // In version 1 this offset holds the rows' dimension; in version 2 it is the word's first
    // frame.
    firstDimension[56] = 12;
    Bytes firstNan(first);
    PutFloat(firstNan, kReferenceHeaderSize + 8, std::numeric_limits<float>::quiet_NaN());
    const std::vector<Case> cases = {
        {"a feature file of the MFCC engine", tovik, ReferenceRead::OtherEngine},
        {"MFCC magic alone", Bytes {'M', 'F', 'C', 'C'}, ReferenceRead::OtherEngine},
        {"unknown magic", unknown, ReferenceRead::NotReference},
        {"empty file", Bytes {}, ReferenceRead::NotReference},
        {"a later version", version, ReferenceRead::OtherVersion},
        {"another header size", headerSize, ReferenceRead::OtherVersion},
        {"other band analysis", ReadFile(dir.file("other.ref")), ReferenceRead::OtherSettings},
        {"another floor", ReadFile(dir.file("floor.ref")), ReferenceRead::Read},
        {"a value short", truncated, ReferenceRead::Damaged},
        {"header cut short", headerOnly, ReferenceRead::Damaged},
        {"noise not a number", nanNoise, ReferenceRead::Damaged},
        {"a level not finite", infiniteLevel, ReferenceRead::Damaged},
        {"a negative energy", negativeEnergy, ReferenceRead::Damaged},
        {"an energy beyond any recording", hugeEnergy, ReferenceRead::Damaged},
        {"oversized frame count", huge, ReferenceRead::Damaged},
        {"the word past the frames held", wordPastTheEnd, ReferenceRead::Damaged},
        {"the word's end before its start", wordBackwards, ReferenceRead::Damaged},
        {"version 1 of other settings", firstOtherFloor, ReferenceRead::OtherSettings},
        {"version 1 cut short", firstCut, ReferenceRead::Damaged},
        {"version 1 rows of another dimension", firstDimension, ReferenceRead::Damaged},
        {"version 1 value not a number", firstNan, ReferenceRead::Damaged},
    };
    for (const Case& c : cases) {
        WriteFile(dir.file("case.ref"), c.bytes);
        Reference untouched;
        // Seven is no version the reader accepts, so if it survives, the refused read did not set
        // the field.
        untouched.version = 7;
        EXPECT_EQ(ReadBack(dir.file("case.ref"), untouched), c.expected) << c.what;
        if (c.expected == ReferenceRead::Read)
            continue;
        EXPECT_EQ(untouched.version, 7) << c.what << ": a refused file must leave the reference as it was";
        // The message shown for a refusal has to name the file concerned.
        EXPECT_NE(ReferenceReadMessage(c.expected, "x.ref").find("x.ref"), std::string::npos) << c.what;
    }
}

TEST(ReferenceFile, WriteFailsInAMissingFolder)
{
    ScratchDir dir;
    // The parent folders do not exist, and the writer must report that by returning false.
    EXPECT_FALSE(WriteReferenceFile(dir.file("no/such/folder/w.ref"), Sample(), DefaultFrontEnd()));
}

} // namespace
