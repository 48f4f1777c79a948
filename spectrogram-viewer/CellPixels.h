// How a point of the spectrogram's logical coordinate system becomes pixels.
// The picture shows the whole logical cells 0, 1, ... side by side: a logical
// extent of `units` (the picture's width or height in units) holds units + 1
// cells, so the last column and the top bin stay inside the picture. Each
// pixel shows the cell under its centre: cells narrower than a pixel share it
// (the last drawn wins), wider cells cover every pixel they span, and the
// picture has neither gaps nor overlaps.
#pragma once

namespace spectrogram_viewer {

struct PixelSpan {
    int first = 0; // first pixel of the cell
    int end = 0; // one past its last pixel; first == end: the cell shows on no pixel
};

// Pixels of `cell` (0-based, from the picture's left or top edge) when
// `cellCount` cells fill `pixels` pixels. Empty when the cell lies outside.
PixelSpan CellPixelSpan(double cell, double cellCount, int pixels);

} // namespace spectrogram_viewer
