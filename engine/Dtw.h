#pragma once
// Dynamic time warping of two feature matrices.

#include "engine/Records.h"

// Euclidean distance over the first min(dim_a, dim_b) coefficients.
float DTW_DistEuclidian(const float* a, const float* b, unsigned long dim_a, unsigned long dim_b);

// Normalised DTW distance (vertical/diagonal/horizontal steps weigh 1/2/1,
// divided by rows + cols); the longer sequence lies along the rows. Always a
// distance: NaN only for two empty sequences, or when not even two rows of
// the cost matrix can be obtained.
float DTW_Compare(const s_wVector* first, const s_wVector* second);

// The ways the comparison can be computed, all with the same bits: the
// plain row-by-row order, and, for vectors of fixed-point values (every
// feature file's), the cost matrix in strips of 8 or 16 lines (AVX2,
// AVX-512) or of 4 (Advanced SIMD, 64-bit Arm), two vectors' worth where
// there are enough, one anti-diagonal of a strip at a time, with fused
// multiply-adds (the proof is in Dtw.cpp). Other vectors, and x86-64
// processors without AVX2, take the plain kernel.
enum class DtwKernel { Plain, DiagonalAvx2, DiagonalAvx512, DiagonalNeon };

// True when this processor can run the kernel.
bool DTW_KernelAvailable(DtwKernel kernel);

// The kernel DTW_Compare uses here: the widest the processor offers.
DtwKernel DTW_ChosenKernel();

// DTW_Compare with the given kernel (the plain one when this processor
// cannot run it).
float DTW_CompareWith(DtwKernel kernel, const s_wVector* first, const s_wVector* second);
