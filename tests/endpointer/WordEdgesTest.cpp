// The word-edge rule on frame levels whose every edge is known: how deep
// under the peak it looks, how near the floor it stops, and what one frame
// of noise or a dip inside the word does to it.
#include "endpointer/WordEdges.h"

#include <gtest/gtest.h>

#include <vector>

#include "endpointer/SpeechFrames.h"

namespace {

using endpointer::FindWordEdges;
using endpointer::FrameSpan;
using endpointer::kDigitalSilenceDb;

// Frame levels built stretch by stretch.
class Levels {
public:
    Levels& Hold(std::size_t frames, double db)
    {
        values.insert(values.end(), frames, db);
        return *this;
    }
    // From `from` to `to` dB in `frames` steps (the last one at `to`).
    Levels& Slope(std::size_t frames, double from, double to)
    {
        for (std::size_t i = 1; i <= frames; ++i)
            values.push_back(from + (to - from) * static_cast<double>(i) / static_cast<double>(frames));
        return *this;
    }
    std::size_t Now() const { return values.size(); }
    std::vector<double> values;
};

TEST(WordEdges, TheEdgesAreLookedForDownToTheDepthOrNearTheFloor)
{
    // A word at -20 dB whose tail falls 1 dB a frame from -20 to -69, over a
    // floor at each of these levels: the tail is kept down to 30 dB under the
    // peak in a quiet room, and down to 4 dB over the floor in a noisy one.
    struct Case {
        double floorDb;
        double lowestKeptDb;
    };
    for (const Case c : {Case {-90.0, -50.0}, Case {-60.0, -50.0}, Case {-45.0, -41.0}, Case {-36.0, -32.0}}) {
        SCOPED_TRACE(c.floorDb);
        Levels levels;
        levels.Hold(30, c.floorDb);
        const std::size_t wordBegin = levels.Now();
        levels.Hold(20, -20.0);
        const std::size_t tailBegin = levels.Now();
        for (double db = -21.0; db > c.floorDb; db -= 1.0)
            levels.Hold(1, db);
        levels.Hold(30, c.floorDb);
        const FrameSpan word = FindWordEdges(levels.values, c.floorDb);
        EXPECT_EQ(word.begin, wordBegin);
        // Tail frame k is at -21 - k dB.
        EXPECT_EQ(word.end, tailBegin + static_cast<std::size_t>(-21.0 - c.lowestKeptDb) + 1);
    }
}

TEST(WordEdges, OneFrameOfNoiseNeitherLengthensNorEndsTheWord)
{
    // In noise at -40 dB: a one-frame dip to the floor inside the word's soft
    // tail, and a one-frame bump near the word, both between the edge level
    // (-36 dB) and the core's (-28 dB).
    Levels levels;
    levels.Hold(20, -40.0).Hold(20, -10.0).Hold(4, -33.0).Hold(1, -40.0).Hold(4, -33.0);
    const std::size_t end = levels.Now();
    levels.Hold(2, -40.0).Hold(1, -32.0).Hold(20, -40.0);
    EXPECT_EQ(FindWordEdges(levels.values, -40.0), (FrameSpan {20, end}));
}

TEST(WordEdges, DigitalSilenceAndSoundsFarUnderThePeakAreNotTheWord)
{
    // A breath 35 dB under the word joined to it, then zeros: neither is the
    // word's, though both are near it.
    Levels levels;
    levels.Hold(10, -90.0).Hold(10, -55.0).Hold(25, -20.0).Hold(5, -45.0).Hold(10, kDigitalSilenceDb);
    EXPECT_EQ(FindWordEdges(levels.values, -90.0), (FrameSpan {20, 50}));
}

TEST(WordEdges, NoCoreNoWord)
{
    EXPECT_TRUE(FindWordEdges({}, -60.0).empty());
    EXPECT_TRUE(FindWordEdges(std::vector<double>(40, kDigitalSilenceDb), -60.0).empty());
    // Steady sound just under the core level.
    EXPECT_TRUE(FindWordEdges(std::vector<double>(40, -49.0), -60.0).empty());
    // A given core outside the levels is empty too.
    EXPECT_TRUE(endpointer::WidenToEdges(std::vector<double>(10, -20.0), -60.0, {20, 30}).empty());
}

TEST(WordEdges, AGivenCoreIsWidenedNeverNarrowed)
{
    // The endpointer's loud frames, quieter ones among them, are kept whole.
    Levels levels;
    levels.Hold(10, -60.0).Slope(5, -60.0, -40.0).Hold(10, -30.0).Hold(5, -58.0).Hold(10, -30.0).Slope(5, -40.0, -60.0);
    levels.Hold(10, -60.0);
    const FrameSpan word = endpointer::WidenToEdges(levels.values, -60.0, {15, 40});
    // The rise and the fall are kept down to 4 dB over the floor.
    EXPECT_EQ(word.begin, 10u);
    EXPECT_EQ(word.end, 44u);
}

} // namespace
