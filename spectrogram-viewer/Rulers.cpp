/*
 * Works out where ruler ticks, labels and captions go and what they say, without drawing anything.
 * MakeRulerState turns the box sizes into a RulerState, and the caption and tick functions only
 * read it, so it has to be filled first. Both tick functions return positions and label corners in
 * pixels.
 */
#include "spectrogram-viewer/Rulers.h"

#include "desktop-common/TextConventions.h"

#include <cmath>

namespace spectrogram_viewer {

namespace {

// Sizes in pixels are rounded half to even; ruler numbers stay far inside 32 bits.
int32_t RoundPixel(double value)
{
    return RoundHalfEven(value, 32).value_or(0);
}

} // namespace

RulerState MakeRulerState(int timeRulerWidth, int timeRulerHeight, int frequencyRulerWidth, int spectrogramHeightTwips)
{
    RulerState rulers;
    rulers.X_Xmin = 0;
    rulers.X_Xmax = timeRulerWidth - 1;
    rulers.X_Ymin = 1;
    rulers.X_Ymax = timeRulerHeight - 1;
    rulers.Y_Xmin = 0;
    rulers.Y_Xmax = frequencyRulerWidth - 2;
    rulers.Y_Ymin = 0;
    // Twips become pixels at 15 to one: a height of 3840 gives 256 + 1 = 257.
    rulers.Y_Ymax = RoundPixel(spectrogramHeightTwips / 15.0 + 1.0);
    rulers.nMqX = 10;
    rulers.nMqY = 10;
    rulers.MqSize = 15;
    return rulers;
}

RulerText TimeCaption(const RulerState& rulers)
{
    return {rulers.X_Xmax - 22, rulers.X_Ymin + 4, "Sec"};
}

RulerText FrequencyCaption(const RulerState& rulers)
{
    return {rulers.Y_Xmin + 22, rulers.Y_Ymin + 4, "Hz"};
}

std::string TwoDecimalText(float value, const std::string& decimalSeparator)
{
    // A float times 100 is exact in a double (24 + 7 bits), so the halves are true halves.
    const double cents = std::round(std::fabs(static_cast<double>(value)) * 100.0);
    const double whole = std::floor(cents / 100.0);
    const int fraction = static_cast<int>(cents - whole * 100.0);
    // The sign depends on the rounded cents, so -0.004 reads "0.00" and not "-0.00".
    std::string text = value < 0 && cents != 0 ? "-" : "";
    text += PlainNumberText(whole) + decimalSeparator;
    text += static_cast<char>('0' + fraction / 10);
    text += static_cast<char>('0' + fraction % 10);
    return text;
}

std::vector<RulerTick> TimeTicks(const RulerState& rulers, double widthPixels, int32_t valueCount,
                                 const std::string& decimalSeparator)
{
    std::vector<RulerTick> ticks;
    for (int32_t i = 0; i < rulers.nMqX; ++i) {
        const int32_t x = RoundPixel(widthPixels / rulers.nMqX * i + rulers.X_Xmin);
        // With 121275 values at 22050 Hz the total is 11 seconds, so the ten ticks read 1.00 to
        // 10.00. Widening the count first keeps the doubling from overflowing 32 bits.
        const float seconds = static_cast<float>(static_cast<double>(valueCount) * 2.0 / rulers.MaxFrequency
                                                 / (rulers.nMqX + 1) * (i + 1));
        ticks.push_back({x, {x, rulers.MqSize + rulers.X_Ymin + 3, TwoDecimalText(seconds, decimalSeparator)}});
    }
    return ticks;
}

std::vector<RulerTick> FrequencyTicks(const RulerState& rulers, double heightPixels)
{
    std::vector<RulerTick> ticks;
    for (int32_t j = 0; j < rulers.nMqY; ++j) {
        // Pixel y grows downwards, so higher frequencies are subtracted from the bottom end.
        const int32_t y = RoundPixel(rulers.Y_Ymax - heightPixels / rulers.nMqY * j);
        // At 22050 Hz the step is 1102.5, so half-to-even rounding shows: tick 1 reads 1102 and
        // tick 3 reads 3308.
        const int32_t hertz = RoundPixel(static_cast<double>(rulers.MaxFrequency) / 2.0 / rulers.nMqY * j);
        const std::string label = std::to_string(hertz);
        const int32_t x = (rulers.Y_Xmax - rulers.MqSize - 3) - 5 * (static_cast<int32_t>(label.size()) - 1);
        ticks.push_back({y, {x, y - 4, label}});
    }
    return ticks;
}

} // namespace spectrogram_viewer
