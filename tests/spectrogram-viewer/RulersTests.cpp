/*
 * Checks the layout and label texts of the time and frequency rulers. The designed box sizes go
 * into one RulerState, which the caption and tick functions turn into pixel positions and strings
 * that are compared exactly. The two-decimal rounding is checked on its own, without a state.
 */
#include "spectrogram-viewer/Rulers.h"

#include <gtest/gtest.h>

using namespace spectrogram_viewer;

namespace {

// The designed boxes: time ruler 513 x 41 px, frequency ruler 41 px wide,
// spectrogram 3840 twips (256 px) high and 512 px wide.
RulerState DesignedRulers()
{
    return MakeRulerState(513, 41, 41, 3840);
}

TEST(Rulers, StateFollowsTheBoxSizes)
{
    // 3840 twips at 15 per pixel are 256 px, and one more gives Y_Ymax = 257.
    const RulerState r = DesignedRulers();
    EXPECT_EQ(r.MaxFrequency, 22050);
    EXPECT_EQ(r.X_Xmin, 0);
    EXPECT_EQ(r.X_Xmax, 512);
    EXPECT_EQ(r.X_Ymin, 1);
    EXPECT_EQ(r.X_Ymax, 40);
    EXPECT_EQ(r.Y_Xmin, 0);
    EXPECT_EQ(r.Y_Xmax, 39);
    EXPECT_EQ(r.Y_Ymin, 0);
    EXPECT_EQ(r.Y_Ymax, 257);
    EXPECT_EQ(r.nMqX, 10);
    EXPECT_EQ(r.nMqY, 10);
    EXPECT_EQ(r.MqSize, 15);

    const RulerText sec = TimeCaption(r);
    EXPECT_EQ(sec.text, "Sec");
    EXPECT_EQ(sec.x, 490);
    EXPECT_EQ(sec.y, 5);
    const RulerText hz = FrequencyCaption(r);
    EXPECT_EQ(hz.text, "Hz");
    EXPECT_EQ(hz.x, 22);
    EXPECT_EQ(hz.y, 4);
}

TEST(Rulers, TimeTicksOfAHundredFramesCarryElevenths)
{
    // Tick i sits at i * 512 / 10, rounded, and shows (i + 1) / 11 of the total time. 25600 values
    // at 11025 per second last 2.322 s, so tick 4 lies at 204.8 -> 205 and reads 5 * 0.21109 =
    // 1.0554 -> "1.06".
    const std::vector<RulerTick> ticks = TimeTicks(DesignedRulers(), 512, 25600, ".");
    const int32_t x[] = {0, 51, 102, 154, 205, 256, 307, 358, 410, 461};
    const char* labels[] = {"0.21", "0.42", "0.63", "0.84", "1.06", "1.27", "1.48", "1.69", "1.90", "2.11"};
    ASSERT_EQ(ticks.size(), 10u);
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].position, x[i]) << i;
        EXPECT_EQ(ticks[i].label.x, x[i]) << i;
        EXPECT_EQ(ticks[i].label.y, 19) << i; // MqSize + X_Ymin + 3
        EXPECT_EQ(ticks[i].label.text, labels[i]) << i;
    }
}

TEST(Rulers, TimeLabelsUseTheGivenSeparatorAndGrow)
{
    EXPECT_EQ(TimeTicks(DesignedRulers(), 512, 25600, ",")[0].label.text, "0,21");
    // Without values the total time is 0, so even the last tick reads zero.
    EXPECT_EQ(TimeTicks(DesignedRulers(), 512, 0, ".")[9].label.text, "0.00");
    // 2^31 - 257 values: about 194,800 s in all; the float keeps two decimals here.
    EXPECT_EQ(TimeTicks(DesignedRulers(), 512, 2147483391, ".")[10 - 1].label.text, "177075.52");
}

TEST(Rulers, FrequencyTicksRiseFromTheBottomWithLabelsLeftOfThem)
{
    // Tick j lies at 257 - j * 25.6, rounded: 231.4 -> 231 for j = 1. Labels are j * 1102.5 with
    // halves going to the even neighbour, hence 1102.5 -> 1102 but 3307.5 -> 3308.
    const std::vector<RulerTick> ticks = FrequencyTicks(DesignedRulers(), 256);
    const int32_t y[] = {257, 231, 206, 180, 155, 129, 103, 78, 52, 27};
    const char* labels[] = {"0", "1102", "2205", "3308", "4410", "5512", "6615", "7718", "8820", "9922"};
    ASSERT_EQ(ticks.size(), 10u);
    for (size_t j = 0; j < ticks.size(); ++j) {
        EXPECT_EQ(ticks[j].position, y[j]) << j;
        EXPECT_EQ(ticks[j].label.text, labels[j]) << j;
        EXPECT_EQ(ticks[j].label.x, j == 0 ? 21 : 6) << j; // 5 px further left per extra digit
        EXPECT_EQ(ticks[j].label.y, y[j] - 4) << j;
    }
}

TEST(Rulers, TwoDecimalsRoundTrueHalvesAwayFromZero)
{
    struct Case {
        float value;
        const char* text;
    };
    // 0.125f is an exact half, so 0.13 rules out rounding to even, which would give 0.12. A
    // negative value that rounds to zero loses its minus sign.
    const Case cases[] = {
        {0.0f, "0.00"},  {0.125f, "0.13"},  {0.375f, "0.38"},     {1.005f, "1.00"}, // 1.005f lies below 1.005
        {2.11f, "2.11"}, {9.999f, "10.00"}, {123.456f, "123.46"}, {-0.004f, "0.00"}, {-1.5f, "-1.50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TwoDecimalText(c.value, "."), c.text) << c.value;
}

} // namespace
