// Geometry and labels of the two rulers beside the spectrogram: the time
// ruler under it and the frequency ruler on its left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spectrogram_viewer {

// Ruler state, set once at load (pixel coordinates of the ruler boxes).
struct RulerState {
    int32_t MaxFrequency = 22050; // sampling rate in Hz
    int32_t X_Xmin = 0; // time ruler base line: left end,
    int32_t X_Xmax = 0; //   right end,
    int32_t X_Ymin = 0; //   y
    int32_t X_Ymax = 0; // bottom of the time ruler (not drawn on)
    int32_t Y_Xmin = 0; // left edge of the frequency ruler
    int32_t Y_Xmax = 0; // x of the frequency ruler's base line
    int32_t Y_Ymin = 0; // its top end
    int32_t Y_Ymax = 0; // its bottom end, one pixel below the spectrogram
    int32_t nMqX = 10; // ticks on the time ruler
    int32_t nMqY = 10; // ticks on the frequency ruler
    uint8_t MqSize = 15; // tick length in pixels
};

// The ruler state for the boxes' sizes: the time ruler's width and height in
// pixels, the frequency ruler's width in pixels, the spectrogram's height in twips.
RulerState MakeRulerState(int timeRulerWidth, int timeRulerHeight, int frequencyRulerWidth, int spectrogramHeightTwips);

struct RulerText {
    int32_t x = 0;
    int32_t y = 0;
    std::string text;
};

// A tick: its position on the ruler (x on the time ruler, y on the frequency
// ruler) and the label printed beside it (top-left corner of the text).
struct RulerTick {
    int32_t position = 0;
    RulerText label;
};

// The captions "Sec" and "Hz" of the bare rulers.
RulerText TimeCaption(const RulerState& rulers);
RulerText FrequencyCaption(const RulerState& rulers);

// Time ticks over a spectrogram `widthPixels` wide for a file of `valueCount`
// values: tick i at i/nMqX of the width carries (i+1)/(nMqX+1) of the total
// time, written "##0.00" with `decimalSeparator`.
std::vector<RulerTick> TimeTicks(const RulerState& rulers, double widthPixels, int32_t valueCount,
                                 const std::string& decimalSeparator);

// Frequency ticks over a spectrogram `heightPixels` high, from bottom (0 Hz)
// upwards; the labels stand left of the tick, 5 pixels further per extra digit.
std::vector<RulerTick> FrequencyTicks(const RulerState& rulers, double heightPixels);

// "##0.00": at least one digit before the separator, exactly two after,
// halves away from zero.
std::string TwoDecimalText(float value, const std::string& decimalSeparator);

} // namespace spectrogram_viewer
