// The front end on a bundled spoken word: what a real room does to a
// recording (level, silence, digital zeros, a noise floor) barely moves the
// word's rows, while another word stays far.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "room-engine/FrontEnd.h"
#include "room-engine/Matcher.h"
#include "room-engine/Recognition.h"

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

} // namespace
