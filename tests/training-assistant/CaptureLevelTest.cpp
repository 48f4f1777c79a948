// The level query: the loudest sample heard since it was last asked.
#include "CaptureLevel.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace {

QByteArray Pcm(std::initializer_list<std::int16_t> samples)
{
    QByteArray pcm;
    for (std::int16_t sample : samples) {
        const auto value = static_cast<std::uint16_t>(sample);
        pcm.append(static_cast<char>(value & 0xFF));
        pcm.append(static_cast<char>(value >> 8));
    }
    return pcm;
}

TEST(CaptureLevel, TheLoudestNewSampleSinceLastAsked)
{
    CaptureLevel_TakePeak();
    EXPECT_EQ(CaptureLevel_TakePeak(), 0) << "nothing heard";

    const QByteArray sound = Pcm({30000, -5, 100, -32768, 7});
    // Only the samples from newFrom on are new: the loud first one is not.
    CaptureLevel_Observe(sound, 2);
    EXPECT_EQ(CaptureLevel_TakePeak(), 32768);
    EXPECT_EQ(CaptureLevel_TakePeak(), 0) << "asking again starts afresh";

    // A piece that ends inside a sample: the half sample is left for later.
    QByteArray partial = Pcm({100, 2000});
    partial.chop(1);
    CaptureLevel_Observe(partial, 0);
    EXPECT_EQ(CaptureLevel_TakePeak(), 100);
    // A newFrom inside a sample starts at that sample.
    CaptureLevel_Observe(Pcm({100, -1200}), 3);
    EXPECT_EQ(CaptureLevel_TakePeak(), 1200);

    CaptureLevel_Observe(Pcm({12}), 0);
    CaptureLevel_Observe(Pcm({-400}), 0);
    EXPECT_EQ(CaptureLevel_TakePeak(), 400) << "the loudest of every piece since last asked";
}

} // namespace
