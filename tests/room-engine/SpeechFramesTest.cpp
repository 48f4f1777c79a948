// Speech-frame detection: frame energies, the offline word span and the
// live detector's floor, onset and release.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "room-engine/SpeechFrames.h"

using namespace oreille;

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

TEST(FrameEnergy, LevelsInDbFullScale)
{
    const std::vector<int16_t> zeros(512, 0);
    EXPECT_TRUE(IsDigitalSilence(FrameEnergyDb(zeros.data(), zeros.size())));
    EXPECT_TRUE(IsDigitalSilence(FrameEnergyDb(nullptr, 0)));

    std::vector<int16_t> square(512);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 8) % 2 ? 32767 : -32768;
    EXPECT_NEAR(FrameEnergyDb(square.data(), square.size()), 0.0, 0.01);

    std::vector<int16_t> sine(22050);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<int16_t>(
            std::lround(3276.7 * std::sin(2 * 3.141592653589793 * 440 * static_cast<double>(i) / 22050.0)));
    EXPECT_NEAR(FrameEnergyDb(sine.data(), sine.size()), -20.0 - 3.01, 0.05);

    const std::vector<int16_t> oneBit(512, 1); // the quietest sound there is still counts
    EXPECT_FALSE(IsDigitalSilence(FrameEnergyDb(oneBit.data(), oneBit.size())));
}

TEST(FrameEnergy, FramesByHopWithoutAPartialLastFrame)
{
    std::vector<int16_t> samples(1100, 0);
    for (std::size_t i = 500; i < samples.size(); ++i)
        samples[i] = 1000;
    const auto e = FrameEnergiesDb(samples, 400, 200); // frames at 0, 200, 400, 600 (800 would pass the end)
    ASSERT_EQ(e.size(), 4u);
    EXPECT_TRUE(IsDigitalSilence(e[0]));
    EXPECT_LT(e[1], e[2]);
    EXPECT_LT(e[2], e[3]);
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

TEST(NoiseFloor, FollowsQuieterAtOnceAndRisesSlowly)
{
    SpeechSettings settings;
    settings.floorRiseDbPerFrame = 0.5;
    NoiseFloorTracker floor(settings);
    EXPECT_FALSE(floor.HasFloor());
    EXPECT_DOUBLE_EQ(floor.Update(-50), -50);
    EXPECT_DOUBLE_EQ(floor.Update(-60), -60);
    EXPECT_DOUBLE_EQ(floor.Update(-20), -59.5);
    EXPECT_DOUBLE_EQ(floor.Update(kDigitalSilenceDb), -59.5);
    EXPECT_DOUBLE_EQ(floor.Update(-59.2), -59.2); // never above the frame itself
}

TEST(SpeechDetector, OnsetHangoverAndRelease)
{
    SpeechSettings settings;
    settings.hangoverFrames = 3;
    SpeechDetector detector(settings);
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(detector.Feed(-60));
    EXPECT_FALSE(detector.Feed(-50)); // 10 dB over the floor: under the onset
    EXPECT_TRUE(detector.Feed(-40)); // 20 dB over it
    EXPECT_TRUE(detector.Feed(-52)); // 8 dB: over the release, the word goes on
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(detector.Feed(-60)) << "hangover frame " << i;
    EXPECT_FALSE(detector.Feed(-60));
    EXPECT_FALSE(detector.InSpeech());
    EXPECT_NEAR(detector.FloorDb(), -60, 0.5);
}

TEST(SpeechDetector, FirstFrameIsNeverSpeechAndResetForgets)
{
    SpeechDetector detector;
    EXPECT_FALSE(detector.Feed(-10)); // nothing to compare it with yet
    EXPECT_FALSE(detector.Feed(kDigitalSilenceDb));
    detector.Reset();
    EXPECT_FALSE(detector.Feed(-70));
    EXPECT_TRUE(detector.Feed(-20));
}

} // namespace
