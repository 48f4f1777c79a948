// The reference file: written and read back bit for bit, and every kind of
// foreign or damaged file refused with its own reason.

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

Features Sample()
{
    Features f;
    f.dimension = FeatureDimension(DefaultFrontEnd());
    f.frameCount = 3;
    for (std::size_t i = 0; i < f.frameCount * f.dimension; ++i)
        f.values.push_back(static_cast<float>(i) * 0.25f - 7.125f);
    return f;
}

ReferenceRead ReadBack(const std::string& path, Features& out, const FrontEndSettings& expected = DefaultFrontEnd())
{
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    const ReferenceRead read = ReadReferenceFile(file, expected, out);
    std::fclose(file);
    return read;
}

void PutFloat(Bytes& b, std::size_t offset, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
}

TEST(ReferenceFile, RoundTripWithItsHeader)
{
    ScratchDir dir;
    const Features written = Sample();
    ASSERT_TRUE(WriteReferenceFile(dir.file("w.ref"), written, DefaultFrontEnd()));
    const Bytes bytes = ReadFile(dir.file("w.ref"));
    ASSERT_EQ(bytes.size(), kReferenceHeaderSize + written.values.size() * 4);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "ORLREF");
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), kReferenceVersion);
    EXPECT_EQ(bytes[12] | (bytes[13] << 8) | (bytes[14] << 16), 22050); // the sample rate it was made for
    EXPECT_EQ(bytes[52], 3); // frame count
    Features read;
    ASSERT_EQ(ReadBack(dir.file("w.ref"), read), ReferenceRead::Read);
    EXPECT_EQ(read.frameCount, written.frameCount);
    EXPECT_EQ(read.dimension, written.dimension);
    EXPECT_EQ(read.values, written.values);
}

TEST(ReferenceFile, RefusalsEachWithItsReason)
{
    ScratchDir dir;
    ASSERT_TRUE(WriteReferenceFile(dir.file("good.ref"), Sample(), DefaultFrontEnd()));
    const Bytes good = ReadFile(dir.file("good.ref"));
    FrontEndSettings other = DefaultFrontEnd();
    other.hop = 256;
    ASSERT_TRUE(WriteReferenceFile(dir.file("other.ref"), Sample(), other));

    struct Case {
        const char* what;
        Bytes bytes;
        ReferenceRead expected;
    };
    Bytes tovik = enginetest::MakeFeatureFile(1, 12, std::vector<int16_t>(12, 100));
    Bytes unknown(good);
    unknown[0] = 'X';
    Bytes version(good);
    version[8] = 2;
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes headerOnly(good.begin(), good.begin() + 40);
    Bytes notFinite(good);
    PutFloat(notFinite, kReferenceHeaderSize + 8, std::numeric_limits<float>::quiet_NaN());
    Bytes huge(good);
    huge[55] = 0x7f; // frame count far beyond any word
    Bytes wrongDimension(good);
    wrongDimension[56] = 12;
    const std::vector<Case> cases = {
        {"a feature file of the MFCC engine", tovik, ReferenceRead::OtherEngine},
        {"MFCC magic alone", Bytes {'M', 'F', 'C', 'C'}, ReferenceRead::OtherEngine},
        {"unknown magic", unknown, ReferenceRead::NotReference},
        {"empty file", Bytes {}, ReferenceRead::NotReference},
        {"another version", version, ReferenceRead::OtherVersion},
        {"other analysis settings", ReadFile(dir.file("other.ref")), ReferenceRead::OtherSettings},
        {"a value short", truncated, ReferenceRead::Damaged},
        {"header cut short", headerOnly, ReferenceRead::Damaged},
        {"a value not a number", notFinite, ReferenceRead::Damaged},
        {"oversized frame count", huge, ReferenceRead::Damaged},
        {"rows of another dimension", wrongDimension, ReferenceRead::Damaged},
    };
    for (const Case& c : cases) {
        WriteFile(dir.file("case.ref"), c.bytes);
        Features untouched = Sample();
        EXPECT_EQ(ReadBack(dir.file("case.ref"), untouched), c.expected) << c.what;
        EXPECT_EQ(untouched.values, Sample().values) << c.what << ": the rows must stay as they were";
        EXPECT_NE(ReferenceReadMessage(c.expected, "x.ref").find("x.ref"), std::string::npos) << c.what;
    }
}

TEST(ReferenceFile, WriteFailsInAMissingFolder)
{
    ScratchDir dir;
    EXPECT_FALSE(WriteReferenceFile(dir.file("no/such/folder/w.ref"), Sample(), DefaultFrontEnd()));
}

} // namespace
