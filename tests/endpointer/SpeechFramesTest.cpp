// The endpointer's speech frames: a frame's energy in dB full scale and the
// noise floor's follower.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "endpointer/SpeechFrames.h"

using namespace endpointer;

namespace {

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

    std::vector<int16_t> oneBit(512, 0); // the quietest sound there is still counts
    oneBit[100] = 1;
    EXPECT_FALSE(IsDigitalSilence(FrameEnergyDb(oneBit.data(), oneBit.size())));
}

// The frame's DC offset is no sound: a sine or a noise floor reads the same
// with any offset, and a frame of one value is digital silence.
TEST(FrameEnergy, ADcOffsetIsLeftOut)
{
    std::vector<int16_t> sine(512), noise(512);
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = static_cast<int16_t>(
            std::lround(3276.7 * std::sin(2 * 3.141592653589793 * 430.66 * static_cast<double>(i) / 22050.0)));
        seed = seed * 1103515245u + 12345u;
        noise[i] = static_cast<int16_t>(static_cast<int>((seed >> 16) % 65) - 32); // about -65 dBFS
    }
    for (const int offset : {1000, -1000, 1500, 20000}) {
        SCOPED_TRACE(offset);
        for (const std::vector<int16_t>* sound : {&sine, &noise}) {
            std::vector<int16_t> shifted(*sound);
            for (int16_t& sample : shifted)
                sample = static_cast<int16_t>(sample + offset);
            EXPECT_NEAR(FrameEnergyDb(shifted.data(), shifted.size()), FrameEnergyDb(sound->data(), sound->size()),
                        1e-9);
        }
        const std::vector<int16_t> constant(512, static_cast<int16_t>(offset));
        EXPECT_TRUE(IsDigitalSilence(FrameEnergyDb(constant.data(), constant.size())));
    }
    EXPECT_NEAR(FrameEnergyDb(noise.data(), noise.size()), -65.0, 1.0); // not the offset's -30 dBFS
}

TEST(FrameEnergy, FramesByHopWithoutAPartialLastFrame)
{
    std::vector<int16_t> samples(1100, 0);
    for (std::size_t i = 500; i < samples.size(); ++i)
        samples[i] = i % 2 ? 1000 : -1000;
    const auto e = FrameEnergiesDb(samples, 400, 200); // frames at 0, 200, 400, 600 (800 would pass the end)
    ASSERT_EQ(e.size(), 4u);
    EXPECT_TRUE(IsDigitalSilence(e[0]));
    EXPECT_LT(e[1], e[2]);
    EXPECT_LT(e[2], e[3]);
}

TEST(NoiseFloor, FollowsQuieterAtOnceAndRisesSlowly)
{
    NoiseFloorTracker floor(0.5);
    EXPECT_FALSE(floor.HasFloor());
    EXPECT_DOUBLE_EQ(floor.Update(-50), -50);
    EXPECT_DOUBLE_EQ(floor.Update(-60), -60);
    EXPECT_DOUBLE_EQ(floor.Update(-20), -59.5);
    EXPECT_DOUBLE_EQ(floor.Update(kDigitalSilenceDb), -59.5);
    EXPECT_DOUBLE_EQ(floor.Update(-59.2), -59.2); // never above the frame itself
}

TEST(NoiseFloor, LearnsABackgroundAtOnceButNoDigitalSilence)
{
    NoiseFloorTracker floor(0.5);
    floor.Update(-60);
    floor.Learn(-35);
    EXPECT_DOUBLE_EQ(floor.FloorDb(), -35);
    EXPECT_DOUBLE_EQ(floor.Update(-34), -34.5); // and rises slowly from there
    floor.Learn(kDigitalSilenceDb); // forgotten: the next frame sets it
    EXPECT_FALSE(floor.HasFloor());
    EXPECT_DOUBLE_EQ(floor.Update(-50), -50);
}

TEST(RecentLevels, APercentileOfTheLastFramesOnly)
{
    RecentLevels recent(10);
    EXPECT_TRUE(IsDigitalSilence(recent.Percentile(0.1)));
    for (int i = 0; i < 9; ++i)
        recent.Add(-60.0 + i);
    recent.Add(kDigitalSilenceDb); // not kept
    EXPECT_FALSE(recent.Full());
    EXPECT_DOUBLE_EQ(recent.Percentile(0.0), -60);
    EXPECT_DOUBLE_EQ(recent.Percentile(0.5), -56);
    recent.Add(-51);
    ASSERT_TRUE(recent.Full());
    // Ten louder frames push every older one out.
    for (int i = 0; i < 10; ++i)
        recent.Add(-30.0 - i);
    EXPECT_DOUBLE_EQ(recent.Percentile(0.0), -39);
    EXPECT_DOUBLE_EQ(recent.Percentile(1.0), -30);
    EXPECT_DOUBLE_EQ(recent.Percentile(0.2), -38);
}

} // namespace
