// The spectrum file and the viewer state its open command fills.
// A spectrum file is plain text, one value per line, 256 lines per time frame
// (bin 0, the lowest frequency, first). The open command reads it twice: a
// counting pass, then a reading pass into an array made once at its final size.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace spectrogram_viewer {

// Form-level state of the viewer, zero until the first open command.
struct SpectrumState {
    std::string SpcFile; // path returned by the file dialog
    int32_t NB_PTS = 0; // number of values read; 0: nothing loaded
    std::vector<float> SpcData; // the values, then WindowSize entries repeating the last one
    int32_t WindowSize = 0; // values per time frame
    float TimeMin = 0;
    float TimeMax = 0; // NB_PTS / WindowSize, fraction included
    float FreqMin = 0;
    float FreqMax = 0; // highest bin
    uint8_t PtsSize = 0; // width of one drawn column, in picture units
    // True only when the last open command ran to its end: the draw command
    // draws nothing from a half-finished open (the count and the column width
    // then belong to different files).
    bool Complete = false;
};

constexpr int32_t kSpectrumWindowSize = 256;

// How an open command ended; every failure ends it silently.
enum class SpectrumOpenOutcome {
    Loaded, // read, sized and ready to draw
    CannotOpen, // the file could not be opened, or is no regular file
    LineTooLong, // a line beyond the line-length bound: failed like CannotOpen
    TooManyLines, // more lines than a 32-bit count with its tail can index
    NumberTooLarge, // a line's number is beyond the 64-bit (or 32-bit stored) float range
    EmptyFile, // no line: the column width divides by zero
    TooFewLines, // 1 to 256 lines: the column width would exceed 255
};

// Column width rule: half the picture's width in pixels per frame, rounded
// half to even; nullopt when there is no frame or the width exceeds 255.
std::optional<uint8_t> ColumnWidth(double pictureWidthPixels, float timeMax);

// Logical width of the spectrogram picture once a file is loaded:
// PtsSize x TimeMax x 2 - 1, as a 32-bit float.
float SpectrumPictureWidth(uint8_t ptsSize, float timeMax);

// The open command from the chosen path on: resets the count, reads the file
// in two passes, derives the frame count and the column width and builds the
// tail. On a failure the state holds exactly what the steps before it
// assigned. The caller sets the picture's coordinate system on Loaded.
SpectrumOpenOutcome OpenSpectrumFile(const std::string& path, SpectrumState& state, double pictureWidthPixels);

// The same from an already open stream (binary mode), after the path and the
// count have been reset by the caller.
SpectrumOpenOutcome ReadSpectrum(std::istream& in, SpectrumState& state, double pictureWidthPixels);

} // namespace spectrogram_viewer
