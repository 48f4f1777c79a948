#pragma once
// The engine's plain records and its engine-wide state.

#include <cstdint>
#include <cstdio>

#include "transform/Frame.h"

// One Mel filter: its edges in Mel and its weight for FFT bins 0..n/2-1.
struct s_wFilter {
    float mel_start;
    float mel_end;
    float* weights;
};

constexpr unsigned kFilterCount = 13;

// One recording: the canonical 44-byte WAV header in file order, the sample
// count, then the analysis tables.
struct s_wSamples {
    char riff_id[4];
    uint32_t riff_size;
    char wave_id[4];
    char fmt_id[4];
    uint32_t fmt_size;
    uint16_t format_tag;
    uint16_t channels;
    uint32_t sample_rate;
    uint32_t byte_rate;
    uint16_t block_align;
    uint16_t bits_per_sample;
    char data_id[4];
    uint32_t data_size;
    uint32_t sample_count;

    uint32_t frame_count;
    s_wFrame* frames;
    s_wFilter* filters;
    float** log_energies;
    float** cepstra;
};

// A feature matrix read from a feature file.
struct s_wVector {
    float** rows;
    uint32_t frame_count;
    uint32_t dimension;
};

extern s_wSamples WAV_wSamples;
extern s_wVector MFCC_wVector1;
extern s_wVector MFCC_wVector2;
extern float DTW_value;
extern float DTW_tmp;
extern const char tmp_file[];
