// Oreille's word span in a whole recording: the frames above its own noise
// floor, with margins, digital silence and soft ends.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "room-engine/SpeechSpan.h"

using namespace oreille;
using endpointer::kDigitalSilenceDb;

namespace {

// Frame energies: `quiet` dB for the room, `loud` dB for the word frames.
std::vector<double> Profile(std::size_t before, std::size_t word, std::size_t after, double quiet, double loud)
{
    std::vector<double> e;
    e.insert(e.end(), before, quiet);
    e.insert(e.end(), word, loud);
    e.insert(e.end(), after, quiet);
    return e;
}

TEST(SpeechSpan, TheWordBetweenRoomNoiseWithMargins)
{
    SpeechSettings settings;
    settings.marginFrames = 2;
    const auto span = FindSpeechSpan(Profile(50, 40, 60, -60, -20), settings);
    EXPECT_EQ(span.begin, 48u);
    EXPECT_EQ(span.end, 92u);
}

TEST(SpeechSpan, MarginsStopAtTheRecordingsEnds)
{
    SpeechSettings settings;
    settings.marginFrames = 12;
    const auto span = FindSpeechSpan(Profile(10, 40, 2, -60, -20), settings);
    EXPECT_EQ(span.begin, 0u);
    EXPECT_EQ(span.end, 52u);
}

TEST(SpeechSpan, DigitalSilenceIsNeitherFloorNorSpeech)
{
    // Zero padding around a word in a quiet room: the floor is the room's,
    // not the padding's, so the room frames are not taken for speech.
    std::vector<double> e(30, kDigitalSilenceDb);
    const auto word = Profile(20, 30, 20, -62, -25);
    e.insert(e.end(), word.begin(), word.end());
    e.insert(e.end(), 30, kDigitalSilenceDb);
    SpeechSettings settings;
    settings.marginFrames = 0;
    const auto mask = SpeechFrameMask(e, settings);
    for (std::size_t i = 0; i < e.size(); ++i)
        EXPECT_EQ(mask[i], i >= 50 && i < 80) << i;
    EXPECT_TRUE(FindSpeechSpan(std::vector<double>(40, kDigitalSilenceDb)).empty());
    EXPECT_TRUE(FindSpeechSpan({}).empty());
}

TEST(SpeechSpan, ASoftEndBeforeDigitalSilenceBelongsToTheWord)
{
    // A synthetic word: no room noise, a soft "s" at -38 dB, then zeros. Its
    // quietest sounding frames are the "s" itself, not a floor.
    std::vector<double> e = Profile(0, 30, 0, 0, -18);
    e.insert(e.end(), 12, -38.0);
    e.insert(e.end(), 30, kDigitalSilenceDb);
    SpeechSettings settings;
    settings.marginFrames = 0;
    const auto span = FindSpeechSpan(e, settings);
    EXPECT_EQ(span.begin, 0u);
    EXPECT_EQ(span.end, 42u);
}

TEST(SpeechSpan, SteadyNoiseHoldsNoWord)
{
    std::vector<double> e(100);
    for (std::size_t i = 0; i < e.size(); ++i)
        e[i] = -50.0 + static_cast<double>(i % 5); // a few dB of wobble, far below the onset
    EXPECT_TRUE(FindSpeechSpan(e).empty());
}

TEST(SpeechSpan, QuietEndsOfTheWordJoinItThroughTheRelease)
{
    // A soft consonant 9 dB over the floor: under the onset, over the release.
    std::vector<double> e = Profile(30, 0, 0, -60, 0);
    e.insert(e.end(), 5, -51.0);
    e.insert(e.end(), 20, -30.0);
    e.insert(e.end(), 5, -51.0);
    e.insert(e.end(), 30, -60.0);
    SpeechSettings settings;
    settings.marginFrames = 0;
    const auto span = FindSpeechSpan(e, settings);
    EXPECT_EQ(span.begin, 30u);
    EXPECT_EQ(span.end, 60u);
}

TEST(SpeechSpan, BreathFarBelowTheWordIsLeftOut)
{
    // Digital-quiet studio: floor -90 dB, a breath at -65 dB (25 dB over the
    // floor), the word at -15 dB: the breath is more than 40 dB under it.
    std::vector<double> e = Profile(20, 10, 20, -90, -65);
    const auto word = Profile(0, 30, 20, -90, -15);
    e.insert(e.end(), word.begin(), word.end());
    SpeechSettings settings;
    settings.marginFrames = 0;
    const auto span = FindSpeechSpan(e, settings);
    EXPECT_EQ(span.begin, 50u);
    EXPECT_EQ(span.end, 80u);
}

// A word that rises 30 dB in 10 frames, holds 30 and dies away 40 dB in 40,
// `shiftDb` louder or softer, with noise at `noiseDb` under it and 40 frames
// of noise each side: its frames' levels, the powers added.
std::vector<double> WordInNoise(double shiftDb, double noiseDb)
{
    std::vector<double> word(40, -300.0);
    for (int k = 1; k <= 10; ++k)
        word.push_back(-45.0 + 3.0 * k);
    word.insert(word.end(), 30, -15.0);
    for (int k = 1; k <= 40; ++k)
        word.push_back(-15.0 - k);
    word.insert(word.end(), 40, -300.0);
    std::vector<double> levels;
    for (double w : word)
        levels.push_back(10.0 * std::log10(std::pow(10.0, (w + shiftDb) / 10.0) + std::pow(10.0, noiseDb / 10.0)));
    return levels;
}

TEST(SpeechSpan, NoiseOrASofterVoiceKeepsMostOfTheWord)
{
    // Against the word in a quiet room: noise 25 dB under its peak, and the
    // word 20 dB softer over a -60 dB floor. Each keeps more than 0.8 of the
    // quiet room's frames (a fixed step over the floor kept 0.7), and no
    // frame of the noise around the word.
    SpeechSettings settings;
    settings.marginFrames = 0;
    const SpeechSpan quiet = FindSpeechSpan(WordInNoise(0.0, -80.0), settings);
    ASSERT_FALSE(quiet.empty());
    struct Condition {
        const char* name;
        double shiftDb;
        double noiseDb;
    };
    for (const Condition c : {Condition {"noise", 0.0, -40.0}, Condition {"softer", -20.0, -60.0}}) {
        SCOPED_TRACE(c.name);
        const SpeechSpan span = FindSpeechSpan(WordInNoise(c.shiftDb, c.noiseDb), settings);
        EXPECT_GE(span.begin, 40u);
        EXPECT_LE(span.end, 120u);
        EXPECT_GT(static_cast<double>(span.end - span.begin), 0.8 * static_cast<double>(quiet.end - quiet.begin));
    }
}

TEST(SpeechSpan, AQuietWordCutToANoisyOnesDepthKeepsWhatTheNoiseLeft)
{
    // The same word in a quiet room and under noise 25 dB under its peak:
    // the quiet one looked as deep as the edges go, the noisy one less deep;
    // cut to the noisy one's depth, the quiet one keeps about as many frames,
    // and the noisy one cut to the quiet one's depth is left as it was.
    const SpeechSettings settings;
    const std::vector<double> quiet = WordInNoise(0.0, -80.0);
    const std::vector<double> noisy = WordInNoise(0.0, -40.0);
    const SpeechSpan quietSpan = FindSpeechSpan(quiet, settings);
    const SpeechSpan noisySpan = FindSpeechSpan(noisy, settings);
    const double quietDepth = ReachedDepthDb(quiet, quietSpan, settings);
    const double noisyDepth = ReachedDepthDb(noisy, noisySpan, settings);
    EXPECT_DOUBLE_EQ(quietDepth, settings.edges.depthBelowPeakDb);
    EXPECT_LT(noisyDepth, quietDepth - 5.0);

    const SpeechSpan cut = CutToDepth(quiet, quietSpan, noisyDepth, settings);
    EXPECT_GE(cut.begin, quietSpan.begin);
    EXPECT_LE(cut.end, quietSpan.end);
    EXPECT_NEAR(static_cast<double>(cut.end - cut.begin), static_cast<double>(noisySpan.end - noisySpan.begin), 2.0);
    const SpeechSpan uncut = CutToDepth(noisy, noisySpan, quietDepth, settings);
    EXPECT_EQ(uncut.begin, noisySpan.begin);
    EXPECT_EQ(uncut.end, noisySpan.end);
    // Nothing left at a depth of no frame: the span as it was.
    const SpeechSpan kept = CutToDepth(quiet, quietSpan, -10.0, settings);
    EXPECT_EQ(kept.begin, quietSpan.begin);
    EXPECT_EQ(kept.end, quietSpan.end);
}

} // namespace
