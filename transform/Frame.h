#pragma once
// The frame the transform works on.

// One analysis frame: n windowed samples and the n bins of their spectrum.
// A recording's frames keep their samples only (real and imag stay null):
// the analysis needs only the power spectra, which it works out a group of
// frames at a time.
struct s_wFrame {
    float* signal;
    float* real;
    float* imag;
};
