// The WAV header the capture writes and the engines read, and the byte
// order under it.
#include "contracts/LittleEndian.h"
#include "contracts/WavFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// The 16-bit readers take the first two bytes of a row and the 32-bit reader all four. The bytes
// 22 56 give 0x5622, which is 0x56 * 256 + 0x22 = 22016 + 34 = 22050.
TEST(LittleEndian, ReadsAndWritesLowByteFirst)
{
    struct Case {
        std::array<unsigned char, 4> bytes;
        uint16_t low16;
        int16_t signed16;
        uint32_t value32;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0x0000, 0, 0u},
        {{0x22, 0x56, 0x00, 0x00}, 0x5622, 22050, 22050u},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF, -1, 0xFFFFFFFFu},
        {{0x00, 0x80, 0x01, 0x80}, 0x8000, -32768, 0x80018000u},
        {{0xFF, 0x7F, 0x34, 0x12}, 0x7FFF, 32767, 0x12347FFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value32);
        EXPECT_EQ(contracts::ReadLe16(c.bytes.data()), c.low16);
        EXPECT_EQ(contracts::ReadLeInt16(c.bytes.data()), c.signed16);
        EXPECT_EQ(contracts::ReadLe32(c.bytes.data()), c.value32);
        // Starting from zeros makes the comparison show exactly which bytes the writer set.
        std::array<unsigned char, 4> written {};
        contracts::WriteLe32(written.data(), c.value32);
        EXPECT_EQ(written, c.bytes);
        written = {};
        contracts::WriteLe16(written.data(), c.low16);
        // Only two bytes are compared, because the last two of the row belong to the 32-bit value
        // alone.
        EXPECT_EQ(0, std::memcmp(written.data(), c.bytes.data(), 2));
    }
}

TEST(WavFormat, CanonicalHeaderBytes)
{
    // The sizes are low byte first as well: 7C 02 is 0x027C = 636, the 600 data bytes plus 36, and
    // 58 02 is 600 itself. The byte rate 44100 is 22050 samples of two bytes.
    const std::array<unsigned char, 44> expected = {
        'R',  'I',  'F',  'F',  0x7C, 0x02, 0x00, 0x00, 'W',  'A',  'V',  'E', // 36 + 600
        'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, // 22050
        0x44, 0xAC, 0x00, 0x00, // 44100
        0x02, 0x00, 0x10, 0x00, 'd',  'a',  't',  'a',  0x58, 0x02, 0x00, 0x00};
    EXPECT_EQ(contracts::CanonicalWavHeader(600), expected);
}

TEST(WavFormat, TheReaderTakesBackWhatTheWriterWrote)
{
    // The last size is the largest for which 36 + dataBytes still fits in 32 bits; one byte more
    // would wrap riffSize to 0.
    for (const uint32_t dataBytes : {0u, 2u, 44100u, 0xFFFFFFFFu - 36u}) {
        SCOPED_TRACE(dataBytes);
        const auto bytes = contracts::CanonicalWavHeader(dataBytes);
        const contracts::WavHeader header = contracts::ReadWavHeader(bytes.data());
        // The length is passed for each id because the four characters have no terminating NUL to
        // stop at.
        EXPECT_EQ(std::string(header.riffId, 4), "RIFF");
        EXPECT_EQ(header.riffSize, 36u + dataBytes);
        EXPECT_EQ(std::string(header.waveId, 4), "WAVE");
        EXPECT_EQ(std::string(header.fmtId, 4), "fmt ");
        EXPECT_EQ(header.fmtSize, 16u);
        EXPECT_EQ(header.formatTag, contracts::kWavFormatPcm);
        EXPECT_EQ(header.channels, 1);
        EXPECT_EQ(header.sampleRate, 22050u);
        EXPECT_EQ(header.byteRate, 44100u);
        EXPECT_EQ(header.blockAlign, 2);
        EXPECT_EQ(header.bitsPerSample, 16);
        EXPECT_EQ(std::string(header.dataId, 4), "data");
        EXPECT_EQ(header.dataSize, dataBytes);
    }
}

} // namespace
