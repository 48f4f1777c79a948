// Oreille's word span in a whole recording: the frames above its own noise
// floor, with margins, digital silence and soft ends.

#include <gtest/gtest.h>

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

} // namespace
