// The front end on a bundled spoken word: what a real room does to a
// recording (level, silence, digital zeros, a noise floor) barely moves the
// word's rows, while another word stays far.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "room-engine/FrontEnd.h"
#include "room-engine/Matcher.h"
#include "room-engine/Recognition.h"
#include "room-engine/ReferenceFile.h"

using namespace oreille;

namespace {

const std::string kSamples = SAMPLES_DIR;

std::vector<int16_t> Word(const std::string& name)
{
    std::vector<int16_t> samples;
    EXPECT_EQ(ReadRecording((kSamples + "/references/" + name + ".wav").c_str(), samples), kNoError);
    return samples;
}

std::vector<int16_t> Scaled(std::vector<int16_t> samples, double gainDb)
{
    const double factor = std::pow(10.0, gainDb / 20.0);
    for (int16_t& s : samples)
        s = static_cast<int16_t>(std::lround(std::clamp(s * factor, -32768.0, 32767.0)));
    return samples;
}

std::vector<int16_t> Padded(const std::vector<int16_t>& word, std::size_t before, std::size_t after, double noiseRms,
                            unsigned seed)
{
    std::vector<int16_t> out(before, 0);
    out.insert(out.end(), word.begin(), word.end());
    out.insert(out.end(), after, 0);
    if (noiseRms > 0) {
        std::mt19937 generator(seed);
        std::normal_distribution<double> noise(0.0, noiseRms);
        for (int16_t& s : out)
            s = static_cast<int16_t>(std::lround(std::clamp(s + noise(generator), -32768.0, 32767.0)));
    }
    return out;
}

TEST(FrontEnd, RowsOfAWord)
{
    const Features f = AnalyseSamples(Word("avance"));
    EXPECT_EQ(f.dimension, FeatureDimension(DefaultFrontEnd()));
    EXPECT_GT(f.frameCount, 20u);
    EXPECT_EQ(f.values.size(), static_cast<std::size_t>(f.frameCount) * f.dimension);
    for (float v : f.values)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(CompareWords(f, f), 0.0f);
}

TEST(FrontEnd, NoSoundNoRows)
{
    EXPECT_EQ(AnalyseSamples({}).frameCount, 0u);
    EXPECT_EQ(AnalyseSamples(std::vector<int16_t>(22050, 0)).frameCount, 0u);
    // A very short sound still gives a row to compare.
    EXPECT_EQ(AnalyseSamples(std::vector<int16_t>(100, 500)).frameCount, 1u);
}

// What a room does to a recording, against the distance to another word.
TEST(FrontEnd, RoomChangesMoveTheWordLessThanAnotherWordIs)
{
    const std::vector<int16_t> avance = Word("avance");
    const Features clean = AnalyseSamples(avance);
    const float otherWord = CompareWords(clean, AnalyseSamples(Word("recule")));
    struct Case {
        const char* what;
        std::vector<int16_t> samples;
    };
    const std::vector<Case> cases = {
        {"20 dB softer", Scaled(avance, -20)},
        {"6 dB louder", Scaled(avance, 6)},
        {"a second of digital zeros each side", Padded(avance, 22050, 22050, 0, 1)},
        {"a -60 dBFS floor with silence each side", Padded(avance, 15000, 30000, 32768 * 0.001, 2)},
    };
    for (const Case& c : cases) {
        const float moved = CompareWords(clean, AnalyseSamples(c.samples));
        EXPECT_LT(moved, 0.35f * otherWord) << c.what << ": " << moved << " against " << otherWord;
    }
}

TEST(FrontEnd, DigitalZerosInsideAWordAreLeftOut)
{
    // A gated recording: the word cut by 50 ms of exact zeros in its middle
    // keeps the frames around the gap, and no row of minus infinity.
    std::vector<int16_t> gated = Word("avance");
    const std::size_t middle = gated.size() / 2;
    gated.insert(gated.begin() + static_cast<std::ptrdiff_t>(middle), 1102, 0);
    const Features f = AnalyseSamples(gated);
    for (float v : f.values)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(CompareWords(f, AnalyseSamples(Word("avance"))), CompareWords(f, AnalyseSamples(Word("gauche"))));
}

bool SameBits(const Features& a, const Features& b)
{
    return a.frameCount == b.frameCount && a.dimension == b.dimension && a.values.size() == b.values.size()
        && std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0;
}

// The two stages give the very rows the front end gave in one (the golden
// references were made by it), whatever margin of frames the first keeps.
TEST(FrontEnd, TwoStagesGiveTheRowsOfBefore)
{
    for (const char* word : {"avance", "recule", "gauche", "droite", "stop"}) {
        FILE* file = std::fopen((std::string(GOLDEN_DIR) + "/" + word + ".ref").c_str(), "rb");
        ASSERT_NE(file, nullptr) << word;
        Reference reference;
        const ReferenceRead read = ReadReferenceFile(file, DefaultFrontEnd(), reference);
        std::fclose(file);
        ASSERT_EQ(read, ReferenceRead::Read) << word;
        const Features& golden = reference.rows;
        const std::vector<int16_t> samples = Word(word);
        EXPECT_TRUE(SameBits(AnalyseSamples(samples, FirstVersionSettings()), golden)) << word;
        for (uint32_t margin : {0u, 3u, kBandMarginFrames, 1000u})
            EXPECT_TRUE(SameBits(
                RowsFromBands(AnalyseBands(samples, DefaultFrontEnd(), margin), FirstVersionSettings()), golden))
                << word << ", margin " << margin;
    }
}

// The first stage keeps the word and its margin, each frame's level beside
// its bands, and the noise estimate; a silent recording has no word frames.
TEST(FrontEnd, BandsHoldTheWordAndItsMargin)
{
    const std::vector<int16_t> padded = Padded(Word("avance"), 22050, 22050, 32768 * 0.001, 3);
    const WordBands bands = AnalyseBands(padded);
    EXPECT_EQ(bands.bandCount, DefaultFrontEnd().bandCount);
    EXPECT_EQ(bands.wordBegin, kBandMarginFrames);
    EXPECT_EQ(bands.frameCount - bands.wordEnd, kBandMarginFrames);
    EXPECT_EQ(bands.energies.size(), std::size_t {bands.frameCount} * bands.bandCount);
    EXPECT_EQ(bands.frameDb.size(), bands.frameCount);
    ASSERT_EQ(bands.noise.size(), bands.bandCount);
    for (double n : bands.noise)
        EXPECT_GT(n, 0.0);
    // A word at the recording's very start has no margin before it.
    const WordBands atStart = AnalyseBands(Word("avance"), DefaultFrontEnd(), 1000);
    EXPECT_EQ(atStart.frameCount, atStart.frameDb.size());
    EXPECT_LE(atStart.wordBegin, atStart.wordEnd);

    const WordBands silent = AnalyseBands(std::vector<int16_t>(22050, 0));
    EXPECT_EQ(silent.wordBegin, silent.wordEnd);
    EXPECT_EQ(RowsFromBands(silent).frameCount, 0u);
}

// Noise in the test but not in the reference: the reference given the
// test's noise comes nearer the test, and the other word stays farther.
TEST(FrontEnd, TheTestsNoiseAddedToTheReferenceBringsItNearer)
{
    const WordBands reference = AnalyseBands(Word("avance"));
    const WordBands other = AnalyseBands(Word("recule"));
    const Features test = RowsFromBands(AnalyseBands(Padded(Word("avance"), 11025, 11025, 32768 * 0.02, 4)));
    const WordBands noisy = AnalyseBands(Padded(Word("avance"), 11025, 11025, 32768 * 0.02, 4));
    const float apart = CompareWords(test, RowsFromBands(reference));
    const float matched = CompareWords(test, RowsFromBands(WithNoiseAdded(reference, noisy.noise)));
    const float otherMatched = CompareWords(test, RowsFromBands(WithNoiseAdded(other, noisy.noise)));
    EXPECT_LT(matched, 0.9f * apart);
    EXPECT_LT(matched, 0.8f * otherMatched);

    // No noise added changes no bit; the levels that placed the word stay.
    const WordBands same = WithNoiseAdded(reference, std::vector<double>(reference.bandCount, 0.0));
    EXPECT_TRUE(SameBits(RowsFromBands(same), RowsFromBands(reference)));
    const WordBands withNoise = WithNoiseAdded(reference, noisy.noise);
    EXPECT_EQ(withNoise.frameDb, reference.frameDb);
    EXPECT_EQ(withNoise.noise[3], reference.noise[3] + noisy.noise[3]);
    EXPECT_EQ(withNoise.energies[5 * withNoise.bandCount + 3],
              reference.energies[5 * reference.bandCount + 3] + noisy.noise[3]);
}

} // namespace
